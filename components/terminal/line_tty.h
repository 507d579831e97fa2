// The controlling terminal, in line mode for as long as a component asks on it.
#ifndef KOVA_COMPONENTS_TERMINAL_LINE_TTY_H_
#define KOVA_COMPONENTS_TERMINAL_LINE_TTY_H_

#include <string>
#include <string_view>

#include <termios.h>

namespace kova::terminal {

// Opens /dev/tty and, for the life of the object, puts it in line mode:
// canonical input (Enter ends a line, a carriage return counting as one; erase and
// kill keys), typed characters echoed, end of input on the terminal's end-of-file
// key (Ctrl-D where it has none), output newlines shown as line ends. The mode
// the terminal had is restored on destruction. Not for use from two threads.
class LineTty {
 public:
  LineTty();
  ~LineTty();
  LineTty(const LineTty&) = delete;
  LineTty& operator=(const LineTty&) = delete;

  // False when the process has no controlling terminal.
  bool ok() const { return fd_ >= 0; }
  void Write(std::string_view text);
  // One line without its end, cut at kMaxLine characters. False at end of input:
  // the end-of-file key, also after some characters of a line (a line that was not
  // ended with Enter is no answer), a hang-up or a read error.
  [[nodiscard]] bool ReadLine(std::string* line);
  // Whether typed characters are shown (a password's are not; its line end is).
  void SetEcho(bool on);
  // The terminal's width in characters; 0 when it does not say.
  [[nodiscard]] int Columns() const;

  static constexpr std::size_t kMaxLine = 4096;

 private:
  void Apply();

  int fd_ = -1;
  termios saved_{};
  termios mode_{};
  bool restore_ = false;
  // Whether the terminal is known to be in canonical mode; when it could not be
  // set, lines are split here and Ctrl-D is taken as a typed character.
  bool canonical_ = false;
};

}  // namespace kova::terminal

#endif  // KOVA_COMPONENTS_TERMINAL_LINE_TTY_H_
