#include "line_tty.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace kova::terminal {

namespace {

constexpr char kControlD = 4;

}  // namespace

LineTty::LineTty() : fd_(open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  if (fd_ < 0 || tcgetattr(fd_, &saved_) != 0) return;
  restore_ = true;
  mode_ = saved_;
  mode_.c_iflag |= ICRNL;
  mode_.c_iflag &= ~tcflag_t(INLCR | IGNCR);
  mode_.c_oflag |= OPOST | ONLCR;
  mode_.c_lflag |= ICANON | ECHO | ECHOE | ECHOK | ECHONL;
  if (mode_.c_cc[VEOF] == _POSIX_VDISABLE) mode_.c_cc[VEOF] = kControlD;
  // Only Enter ends a line, so that a line without an end is the end of input.
  mode_.c_cc[VEOL] = _POSIX_VDISABLE;
  mode_.c_cc[VEOL2] = _POSIX_VDISABLE;
  Apply();
}

int LineTty::Columns() const {
  winsize size{};
  if (fd_ < 0 || ioctl(fd_, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

LineTty::~LineTty() {
  if (fd_ < 0) return;
  if (restore_) tcsetattr(fd_, TCSADRAIN, &saved_);
  close(fd_);
}

void LineTty::Apply() {
  termios now{};
  canonical_ = tcsetattr(fd_, TCSADRAIN, &mode_) == 0 && tcgetattr(fd_, &now) == 0 &&
               (now.c_lflag & ICANON) != 0;
}

void LineTty::SetEcho(bool on) {
  if (fd_ < 0 || !restore_) return;
  if (on) {
    mode_.c_lflag |= ECHO;
  } else {
    mode_.c_lflag &= ~tcflag_t(ECHO);
  }
  Apply();
}

void LineTty::Write(std::string_view text) {
  if (fd_ < 0) return;
  while (!text.empty()) {
    const ssize_t n = write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(std::size_t(n));
  }
}

bool LineTty::ReadLine(std::string* line) {
  line->clear();
  if (fd_ < 0) return false;
  // In canonical mode a read gives one whole line with its end (the terminal
  // keeps at most 4095 characters of one), or what was typed before the
  // end-of-file key without an end, or nothing for that key alone.
  char buffer[8192];
  for (;;) {
    const ssize_t n = read(fd_, buffer, canonical_ ? sizeof buffer : 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    for (ssize_t i = 0; i < n; ++i) {
      const char c = buffer[i];
      if (c == '\n' || (!canonical_ && c == '\r')) return true;
      if (!canonical_ && c == kControlD) return false;
      if (line->size() < kMaxLine) line->push_back(c);
    }
    if (canonical_) return false;
  }
}

}  // namespace kova::terminal
