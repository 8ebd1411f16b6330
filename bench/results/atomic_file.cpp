#include "bench/results/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "results_format/temporary_name.h"

namespace kalvona {
namespace {

using results_format::kTemporarySuffix;
using results_format::TemporaryOwner;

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
// memory stick) get a check followed by a rename, which is good enough there.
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

// Places `temporary` under the first free name of `nameFor` that `usable` accepts; 0 and the
// name in `placed`, or the errno of the failure (EEXIST when every name was taken).
int PlaceUnderNewName(const std::function<int(const std::string&)>& place,
                      const std::function<std::string(int)>& nameFor,
                      const std::function<bool(const std::string&)>& usable, int attempts,
                      std::string& placed,
                      const std::function<void(const std::string&)>& release = {}) {
    for (int number = 1; number <= attempts; ++number) {
        const std::string name = nameFor(number);
        if (usable && !usable(name)) continue;
        const int error = place(name);
        if (error != 0 && usable && release) release(name);
        if (error == EEXIST) continue;
        if (error == 0) placed = name;
        return error;
    }
    return EEXIST;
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

bool ProcessEnded(long pid) {
    return kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// A killed save's temporary is at most a results document or its JSON; anything larger is
// not read to be judged.
constexpr std::size_t kLargestRecoverable = 64 << 20;

// "<stem>.recovered<extension>" of `target`, numbered by `number`.
std::string RecoveredName(const std::string& target, int number) {
    const std::size_t slash = target.rfind('/');
    const std::size_t dot = target.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string stem = hasExtension ? target.substr(0, dot) : target;
    const std::string extension = hasExtension ? target.substr(dot) : "";
    return NumberedFileName(stem + ".recovered" + extension, number);
}

}  // namespace

int OpenOwnRegularFile(const std::string& path, struct stat* info) {
    // O_NONBLOCK: opening a fifo waits for a writer otherwise; a regular file ignores it.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    int error = 0;
    if (fstat(fd, &opened) != 0) {
        error = errno;
    } else if (!S_ISREG(opened.st_mode)) {
        error = EINVAL;
    } else if (opened.st_uid != geteuid()) {
        error = EPERM;
    }
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    if (info != nullptr) *info = opened;
    return fd;
}

int ReadOwnRegularFile(const std::string& path, std::size_t maxBytes, std::string& bytes) {
    bytes.clear();
    struct stat info {};
    const int fd = OpenOwnRegularFile(path, &info);
    if (fd < 0) return errno;
    int error = static_cast<std::size_t>(info.st_size) > maxBytes ? EFBIG : 0;
    // Read with the bound itself, not only the size seen at the open: the file may grow.
    char buffer[64 * 1024];
    while (error == 0) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            error = errno;
        } else if (got == 0) {
            break;
        } else if (bytes.size() + static_cast<std::size_t>(got) > maxBytes) {
            error = EFBIG;
        } else {
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    if (error != 0) bytes.clear();
    return error;
}

std::string NumberedFileName(const std::string& fileName, int number) {
    if (number <= 1) return fileName;
    const std::size_t slash = fileName.rfind('/');
    const std::size_t dot = fileName.rfind('.');
    const bool hasExtension =
        dot != std::string::npos && dot > 0 && (slash == std::string::npos || dot > slash + 1);
    const std::string suffix = "_" + std::to_string(number);
    if (!hasExtension) return fileName + suffix;
    return fileName.substr(0, dot) + suffix + fileName.substr(dot);
}

NewFileResult WriteNewFileAtomically(const std::function<std::string(int)>& nameFor,
                                     std::string_view bytes,
                                     const std::function<bool(const std::string&)>& usable,
                                     int attempts,
                                     const std::function<void(const std::string&)>& release) {
    using Status = AtomicWriteResult::Status;
    NewFileResult result;
    const std::string first = nameFor(1);
    const std::string directory = DirectoryOf(first);
    RemoveStaleTemporaries(directory);

    // The bytes once, into an unnamed file, which is then linked under the first free name.
    const int fd = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0) {
        if (const int error = WriteAll(fd, bytes); error != 0) {
            close(fd);
            result.status = Status::WriteFailed;
            result.error = error;
            return result;
        }
        int linkError = 0;
        const auto linkUnder = [fd, &linkError](const std::string& name) {
            linkError = LinkUnnamed(fd, name);
            return linkError;
        };
        const int error =
            PlaceUnderNewName(linkUnder, nameFor, usable, attempts, result.fileName, release);
        close(fd);
        // Any other refusal (no /proc, a file system that links no unnamed file) gets the
        // named temporary below.
        if (error == 0) return result;
        if (error == EEXIST) {
            result.status = Status::PlaceFailed;
            result.error = EEXIST;
            return result;
        }
    }

    const std::string temporary = AtomicTemporaryName(first, getpid());
    const int named =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (named < 0) {
        result.status = Status::WriteFailed;
        result.error = errno;
        return result;
    }
    int error = WriteAll(named, bytes);
    if (close(named) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(temporary.c_str());
        result.status = Status::WriteFailed;
        result.error = error;
        return result;
    }
    const auto placeIfAbsent = [&temporary](const std::string& name) {
        return PlaceIfAbsent(temporary, name);
    };
    error = PlaceUnderNewName(placeIfAbsent, nameFor, usable, attempts, result.fileName, release);
    if (error != 0) {
        unlink(temporary.c_str());
        result.status = Status::PlaceFailed;
        result.error = error;
    }
    return result;
}

std::string AtomicTemporaryName(const std::string& fileName, long pid) {
    return fileName + TemporaryMark() + std::to_string(pid) + std::string(kTemporarySuffix);
}

int RemoveStaleTemporaries(const std::string& directory, const CompletenessCheck& isComplete,
                           std::vector<std::string>* recovered) {
    DIR* dir = opendir(directory.c_str());
    if (dir == nullptr) return 0;
    const std::string mark = TemporaryMark();
    const std::string prefix = directory == "." ? "" : directory + "/";
    int removed = 0;
    while (const dirent* entry = readdir(dir)) {
        std::string target;
        const long pid = TemporaryOwner(entry->d_name, mark, &target);
        if (pid <= 0 || pid == getpid() || !ProcessEnded(pid)) continue;
        // Only a regular file of ours is one of our temporaries: in a shared folder anyone
        // can make a fifo, a link or a file of that name, and such an entry is left alone
        // and unread (never removed, renamed or opened).
        struct stat info {};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
            continue;
        }
        const std::string path = prefix + entry->d_name;
        // A temporary that has a second name was placed already (the kill came between the
        // link and the removal of the temporary name): only that name goes.
        if (info.st_nlink <= 1 && isComplete) {
            std::string bytes;
            const int read = ReadOwnRegularFile(path, kLargestRecoverable, bytes);
            // Larger than any save of ours (or changed under us): not ours to judge or remove.
            if (read != 0) continue;
            if (isComplete(target, bytes)) {
                // A whole file whose save was killed before its last step: kept, never deleted.
                std::string placed;
                const auto place = [&path](const std::string& name) {
                    return PlaceIfAbsent(path, name);
                };
                const auto nameFor = [&](int number) {
                    return prefix + RecoveredName(target, number);
                };
                if (PlaceUnderNewName(place, nameFor, {}, 1000, placed) == 0 &&
                    recovered != nullptr) {
                    recovered->push_back(placed);
                }
                continue;  // left as it is when even that failed
            }
        } else if (info.st_nlink <= 1 &&
                   static_cast<std::size_t>(info.st_size) > kLargestRecoverable) {
            continue;  // larger than any save of ours: someone else's file
        }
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
