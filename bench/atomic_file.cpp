#include "bench/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace kalvona {
namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

std::string HostName() {
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
    std::string host = name;
    // A host name never holds '/', but the temporary's name must not either.
    for (char& c : host) {
        if (c == '/') c = '_';
    }
    return host;
}

// ".kalvona-<host>-": what sits between the target's name and the process id.
std::string TemporaryMark() {
    return ".kalvona-" + HostName() + "-";
}

std::string DirectoryOf(const std::string& fileName) {
    const std::size_t slash = fileName.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : fileName.substr(0, slash);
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

// Gives the unnamed file `fd` the name `name`; 0 or errno. Through /proc, as linkat with
// AT_EMPTY_PATH needs a privilege ordinary users lack.
int LinkUnnamed(int fd, const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0
                                                                                          : errno;
}

enum class Unnamed { Done, NotAvailable };

// The save through an unnamed file. NotAvailable when the file system (or a missing /proc)
// does not allow it; the caller then writes a named temporary instead.
Unnamed WriteUnnamed(const std::string& fileName, std::string_view bytes, Existing existing,
                     AtomicWriteResult& result) {
    using Status = AtomicWriteResult::Status;
    // The mode is applied (with the umask) as for a named file.
    const int fd = open(DirectoryOf(fileName).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return Unnamed::NotAvailable;
    const auto finish = [fd](AtomicWriteResult done, AtomicWriteResult& out) {
        close(fd);
        out = done;
        return Unnamed::Done;
    };
    if (const int error = WriteAll(fd, bytes); error != 0) {
        return finish({Status::WriteFailed, error}, result);
    }
    const int linked = LinkUnnamed(fd, fileName);
    if (linked == 0) return finish({}, result);
    if (linked != EEXIST) {
        close(fd);
        return Unnamed::NotAvailable;
    }
    if (existing == Existing::Keep) return finish({Status::PlaceFailed, EEXIST}, result);
    // Replacing needs the complete file under a name for the instant of the rename.
    const std::string temporary = AtomicTemporaryName(fileName, getpid());
    if (const int error = LinkUnnamed(fd, temporary); error != 0) {
        return finish({Status::PlaceFailed, error}, result);
    }
    if (const int error = Replace(temporary, fileName); error != 0) {
        unlink(temporary.c_str());
        return finish({Status::PlaceFailed, error}, result);
    }
    return finish({}, result);
}

AtomicWriteResult WriteNamed(const std::string& fileName, std::string_view bytes,
                             Existing existing) {
    using Status = AtomicWriteResult::Status;
    const std::string temporary = AtomicTemporaryName(fileName, getpid());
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

// The process id of a marked temporary's name, or 0 when `name` is none.
long TemporaryOwner(std::string_view name, std::string_view mark) {
    if (name.size() <= kTemporarySuffix.size() || !name.ends_with(kTemporarySuffix)) return 0;
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t at = name.rfind(mark);
    if (at == std::string_view::npos || at == 0) return 0;
    const std::string_view digits = name.substr(at + mark.size());
    if (digits.empty() || digits.size() > 9) return 0;
    long pid = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

bool ProcessEnded(long pid) {
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string AtomicTemporaryName(const std::string& fileName, long pid) {
    return fileName + TemporaryMark() + std::to_string(pid) + std::string(kTemporarySuffix);
}

int RemoveStaleTemporaries(const std::string& directory) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    const std::string mark = TemporaryMark();
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        const long pid = TemporaryOwner(entry->d_name, mark);
        if (pid <= 0 || pid == getpid() || !ProcessEnded(pid)) continue;
        if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    closedir(dir);
    return removed;
}

int ProbeWritableDirectory(const std::string& directory) {
    // A named file, as the fallback of a save makes one (it also proves that names can be
    // made), written with a document's worth of bytes and flushed, so that a full disk fails
    // here and not only at the end of the run. Marked as a temporary: a probe killed on
    // the way is removed by the next save.
    const std::string probe = AtomicTemporaryName(directory + "/.write-test", getpid());
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return errno;
    constexpr std::size_t kProbeBytes = 64 * 1024;  // a long run's document
    int error = WriteAll(fd, std::string(kProbeBytes, '\0'));
    if (close(fd) != 0 && error == 0) error = errno;
    if (unlink(probe.c_str()) != 0 && error == 0) error = errno;
    return error;
}

AtomicWriteResult WriteFileAtomically(const std::string& fileName, std::string_view bytes,
                                      Existing existing) {
    RemoveStaleTemporaries(DirectoryOf(fileName));
    AtomicWriteResult result;
    if (WriteUnnamed(fileName, bytes, existing, result) == Unnamed::Done) return result;
    return WriteNamed(fileName, bytes, existing);
}

}  // namespace kalvona
