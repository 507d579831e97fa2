// An owned POSIX file descriptor, closed on destruction.
#ifndef KOVA_PLATFORM_BASE_UNIQUE_FD_H_
#define KOVA_PLATFORM_BASE_UNIQUE_FD_H_

#include <unistd.h>

#include <cerrno>

namespace kova::platform {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) Reset(other.release());
    return *this;
  }

  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  // Closes now and reports the close error as an errno value, 0 on success (NFS
  // reports write errors only there).
  [[nodiscard]] int Close() {
    int rc = close(fd_);
    fd_ = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace kova::platform

#endif  // KOVA_PLATFORM_BASE_UNIQUE_FD_H_
