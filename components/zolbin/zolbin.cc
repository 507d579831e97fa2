#include "zolbin.h"

#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string Directory(const char* variable, const char* leaf) {
  if (std::optional<std::string> set = Environment(variable)) return *set;
  return zolbin::DefaultDirectory(leaf);
}

// The pairs of small integers that ask for the two directories.
struct DirectoryQuery {
  int which;
  int kind;
  bool Is(int w, int k) const { return which == w && kind == k; }
};
constexpr DirectoryQuery kUserDirectory = {18, 0};
constexpr DirectoryQuery kUserFileDirectory = {1, 3};

}  // namespace

ZOLBIN_EXPORT kova_ordinal_34(int which, int kind, char* buffer, int size) {
  if (buffer == nullptr || size < 1) return 0;
  buffer[0] = '\0';
  std::string path;
  if (kUserDirectory.Is(which, kind)) path = Directory("KOVA_USERDIR", "user");
  if (kUserFileDirectory.Is(which, kind))
    path = Directory("KOVA_USERFILEDIR", "userfiles");
  // A cut path would name another directory: one that does not fit is not given.
  if (path.empty() || path.size() >= static_cast<std::size_t>(size)) return 0;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<unsigned int>(path.size());
}
