/*
 * Turns one kovactl script line into a Call: an optional "$name =" target, an operation name, then
 * blank-separated arguments. Each argument is classified as quoted text, a variable reference, the
 * word out, a boolean or a 32-bit number. A single cursor `at` moves through the line, and the
 * small helpers advance it in place. The first syntax problem stops parsing with a message and
 * false. Blank and comment lines return true with is_call false.
 */
#include "tools/kovactl/script.h"

#include <cctype>
#include <cstdlib>

namespace kova::kovactl {

namespace {

// Carriage return and newline count as blanks, so a line that still carries its CRLF ending parses
// like one without it.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

void SkipBlanks(std::string_view line, std::size_t* at) {
  while (*at < line.size() && IsBlank(line[*at])) ++*at;
}

// When no name character is at the cursor, this returns false with *at unchanged and *name empty.
// Callers rely on that to report a missing name.
[[nodiscard]] bool ReadName(std::string_view line, std::size_t* at, std::string* name) {
  const std::size_t start = *at;
  while (*at < line.size() && IsNameChar(line[*at])) ++*at;
  *name = std::string(line.substr(start, *at - start));
  return !name->empty();
}

// `word` is never empty here: ParseLine calls this only after seeing a character that is not a
// blank, '#', '"' or '$'. The sign is skipped before looking for "0x", so "-0x10" is recognised as
// hexadecimal. It then falls to the range check and yields -16.
[[nodiscard]] bool ParseNumber(const std::string& word, std::int32_t* value) {
  const char* begin = word.c_str();
  char* end = nullptr;
  const bool negative = word[0] == '-';
  const std::string_view digits =
      std::string_view(word).substr(word[0] == '-' || word[0] == '+');
  const bool hex =
      digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X');
  const long long parsed = std::strtoll(begin, &end, hex ? 16 : 10);
  // Trailing characters make the word invalid. For example, "12ab" stops strtoll at 'a'. An
  // out-of-range value clamped by strtoll is rejected by the range check below.
  if (end == begin || *end != 0) return false;
  // Hexadecimal numbers are 32-bit patterns (0x80004005 is an HRESULT).
  if (hex && !negative && parsed >= 0 && parsed <= 0xFFFFFFFFll) {
    *value = std::int32_t(std::uint32_t(parsed));
    return true;
  }
  if (parsed < INT32_MIN || parsed > INT32_MAX) return false;
  *value = std::int32_t(parsed);
  return true;
}

}  // namespace

// The outputs are reset first, so a Call reused across lines carries nothing over from the
// previous one.
bool ParseLine(std::string_view line, Call* call, bool* is_call, std::string* error) {
  *call = Call();
  *is_call = false;
  std::size_t at = 0;
  SkipBlanks(line, &at);
  // A '#' after leading blanks makes the whole line a comment.
  if (at >= line.size() || line[at] == '#') return true;

  if (line[at] == '$') {
    ++at;
    if (!ReadName(line, &at, &call->assign_to)) {
      *error = "a variable name must follow '$'";
      return false;
    }
    SkipBlanks(line, &at);
    if (at >= line.size() || line[at] != '=') {
      *error = "'=' expected after $" + call->assign_to;
      return false;
    }
    ++at;
    SkipBlanks(line, &at);
  }
  if (!ReadName(line, &at, &call->operation)) {
    *error = "an operation name expected";
    return false;
  }
  for (;;) {
    const std::size_t before = at;
    SkipBlanks(line, &at);
    if (at >= line.size() || line[at] == '#') break;
    // Every argument must be preceded by at least one blank. This rejects the second argument in
    // `Op "a"5`, and `Op"a"` where ReadName stopped at the quote.
    if (at == before) {
      *error =
          "blank expected before argument " + std::to_string(call->arguments.size() + 1);
      return false;
    }
    Argument argument;
    const char c = line[at];
    if (c == '"') {
      argument.kind = Argument::Kind::kText;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        const char ch = line[at++];
        if (ch == '"') {
          closed = true;
          break;
        }
        // A Kova root, "<Work>\", ends in a backslash before the closing quote:
        // there >\" is the backslash itself when a blank or the line's end follows.
        if (ch == '\\' && at < line.size() && line[at] == '"' && !argument.text.empty() &&
            argument.text.back() == '>' &&
            (at + 1 == line.size() || IsBlank(line[at + 1]))) {
          argument.text += ch;
          continue;
        }
        if (ch == '\\' && at < line.size() && (line[at] == '"' || line[at] == '\\')) {
          argument.text += line[at++];
          continue;
        }
        argument.text += ch;
      }
      // A string with no closing quote before the end of the line is an error rather than being
      // closed implicitly.
      if (!closed) {
        *error = "unterminated string";
        return false;
      }
    } else if (c == '$') {
      argument.kind = Argument::Kind::kVariable;
      ++at;
      if (!ReadName(line, &at, &argument.text)) {
        *error = "a variable name must follow '$'";
        return false;
      }
    } else {
      // The word also stops at '#'. In "Op 5# note", 5 becomes the argument, and the next loop
      // pass sees '#' before the blank check and ends the line.
      std::string word;
      while (at < line.size() && !IsBlank(line[at]) && line[at] != '#')
        word += line[at++];
      // "out", "true" and "false" are matched exactly before number parsing. Anything else must be
      // a number, and Kind defaults to kNumber for that case.
      if (word == "out") {
        argument.kind = Argument::Kind::kOut;
      } else if (word == "true" || word == "false") {
        argument.kind = Argument::Kind::kBool;
        argument.flag = word == "true";
      } else if (!ParseNumber(word, &argument.number)) {
        *error = "not an argument: " + word;
        return false;
      }
    }
    call->arguments.push_back(std::move(argument));
  }
  *is_call = true;
  return true;
}

}  // namespace kova::kovactl
