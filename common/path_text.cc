/*
 * Text helpers for backslash-separated paths: trimming, joining a relative part onto a base,
 * taking the name, extension or parent, converting separators, and ASCII case-folding replacement.
 * They work only on the text and touch no file system. A relative part holding a colon, or
 * starting with "\\\\", counts as already absolute.
 */
#include "common/path_text.h"

#include "common/text.h"

namespace kova {
namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view TrimTrailingWhiteSpace(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string StripTrailingBackslash(std::string_view text) {
  if (!text.empty() && text.back() == '\\') text.remove_suffix(1);
  return std::string(text);
}

// One trailing backslash is dropped first, so "a\\b\\" gives "a"; text with no backslash comes
// back as it is.
std::string ParentPath(std::string_view text) {
  std::string stripped = StripTrailingBackslash(text);
  std::string::size_type last = stripped.rfind('\\');
  if (last != std::string::npos) stripped.resize(last);
  return stripped;
}

std::string JoinPath(std::string_view base, std::string_view relative) {
  relative = TrimTrailingWhiteSpace(relative);
  if (relative.empty()) return {};
  if (relative.find(':') != std::string_view::npos || relative.starts_with("\\\\"))
    return std::string(relative);
  if (relative.front() == '\\') relative.remove_prefix(1);
  std::string tail = StripTrailingBackslash(relative);
  std::string joined(TrimTrailingWhiteSpace(base));
  if (!joined.empty() && joined.back() != '\\') joined += '\\';
  joined += tail;
  return joined;
}

// Unlike JoinPath, a blank relative part yields the base itself, untrimmed.
std::string JoinPathOrBase(std::string_view base, std::string_view relative) {
  if (TrimTrailingWhiteSpace(relative).empty()) return std::string(base);
  return JoinPath(base, relative);
}

std::string JoinName(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  if (!joined.empty() && joined.back() != '\\') joined += '\\';
  joined += name;
  return joined;
}

std::string FileNameOf(std::string_view path) {
  std::string_view::size_type last = path.rfind('\\');
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(last + 1));
}

std::string StripExtension(std::string_view path) {
  std::string_view::size_type dot = path.rfind('.');
  if (dot == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, dot));
}

// The dot is kept: "x.lms" gives ".lms", and no dot gives an empty string.
std::string ExtensionOf(std::string_view path) {
  std::string_view::size_type dot = path.rfind('.');
  if (dot == std::string_view::npos) return {};
  return std::string(path.substr(dot));
}

std::string CutAtLastBackslash(std::string_view path) {
  std::string_view::size_type last = path.rfind('\\');
  if (last == std::string_view::npos) return std::string(path);
  return std::string(path.substr(0, last));
}

std::string ToSystemSeparators(std::string_view path) {
  std::string result(path);
  for (char& c : result) {
    if (c == '/') c = '\\';
  }
  return result;
}

// A leading "<...>" root name is kept verbatim: "<A/B>/c" gives "<A/B>\\c". An unclosed "<"
// converts the whole text.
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

// Nothing changes for an empty find or source, or a replacement equal to find ignoring case. Each
// search resumes after the inserted text, so it is never rescanned. For example, "aXbx" with find
// "x" and replacement "yy" gives "ayybx" and then "ayybyy".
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
    // Once the next position reaches the end, no match can remain.
    if (next >= search.size()) break;
    position = search.find(upper_find, next);
  }
  return result;
}

}  // namespace kova
