// The controlling terminal as the browse screen's line terminal.
#ifndef KOVA_COMPONENTS_BROWSE_DIALOG_TTY_TERMINAL_H_
#define KOVA_COMPONENTS_BROWSE_DIALOG_TTY_TERMINAL_H_

#include <string>

#include "browse_screen.h"
#include "line_tty.h"

namespace kova::browse {

// /dev/tty in line mode for the life of the object (line_tty.h); ok() is false
// when the process has no controlling terminal. Ctrl-D ends input, also after
// some characters of a line.
class TtyTerminal final : public LineTerminal {
 public:
  bool ok() const { return tty_.ok(); }
  void Write(const std::string& text) override { tty_.Write(text); }
  bool ReadLine(std::string* line) override { return tty_.ReadLine(line); }
  int Columns() override { return tty_.Columns(); }

 private:
  terminal::LineTty tty_;
};

}  // namespace kova::browse

#endif  // KOVA_COMPONENTS_BROWSE_DIALOG_TTY_TERMINAL_H_
