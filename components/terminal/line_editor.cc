#include "line_editor.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <editline/readline.h>

namespace kova::terminal {

namespace {

// libedit calls back without a context: the completer of the live editor.
Completer g_completer;
std::vector<std::string> g_matches;
std::size_t g_next_match = 0;

char* NextMatch(const char* /*word*/, int state) {
  if (state == 0) g_next_match = 0;
  if (g_next_match >= g_matches.size()) return nullptr;
  // libedit frees each match with free().
  return strdup(g_matches[g_next_match++].c_str());
}

char** Complete(const char* word, int start, int end) {
  rl_attempted_completion_over = 1;  // no file names when nothing matches
  if (g_completer == nullptr || word == nullptr || start < 0 || end < start)
    return nullptr;
  const std::string_view line = rl_line_buffer != nullptr ? rl_line_buffer : "";
  const std::string_view before =
      line.substr(0, std::min(line.size(), std::size_t(start)));
  g_matches = g_completer(before, word);
  if (g_matches.empty()) return nullptr;
  return rl_completion_matches(word, NextMatch);
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

bool StandardInputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

LineEditor::LineEditor(std::string prompt, std::string history_file, Completer completer)
    : prompt_(std::move(prompt)), history_file_(std::move(history_file)) {
  g_completer = std::move(completer);
  rl_readline_name = "kovaintr";
  rl_attempted_completion_function = Complete;
  // Words end at blanks only: "$h", "<Work>\a.lms" and quotes are one word.
  rl_basic_word_break_characters = " \t";
  using_history();
  stifle_history(kHistoryLines);
  if (!history_file_.empty()) read_history(history_file_.c_str());
}

LineEditor::~LineEditor() {
  clear_history();
  rl_attempted_completion_function = nullptr;
  g_completer = nullptr;
  g_matches.clear();
}

bool LineEditor::ReadLine(std::string* line) {
  const std::unique_ptr<char, decltype(&std::free)> read(readline(prompt_.c_str()),
                                                         &std::free);
  if (read == nullptr) {
    // Ctrl-D leaves the cursor behind the prompt.
    std::fputs("\n", stdout);
    std::fflush(stdout);
    return false;
  }
  *line = read.get();
  if (!IsBlank(*line) && *line != last_) {
    add_history(line->c_str());
    last_ = *line;
    if (!history_file_.empty()) write_history(history_file_.c_str());
  }
  return true;
}

}  // namespace kova::terminal
