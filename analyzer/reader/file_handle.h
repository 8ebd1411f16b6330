// A file descriptor closed when it goes out of scope.
#pragma once

#include <unistd.h>

namespace kalvona::analyzer {

class TFileHandle {
  public:
    explicit TFileHandle(int fd) : fd_(fd) {}
    ~TFileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace kalvona::analyzer
