#include "model/path_form.h"

#include "common/text.h"

namespace kova {

std::string ToSystemSeparators(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

std::string ToSystemSeparatorsAfterRoot(std::string_view path) {
  if (!path.starts_with('<')) return ToSystemSeparators(path);
  const std::size_t close = path.find('>');
  if (close == std::string_view::npos) return ToSystemSeparators(path);
  return std::string(path.substr(0, close + 1)) +
         ToSystemSeparators(path.substr(close + 1));
}

// The OS form is the system's own on Windows and the POSIX one elsewhere.
std::string ToOsSeparators(std::string_view path) {
  std::string result(path);
#if !defined(_WIN32)
  for (char& c : result) {
    if (c == '\\') c = '/';
  }
#endif
  return result;
}

std::string ReplacedIgnoringCase(std::string_view source, std::string_view find,
                                 std::string_view replacement) {
  std::string result(source);
  if (find.empty() || source.empty() || EqualsIgnoreCase(replacement, find))
    return result;
  // The search runs on an upper-cased copy that is edited in step with the result,
  // so positions stay the same in both.
  std::string search;
  search.reserve(source.size());
  for (char c : source) search += AsciiToUpper(c);
  std::string upper_find;
  for (char c : find) upper_find += AsciiToUpper(c);

  std::size_t position = search.find(upper_find);
  while (position != std::string::npos) {
    result.replace(position, find.size(), replacement);
    search.replace(position, find.size(), replacement);
    std::size_t next = position + replacement.size();
    if (next >= search.size()) break;
    position = search.find(upper_find, next);
  }
  return result;
}

}  // namespace kova
