// The terminal side of the prompt. An external component, so it uses POSIX
// directly (line_tty.h), as the platform's own areas do.
#include "terminal_prompt.h"

#include "line_tty.h"

namespace kova::prompt {

namespace {

// Longer answers are cut; the storage keeps at most 259 characters anyway.
constexpr std::size_t kMaxAnswer = 1024;

[[nodiscard]] bool Ask(terminal::LineTty* tty, std::string* answer) {
  if (!tty->ReadLine(answer)) return false;
  if (answer->size() > kMaxAnswer) answer->resize(kMaxAnswer);
  return true;
}

}  // namespace

bool AskOnTerminal(const std::string& host, std::string* userName,
                   std::string* password) {
  terminal::LineTty tty;
  if (!tty.ok()) return false;
  tty.Write("Credentials for the directory server " +
            (host.empty() ? "(default)" : host) + "\n");
  tty.Write(userName->empty() ? std::string("User name: ")
                              : "User name [" + *userName + "]: ");
  std::string user;
  if (!Ask(&tty, &user)) return false;
  if (user.empty()) user = *userName;

  // Echo goes off before the question shows, so that a password typed ahead of
  // it is not echoed either.
  tty.SetEcho(false);
  tty.Write(password->empty() ? "Password: " : "Password (Enter keeps the one given): ");
  std::string secret;
  if (!Ask(&tty, &secret)) return false;
  if (secret.empty()) secret = *password;
  *userName = user;
  *password = secret;
  return true;
}

}  // namespace kova::prompt
