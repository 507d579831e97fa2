// The path-text functions, the separator conversions and the case-insensitive
// ReplacedIgnoringCase, against the properties that define them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "common/path_text.h"
#include "fuzz/fuzz_input.h"

namespace {

bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Upper-cases only 'a' to 'z'; every other byte, non-ASCII included, passes unchanged, so the
// model ignores case for ASCII letters alone.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Spans of different lengths never match, so the model only compares a window exactly as long as
// `find`.
bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i])) return false;
  }
  return true;
}

void CheckPathText(std::string_view base, std::string_view path) {
  using namespace kova;
  const std::string stripped = StripTrailingBackslash(path);
  // Exactly one trailing backslash must go: "a\b\" strips to "a\b", and "a\\" strips to "a\".
  FUZZ_CHECK(path.ends_with('\\') ? stripped + "\\" == path : stripped == path);

  const std::string name = FileNameOf(path);
  FUZZ_CHECK(name.find('\\') == std::string::npos);
  const std::string before = CutAtLastBackslash(path);
  // "c:\dir\f.txt" must split into "c:\dir" and "f.txt"; a path without a backslash comes back
  // whole from both calls.
  FUZZ_CHECK(path.find('\\') == std::string_view::npos ? name == path && before == path
                                                       : before + "\\" + name == path);

  const std::string parent = ParentPath(path);
  // The parent is taken from the stripped text, so "a\b\" and "a\b" both have parent "a".
  FUZZ_CHECK(stripped.find('\\') == std::string::npos
                 ? parent == stripped
                 : parent + "\\" + FileNameOf(stripped) == stripped);

  const std::string extension = ExtensionOf(path);
  // "x.tar.gz" gives ".gz" and "x.tar": the extension holds one dot, at its front, and is empty
  // only when the path has no dot.
  FUZZ_CHECK(StripExtension(path) + extension == path);
  FUZZ_CHECK(extension.empty() ? path.find('.') == std::string_view::npos
                               : extension.front() == '.' &&
                                     extension.find('.', 1) == std::string::npos);

  // JoinPath as its definition reads.
  std::string_view relative = TrimTrailingWhiteSpace(path);
  FUZZ_CHECK(relative.empty() || !IsWhiteSpace(relative.back()));
  // An empty or all-blank path makes JoinPath empty, while JoinPathOrBase returns base untrimmed.
  const bool no_relative = relative.empty();
  std::string expected;
  if (no_relative) {
    expected.clear();
  } else if (relative.find(':') != std::string_view::npos ||
             relative.starts_with("\\\\")) {
    expected = relative;
  } else {
    // One backslash is dropped at each end and base loses its trailing blanks, so base "c:\x "
    // with path "\y\" gives "c:\x\y"; an empty base gives the relative part alone.
    if (relative.starts_with('\\')) relative.remove_prefix(1);
    if (relative.ends_with('\\')) relative.remove_suffix(1);
    expected = TrimTrailingWhiteSpace(base);
    if (!expected.empty() && !expected.ends_with('\\')) expected += '\\';
    expected += relative;
  }
  FUZZ_CHECK(JoinPath(base, path) == expected);
  FUZZ_CHECK(JoinPathOrBase(base, path) == (no_relative ? std::string(base) : expected));
}

// Every match of `find`, left to right and not overlapping, found without case in
// the original text.
std::string ReplaceAllModel(std::string_view source, std::string_view find,
                            std::string_view replacement) {
  // Replacing with the same text in another case, as "ab" by "AB", leaves the source unchanged.
  if (find.empty() || source.empty() || EqualNoCase(find, replacement))
    return std::string(source);
  std::string out;
  std::size_t i = 0;
  while (i < source.size()) {
    // Skipping past each match keeps matches from overlapping and never rescans inserted text:
    // "aaa" with find "aa" gives the replacement followed by "a".
    if (i + find.size() <= source.size() &&
        EqualNoCase(source.substr(i, find.size()), find)) {
      out += replacement;
      i += find.size();
    } else {
      out += source[i++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The capped strings come first; every remaining byte becomes the path.
  const std::string base = input.ConsumeRandomLengthString(128);
  const std::string find = input.ConsumeRandomLengthString(32);
  const std::string replacement = input.ConsumeRandomLengthString(64);
  const std::string path = input.ConsumeRemainingBytesAsString();

  CheckPathText(base, path);
  FUZZ_CHECK(kova::ReplacedIgnoringCase(path, find, replacement) ==
             ReplaceAllModel(path, find, replacement));
  const std::string system = kova::ToSystemSeparators(path);
  // Conversion is byte for byte, so the length is kept.
  FUZZ_CHECK(system.find('/') == std::string::npos && system.size() == path.size());
  FUZZ_CHECK(kova::ToOsSeparators(system).find('\\') == std::string::npos);
  // A leading "<...>" root keeps its '/'; the rest is converted.
  const std::string client = kova::ToSystemSeparatorsAfterRoot(path);
  // "<a/b>/c" keeps "<a/b>" and converts only "/c"; without a leading '<' or a closing '>', kept
  // is 0 and every '/' is converted.
  const std::size_t close = path.starts_with('<') ? path.find('>') : std::string::npos;
  const std::size_t kept = close == std::string::npos ? 0 : close + 1;
  FUZZ_CHECK(client.size() == path.size() &&
             client.compare(0, kept, path, 0, kept) == 0 &&
             client.find('/', kept) == std::string::npos);
  return 0;
}
