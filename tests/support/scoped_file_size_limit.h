// For a scope: this process's files stop growing at a given size, so that a test can see how
// the program meets a full disk (as root no permission stops a write, a limit does). A write
// past the limit fails with EFBIG instead of ending the process by SIGXFSZ. The limit and the
// signal's handling in place before are put back when the scope ends.
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace kalvona::test {

class ScopedFileSizeLimit {
  public:
    // `bytes` 0: no limit is set; SIGXFSZ is ignored all the same.
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        previousHandler_ = signal(SIGXFSZ, SIG_IGN);
        if (bytes != 0) {
            rlimit small = previous_;
            small.rlim_cur = bytes;
            set_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
        }
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        signal(SIGXFSZ, previousHandler_);
    }
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;

    // Whether the limit asked for is in force (false after a failed setrlimit).
    bool Set() const { return set_; }

  private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
    bool set_ = true;
};

}  // namespace kalvona::test
