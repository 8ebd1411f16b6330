#include "platform/ui/user_interface.h"

#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace kalvona::platform {
namespace {

// Waits for a launched child in the background so that it never lingers as a zombie.
// The thread lives exactly as long as the child; when our program ends first, the child
// is handed to init, which reaps it.
void ReapInBackground(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child is reaped by init once we have ended. It runs
        // regardless, so the launch itself has succeeded.
    }
}

// Starts `program` (searched on PATH when it has no slash) with `arguments`, each passed
// to the child as one argument exactly as given. The child is detached from our terminal
// (setsid) and starts with an empty signal mask and default signal dispositions, so that
// it neither dies with our terminal nor inherits signals we chose to ignore.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) return false;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t allSignals;
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t pid = 0;
    const int result =
        posix_spawnp(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) return false;
    ReapInBackground(pid);
    return true;
}

// The implementation in force until a window toolkit installs its own: good enough for
// command-line runs and for code that reports before any window exists.
class ConsoleUserInterface final : public UserInterface {
  public:
    MessageAnswer ShowMessage(const std::string& text, const std::string& title,
                              MessageIcon /*icon*/, MessageButtons buttons) override {
        std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
        std::fflush(stderr);
        return buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }

    bool Launch(const std::string& program, const std::vector<std::string>& arguments) override {
        return SpawnDetached(program, arguments);
    }

    void EndProgram(int exitCode) override {
        std::fflush(nullptr);
        std::exit(exitCode);
    }

    std::optional<std::string> GetOpenFileName(const OpenFileRequest& /*request*/) override {
        return std::nullopt;
    }

    SaveFileAnswer GetSaveFileName(const SaveFileRequest& /*request*/) override {
        return SaveFileAnswer::Cancelled();
    }
};

ConsoleUserInterface& Console() {
    static ConsoleUserInterface console;
    return console;
}

std::atomic<UserInterface*> installed{nullptr};

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           access(path.c_str(), X_OK) == 0;
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string Join(const std::string& directory, const std::string& name) {
    if (!directory.empty() && directory.back() == '/') return directory + name;
    return directory + "/" + name;
}

}  // namespace

std::optional<std::string> UserInterface::GetOpenFileName(const OpenFileRequest& /*request*/) {
    return std::nullopt;
}

std::vector<std::string> UserInterface::GetOpenFileNames(const OpenFileRequest& request) {
    std::optional<std::string> chosen = GetOpenFileName(request);
    if (!chosen) return {};
    return {std::move(*chosen)};
}

SaveFileAnswer UserInterface::GetSaveFileName(const SaveFileRequest& /*request*/) {
    return SaveFileAnswer::Cancelled();
}

bool IsAcceptableInitialFileName(const std::string& name) {
    constexpr std::size_t kMaxFileNameBytes = 255;  // NAME_MAX of Linux file systems
    return name.size() <= kMaxFileNameBytes && name != "." && name != ".." &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

UserInterface& CurrentUserInterface() {
    UserInterface* ui = installed.load();
    return ui != nullptr ? *ui : Console();
}

UserInterface* InstallUserInterface(UserInterface* ui) {
    return installed.exchange(ui);
}

std::string OwnExecutablePath() {
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::string();
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string FindInstalledDataFile(const std::string& name) {
    return FindDataFileNearExecutable(OwnExecutablePath(), name);
}

std::string FindDataFileNearExecutable(const std::string& executablePath, const std::string& name) {
    namespace fs = std::filesystem;
    if (executablePath.empty() || name.empty()) return std::string();
    const fs::path directory = fs::path(executablePath).parent_path();
    for (const fs::path& candidate :
         {directory / name, directory / ".." / "share" / "kalvona" / name}) {
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.lexically_normal().string();
    }
    return std::string();
}

// A name with a slash is taken as a path and only checked. PATH entries that are empty or
// relative are skipped: they would make the result depend on the current directory, which
// is where the benchmark writes its documents, not where programs live. Without PATH the
// system's default search path is used.
std::string FindProgram(const std::string& name) {
    if (name.empty()) return std::string();
    if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();

    const std::string ownDirectory = DirectoryOf(OwnExecutablePath());
    if (!ownDirectory.empty()) {
        const std::string beside = Join(ownDirectory, name);
        if (IsExecutableFile(beside)) return beside;
    }

    std::string searchPath;
    if (const char* path = std::getenv("PATH")) {
        searchPath = path;
    } else {
        const std::size_t size = confstr(_CS_PATH, nullptr, 0);
        if (size > 0) {
            searchPath.resize(size);
            confstr(_CS_PATH, searchPath.data(), size);
            searchPath.resize(size - 1);
        }
    }

    std::string_view rest(searchPath);
    while (true) {
        const std::size_t colon = rest.find(':');
        const std::string directory(rest.substr(0, colon));
        if (!directory.empty() && directory.front() == '/') {
            const std::string candidate = Join(directory, name);
            if (IsExecutableFile(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::string();
}

}  // namespace kalvona::platform
