// ASCII case folding for the platform's case-insensitive names (environment
// variables, locales, module names, profile sections and keys, registry names,
// file-name patterns, ProgIDs); bytes and code units above 0x7F stay as they are.
// The one home below common/: the platform cannot include common/text.h, which
// sits above it, and common/ sees only the Windows-shaped headers of include/.
#ifndef KOVA_PLATFORM_BASE_ASCII_TEXT_H_
#define KOVA_PLATFORM_BASE_ASCII_TEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace kova::platform {

template <class Char>
constexpr Char FoldAsciiCase(Char c) {
  return (c >= 'A' && c <= 'Z') ? Char(c - 'A' + 'a') : c;
}

// Folds to upper case: the registry orders its names this way, which puts '_'
// and the other signs between 'Z' and 'a' after the letters.
template <class Char>
constexpr Char FoldAsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? Char(c - 'a' + 'A') : c;
}

template <class Char>
bool EqualsIgnoreAsciiCase(std::basic_string_view<Char> a,
                           std::basic_string_view<Char> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  }
  return true;
}

inline bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  return EqualsIgnoreAsciiCase<char>(a, b);
}

inline bool EqualsIgnoreAsciiCase(std::u16string_view a, std::u16string_view b) {
  return EqualsIgnoreAsciiCase<char16_t>(a, b);
}

inline std::string ToLowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = FoldAsciiCase(c);
  return lower;
}

}  // namespace kova::platform

#endif  // KOVA_PLATFORM_BASE_ASCII_TEXT_H_
