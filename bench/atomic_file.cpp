#include "bench/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace kalvona {
namespace {

// Beside the target, so that the final rename never crosses a file system; the process id
// keeps two programs saving the same name apart.
std::string TemporaryName(const std::string& fileName) {
    return fileName + "." + std::to_string(getpid()) + ".tmp";
}

// Writes everything and makes it durable; returns 0 or the errno of the failed step.
int WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return fsync(fd) == 0 ? 0 : errno;
}

int Replace(const std::string& temporary, const std::string& fileName) {
    return rename(temporary.c_str(), fileName.c_str()) == 0 ? 0 : errno;
}

// link() refuses to touch an existing name. File systems without hard links (FAT on a
// memory stick) get a check followed by a rename, which is good enough for the optional
// files this is used for.
int PlaceIfAbsent(const std::string& temporary, const std::string& fileName) {
    if (link(temporary.c_str(), fileName.c_str()) == 0) {
        unlink(temporary.c_str());
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    struct stat info {};
    if (lstat(fileName.c_str(), &info) == 0) return EEXIST;
    return Replace(temporary, fileName);
}

}  // namespace

AtomicWriteResult WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                                      Existing existing) {
    using Status = AtomicWriteResult::Status;
    const std::string temporary = TemporaryName(fileName);

    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return {Status::WriteFailed, errno};
    int error = WriteAll(fd, bytes);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        return {Status::WriteFailed, error};
    }

    error = existing == Existing::Replace ? Replace(temporary, fileName)
                                          : PlaceIfAbsent(temporary, fileName);
    if (error != 0) {
        unlink(temporary.c_str());
        return {Status::PlaceFailed, error};
    }
    return {};
}

}  // namespace kalvona
