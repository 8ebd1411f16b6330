#include "analyzer/compare/atomic_save.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QBuffer>
#include <QByteArray>
#include <array>
#include <cerrno>
#include <cstring>

#include "results_format/temporary_name.h"

namespace kalvona::analyzer {
namespace {

std::string Reason(int error) {
    return std::strerror(error);
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

using results_format::kTemporarySuffix;
using results_format::TemporaryOwner;

// ".kalvona-analyzer-<host>-": the mark of this program's temporaries, before the process id.
// The benchmark marks its own ".kalvona-<host>-" and keeps a complete results document found
// in one, so neither program takes the other's.
std::string TemporaryMark() {
    std::array<char, 256> host{};
    if (::gethostname(host.data(), host.size() - 1) != 0) host[0] = '\0';
    return ".kalvona-analyzer-" + std::string(host.data()) + "-";
}

}  // namespace

int RemoveStaleOutputTemporaries(const std::string& directory) {
    DIR* dir = ::opendir(directory.c_str());
    if (dir == nullptr) return 0;
    const std::string mark = TemporaryMark();
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = TemporaryOwner(entry->d_name, mark);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Only a process that has ended: a save of another analyzer may be under way.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        if (::unlinkat(::dirfd(dir), entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::string SaveFileAtomically(const std::string& path, std::string_view bytes) {
    if (path.empty()) return "no file name";
    struct stat existing {};
    const bool exists = ::lstat(path.c_str(), &existing) == 0;
    if (exists && S_ISLNK(existing.st_mode)) return "it is a symbolic link; name the file itself";
    if (exists && !S_ISREG(existing.st_mode)) return "it is not a regular file";

    const std::size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.empty()) return "it names a directory";
    RemoveStaleOutputTemporaries(directory);
    // "<output>.kalvona-analyzer-<host>-<pid>.tmp": a save killed on the way leaves a name
    // that the next save in this directory recognises and removes.
    const std::string temporary =
        path + TemporaryMark() + std::to_string(::getpid()) + std::string(kTemporarySuffix);
    ::unlink(temporary.c_str());  // this process's own, from a save that failed to remove it
    const int fd =
        ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Reason(errno);

    mode_t mode = 0;
    if (exists) {
        mode = existing.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    int error = 0;
    if (::fchmod(fd, mode) != 0 || !WriteAll(fd, bytes) || ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return Reason(error);
    }
    // The rename itself reaches the disk with the directory.
    const int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

std::string SavePngAtomically(const QImage& image, const std::string& path) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return "the image could not be encoded as PNG";
    return SaveFileAtomically(path, std::string_view(bytes.constData(), bytes.size()));
}

}  // namespace kalvona::analyzer
