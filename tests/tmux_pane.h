// A terminal for the tests of what people type: a tmux server of its own (its
// socket in the test's folder) with one pane that runs a shell script, driven by
// keys and read back from the screen; killed with the object.
#ifndef KOVA_TESTS_TMUX_PANE_H_
#define KOVA_TESTS_TMUX_PANE_H_

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace kova::test {

class TmuxPane {
 public:
  TmuxPane(const std::string& socket, const std::string& script) : socket_(socket) {
    started_ =
        Tmux("-f /dev/null new-session -d -x 160 -y 60 -s pane 'sh " + script + "'") == 0;
  }
  ~TmuxPane() { Tmux("kill-server >/dev/null 2>&1"); }
  TmuxPane(const TmuxPane&) = delete;
  TmuxPane& operator=(const TmuxPane&) = delete;

  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  bool started() const { return started_; }
  // Types `keys` as they are.
  void Type(const std::string& keys) { Tmux("send-keys -t pane -l '" + keys + "'"); }
  // Presses keys by their tmux names: Enter, Up, Tab, C-d.
  void Press(const std::string& key) { Tmux("send-keys -t pane " + key); }
  void Enter() { Press("Enter"); }
  std::string Screen() {
    std::string text;
    std::FILE* pipe =
        popen(("tmux -S '" + socket_ + "' capture-pane -p -t pane").c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
      text.append(buffer, n);
    }
    pclose(pipe);
    return text;
  }
  // Waits (a generous while, polling) until the pane shows `text`.
  [[nodiscard]] bool WaitFor(const std::string& text) {
    for (int i = 0; i < 300; ++i) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

 private:
  int Tmux(const std::string& arguments) {
    return std::system(("tmux -S '" + socket_ + "' " + arguments).c_str());
  }
  std::string socket_;
  bool started_ = false;
};

}  // namespace kova::test

#endif  // KOVA_TESTS_TMUX_PANE_H_
