// Lines typed by a person at standard input: line editing, a history kept in a
// file between runs, and completion of the word under the cursor (libedit).
#ifndef KOVA_COMPONENTS_TERMINAL_LINE_EDITOR_H_
#define KOVA_COMPONENTS_TERMINAL_LINE_EDITOR_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::terminal {

// Whether standard input is a terminal (and so a person may be typing).
[[nodiscard]] bool StandardInputIsTerminal();

// The words that may replace `word` (the text from the last blank before the
// cursor up to it), given the text of the line before `word`.
using Completer = std::function<std::vector<std::string>(std::string_view before,
                                                         std::string_view word)>;

// Reads from standard input with the prompt written to standard output. The
// history file (an OS path; empty for none) is read on construction, and every
// line that is not blank is appended to the history and the file is rewritten,
// so that a killed session keeps what was typed. The editing state of the
// library is process-wide: one object at a time.
class LineEditor {
 public:
  LineEditor(std::string prompt, std::string history_file, Completer completer);
  ~LineEditor();
  LineEditor(const LineEditor&) = delete;
  LineEditor& operator=(const LineEditor&) = delete;

  // One line without its end. False at the end of input (Ctrl-D on an empty
  // line, a hang-up or a read error).
  [[nodiscard]] bool ReadLine(std::string* line);

  // Lines kept in the history file; older ones are dropped.
  static constexpr int kHistoryLines = 1000;

 private:
  std::string prompt_;
  std::string history_file_;
  std::string last_;  // the last line added to the history
};

}  // namespace kova::terminal

#endif  // KOVA_COMPONENTS_TERMINAL_LINE_EDITOR_H_
