// ${XDG_DATA_HOME:-$HOME/.local/share}/corvanta/<leaf> (a relative XDG_DATA_HOME
// is ignored; without an absolute home there is none).
#include <cstdlib>
#include <string>

#include "zolbin.h"

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string DataHome() {
  const std::string data = Variable("XDG_DATA_HOME");
  if (!data.empty() && data.front() == '/') return data;
  const std::string home = Variable("HOME");
  if (home.empty() || home.front() != '/') return std::string();
  return home + "/.local/share";
}

}  // namespace

std::string zolbin::DefaultDirectory(const char* leaf) {
  std::string base = DataHome();
  // An empty base means no directory at all, so it is returned as is rather than becoming a path
  // relative to the current directory.
  if (base.empty()) return base;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // Trailing slashes were trimmed just above, so XDG_DATA_HOME=/d// with leaf "user" gives
  // /d/corvanta/user.
  return base + "/corvanta/" + leaf;
}
