/*
 * Converts between GUIDs, text and COM strings. A GUID prints as the 38-character braced form and
 * parses back only from that form, in narrow or UTF-16 text. Narrow text is widened and narrowed
 * through the ANSI code page, and a BSTR can be allocated from either kind of text. Comparisons
 * fold only ASCII case.
 */
#include "com_text.h"

#include <cstdio>

#include "base/ascii_text.h"
#include "oleauto.h"
#include "winnls.h"

namespace kova::com {

// The output is 38 characters plus the NUL, so 40 bytes is enough; digits come out upper case.
std::string GuidToText(REFGUID g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                unsigned(g.Data1), unsigned(g.Data2), unsigned(g.Data3), g.Data4[0],
                g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6],
                g.Data4[7]);
  return text;
}

namespace {

// Accepts hex digits of either case; -1 marks any other character.
int HexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

template <class Char>
bool ParseBraced(std::basic_string_view<Char> text, GUID* guid) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}') return false;
  // The dash positions follow from the group widths 8, 4, 4 and 4 after the '{' at 0: 1+8=9,
  // 10+4=14, and so on.
  for (std::size_t dash : {9, 14, 19, 24}) {
    if (text[dash] != '-') return false;
  }
  // Reads `digits` characters starting at `from`. At most 8 digits are read, so the value never
  // overflows.
  auto hex = [&](std::size_t from, std::size_t digits, unsigned long long* value) {
    *value = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      const int d = HexDigit(char16_t(text[from + i]));
      if (d < 0) return false;
      *value = *value * 16 + unsigned(d);
    }
    return true;
  };
  unsigned long long v;
  GUID g{};
  if (!hex(1, 8, &v)) return false;
  g.Data1 = DWORD(v);
  if (!hex(10, 4, &v)) return false;
  g.Data2 = WORD(v);
  if (!hex(15, 4, &v)) return false;
  g.Data3 = WORD(v);
  // The first two bytes of Data4 sit at 20 and 22, before the dash at 24. The other six sit at 25
  // through 35, two characters apart.
  static constexpr std::size_t kBytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!hex(kBytes[i], 2, &v)) return false;
    g.Data4[i] = BYTE(v);
  }
  *guid = g;
  return true;
}

}  // namespace

// Anything but the exact braced form gives false, and `guid` is written only after every field has
// parsed.
bool TextToGuid(std::u16string_view text, GUID* guid) { return ParseBraced(text, guid); }
bool TextToGuid(std::string_view text, GUID* guid) { return ParseBraced(text, guid); }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return platform::EqualsIgnoreAsciiCase(a, b);
}
bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return platform::EqualsIgnoreAsciiCase(a, b);
}

std::u16string Widen(std::string_view text) {
  if (text.empty()) return {};
  // The first call, with no output buffer, asks for the length. A failure gives empty text, which
  // looks the same as empty input.
  const int needed =
      MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
  if (needed <= 0) return {};
  std::u16string wide(std::size_t(needed), u'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), wide.data(), needed);
  return wide;
}

std::string Narrow(std::u16string_view text) {
  if (text.empty()) return {};
  const int needed = WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return {};
  std::string narrow(std::size_t(needed), '\0');
  WideCharToMultiByte(CP_ACP, 0, text.data(), int(text.size()), narrow.data(), needed,
                      nullptr, nullptr);
  return narrow;
}

// A null OLECHAR pointer reads as empty, so NarrowOle(nullptr) gives "".
std::u16string_view OleView(const OLECHAR* text) {
  return text == nullptr ? std::u16string_view() : std::u16string_view(text);
}

std::string NarrowOle(const OLECHAR* text) { return Narrow(OleView(text)); }

// Passing the length keeps any embedded NUL in the BSTR.
BSTR AllocBstr(std::u16string_view text) {
  return SysAllocStringLen(text.data(), UINT(text.size()));
}

BSTR AllocBstr(std::string_view text) { return AllocBstr(Widen(text)); }

}  // namespace kova::com
