/*
 * Parses private-profile text into sections and keys that record byte offsets and views into the
 * profile's own bytes, and turns one edit into new bytes by splicing only the affected lines.
 * Build walks the lines once, filling the section list (entry 0 holds the lines above the first
 * header), a case-folded map from section name to the first section of that name, and a sorted
 * hash table for each section's keys. ApplyEdit reads those offsets to pick the splice range.
 * ParseEdited then rebuilds a profile for the new bytes from the old one: it shifts every offset
 * when only a value changed, and parses again otherwise.
 */
#include "profile/profile_text.h"

#include <algorithm>
#include <cstring>

#include "base/ascii_text.h"

namespace kova::platform::profile {
namespace {

// Build skips this mark before the first line, and ApplyEdit treats a file that holds only this
// mark like an empty one.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// Where the line from `begin` ends: at its CR or LF, or at the end of the text.
// The two searches run over memory, not byte by byte.
std::size_t LineContentEnd(std::string_view text, std::size_t begin) {
  const char* start = text.data() + begin;
  const std::size_t rest = text.size() - begin;
  const void* lf = std::memchr(start, '\n', rest);
  const std::size_t before_lf =
      lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - start)
                    : rest;
  // The CR search stops at the LF, so a CRLF ends the content at its CR: for "ab\r\ncd" from 0, LF
  // is at 3, CR at 2, and the content ends at 2.
  const void* cr = std::memchr(start, '\r', before_lf);
  const std::size_t length =
      cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - start)
                    : before_lf;
  return begin + length;
}

}  // namespace

// An all-blank text comes back empty.
std::string_view TrimBlanks(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size() && IsBlank(text[begin])) ++begin;
  return TrimTrailingBlanks(text.substr(begin));
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && IsBlank(text[end - 1])) --end;
  return text.substr(0, end);
}

std::string_view StripOneQuotePair(std::string_view value) {
  // A single quote character alone is returned unchanged.
  if (value.size() < 2) return value;
  char first = value.front();
  if ((first != '\'' && first != '"') || value.back() != first) return value;
  return value.substr(1, value.size() - 2);
}

// Folding each byte before mixing makes any two names that FoldedEqual calls equal hash alike,
// which the section map and the sorted key tables both need.
std::size_t FoldedHash::operator()(std::string_view text) const {
  // FNV-1a over the folded bytes.
  std::size_t hash = 14695981039346656037ull;
  for (char c : text) {
    hash ^= static_cast<unsigned char>(FoldAsciiCase(c));
    hash *= 1099511628211ull;
  }
  return hash;
}

bool FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualsIgnoreAsciiCase(a, b);
}

Profile::Profile(std::string bytes) : bytes_(std::move(bytes)) {}

// Build runs on bytes_ inside the heap object, so every view it makes points into storage that
// lives as long as the profile.
std::shared_ptr<const Profile> Profile::Parse(std::string bytes) {
  std::shared_ptr<Profile> profile(new Profile(std::move(bytes)));
  profile->Build();
  return profile;
}

// One pass over the lines. CRLF, LF and CR each end a line; the last line needs
// no line end. A leading UTF-8 byte-order mark is skipped (and kept on write).
void Profile::Build() {
  const std::string_view text = bytes_;
  bool line_end_seen = false;
  // Entry 0 is never added to section_index_, so lookups can't reach the lines above the first
  // header.
  sections_.push_back(Section{{}, 0, 0, 0, false, {}, {}});
  std::size_t pos = text.substr(0, kUtf8Bom.size()) == kUtf8Bom ? kUtf8Bom.size() : 0;
  while (pos < text.size()) {
    const std::size_t begin = pos;
    const std::size_t content_end = LineContentEnd(text, begin);
    std::size_t end = content_end;
    // CRLF takes two bytes and a lone CR or LF one; the first line end met becomes line_end_, a
    // view into bytes_.
    if (end < text.size()) {
      end +=
          (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1;
      if (!line_end_seen) {
        line_end_ = text.substr(content_end, end - content_end);
        line_end_seen = true;
      }
    }
    pos = end;

    std::string_view line = TrimBlanks(text.substr(begin, content_end - begin));
    // Blank lines leave append_at alone, so a new key goes before a section's trailing blank
    // lines.
    if (line.empty()) continue;
    if (line.front() == ';') {
      // A comment belongs to its section: it moves and goes with it.
      Section& current = sections_.back();
      current.append_at = end;
      current.append_needs_line_end = end == content_end;
      continue;
    }
    if (line.front() == '[') {
      // The name runs to the last ']': "[a]b]" names section "a]b", and anything after that ']' is
      // ignored. A '[' line with no ']' falls through and is read as a key line.
      std::size_t close = line.rfind(']');
      if (close != std::string_view::npos) {
        sections_.back().end = begin;
        // The section's end stays at the file size until a later header sets it. Its append_at
        // starts right after the header line.
        Section section{TrimBlanks(line.substr(1, close - 1)),
                        begin,
                        text.size(),
                        end,
                        end == content_end,
                        {},
                        {}};
        sections_.push_back(std::move(section));
        // try_emplace keeps the first section of a name. Later ones stay in sections_, but
        // FindSection never returns them.
        section_index_.try_emplace(sections_.back().name, sections_.size() - 1);
        continue;
      }
    }
    Section& current = sections_.back();
    // Any other non-blank line, with or without '=', moves append_at past itself.
    current.append_at = end;
    current.append_needs_line_end = end == content_end;
    // Only the first '=' splits, so "a=b=c" gives key "a" and value "b=c".
    std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    current.keys.push_back(Key{TrimBlanks(line.substr(0, equals)),
                               TrimBlanks(line.substr(equals + 1)), begin, content_end,
                               end});
    current.index.emplace_back(FoldedHash{}(current.keys.back().name),
                               current.keys.size() - 1);
  }
  sections_.back().end = text.size();
  // Pairs sort by hash, then by position, so among equal hashes the earlier key comes first.
  for (Section& section : sections_)
    std::sort(section.index.begin(), section.index.end());
}

// A value change splices one key line: every offset behind that line's content
// moves by the change in its length, every view is moved to the new bytes, and
// the names and so the tables stay as they are.
std::shared_ptr<const Profile> Profile::ParseEdited(const Profile& profile,
                                                    const ProfileEdit& edit,
                                                    std::string bytes) {
  const Section* section = profile.FindSection(edit.section);
  const Key* edited =
      section != nullptr && edit.key ? FindKey(*section, *edit.key) : nullptr;
  // A name that opens with '[' could make the new line a section header.
  if (edited == nullptr || !edit.value || edited->name.substr(0, 1) == "[")
    return Parse(std::move(bytes));
  // Example: "[A]\r\nk=1\r\n[B]" with k set to "22": begin 5, content_end 8, line_length 4, so
  // delta is 1 and B's header moves from 10 to 11.
  const std::size_t from = edited->content_end;
  const std::size_t line_length = edited->name.size() + 1 + edit.value->size();
  const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(edited->begin + line_length) -
                               static_cast<std::ptrdiff_t>(from);
  // Bytes whose length differs from what this splice gives can't be ApplyEdit's output for this
  // edit, so they are parsed in full.
  if (bytes.size() != static_cast<std::size_t>(
                          static_cast<std::ptrdiff_t>(profile.bytes_.size()) + delta))
    return Parse(std::move(bytes));

  std::shared_ptr<Profile> result(new Profile(std::move(bytes)));
  const char* old_base = profile.bytes_.data();
  const std::string_view text = result->bytes_;
  // Offsets before the edited line's content end are unchanged; those at or after it shift by
  // delta.
  auto offset = [&](std::size_t at) {
    return at >= from ? static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + delta)
                      : at;
  };
  auto view = [&](std::string_view old) {
    // Data equal to the end of the old bytes is still accepted, so an empty view at the very end
    // moves too.
    if (old.data() < old_base || old.data() > old_base + profile.bytes_.size())
      return old;  // not in the bytes: the default line end
    return text.substr(offset(static_cast<std::size_t>(old.data() - old_base)),
                       old.size());
  };
  result->line_end_ = view(profile.line_end_);
  result->sections_.reserve(profile.sections_.size());
  for (const Section& old : profile.sections_) {
    Section moved{view(old.name),
                  offset(old.begin),
                  offset(old.end),
                  offset(old.append_at),
                  old.append_needs_line_end,
                  {},
                  old.index};
    moved.keys.reserve(old.keys.size());
    for (const Key& key : old.keys) {
      if (&key == edited) {
        // ApplyEdit wrote name, '=' and the value from key.begin, dropping any blanks that stood
        // before the name.
        const std::size_t value_at = key.begin + key.name.size() + 1;
        moved.keys.push_back(Key{text.substr(key.begin, key.name.size()),
                                 TrimBlanks(text.substr(value_at, edit.value->size())),
                                 key.begin, key.begin + line_length, offset(key.end)});
        continue;
      }
      moved.keys.push_back(Key{view(key.name), view(key.value), offset(key.begin),
                               offset(key.content_end), offset(key.end)});
    }
    result->sections_.push_back(std::move(moved));
  }
  // The map is rebuilt with keys that view the new bytes, under the same section positions.
  for (const auto& [name, index] : profile.section_index_)
    result->section_index_.emplace(result->sections_[index].name, index);
  return result;
}

const Profile::Section* Profile::FindSection(std::string_view name) const {
  auto it = section_index_.find(name);
  return it == section_index_.end() ? nullptr : &sections_[it->second];
}

// Among keys of one hash, the index holds the earlier first: the first
// occurrence of a name wins.
const Profile::Key* Profile::FindKey(const Section& section, std::string_view name) {
  const std::size_t hash = FoldedHash{}(name);
  auto it = std::lower_bound(section.index.begin(), section.index.end(),
                             std::make_pair(hash, std::size_t{0}));
  // Walking every entry of the same hash and comparing names handles collisions between different
  // names.
  for (; it != section.index.end() && it->first == hash; ++it) {
    const Key& key = section.keys[it->second];
    if (FoldedEqual{}(key.name, name)) return &key;
  }
  return nullptr;
}

const Profile::Key* Profile::Lookup(std::string_view section,
                                    std::string_view key) const {
  const Section* found = FindSection(section);
  return found != nullptr ? FindKey(*found, key) : nullptr;
}

std::vector<std::string_view> Profile::SectionNames() const {
  std::vector<std::string_view> names;
  // Starts at 1 to leave out the lines above the first header.
  for (std::size_t i = 1; i < sections_.size(); ++i) {
    if (!sections_[i].name.empty()) names.push_back(sections_[i].name);
  }
  return names;
}

std::vector<std::string_view> Profile::KeyNames(const Section& section) {
  std::vector<std::string_view> names;
  for (const Key& key : section.keys) {
    if (!key.name.empty()) names.push_back(key.name);
  }
  return names;
}

bool IsWritableEdit(const ProfileEdit& edit) {
  auto has_line_break = [](std::string_view text) {
    return std::any_of(text.begin(), text.end(), IsLineBreak);
  };
  // Removing a section needs only its name checked.
  if (has_line_break(edit.section)) return false;
  if (!edit.key) return true;
  std::string_view key = *edit.key;
  if (has_line_break(key) || key.find('=') != std::string_view::npos) return false;
  // A key starting with ';' would read back as a comment, and one starting with '[' could read
  // back as a header.
  if (!key.empty() && (key.front() == ';' || key.front() == '[')) return false;
  return !edit.value || !has_line_break(*edit.value);
}

std::optional<std::string> ApplyEdit(const Profile& profile, const ProfileEdit& edit) {
  const std::string& bytes = profile.bytes();
  const std::string_view eol = profile.line_end();
  // Copies the bytes with [begin, end) replaced by `insert`.
  auto splice = [&bytes](std::size_t begin, std::size_t end, std::string_view insert) {
    std::string result;
    result.reserve(bytes.size() - (end - begin) + insert.size());
    result.append(bytes, 0, begin).append(insert).append(bytes, end);
    return result;
  };

  const Profile::Section* section = profile.FindSection(edit.section);
  if (!edit.key) {
    if (section == nullptr) return std::nullopt;
    // Removes the section from its header to the next header, comments included. The part above
    // the first header is never found, so that request gives nullopt.
    return splice(section->begin, section->end, {});
  }
  const Profile::Key* key = section ? Profile::FindKey(*section, *edit.key) : nullptr;
  if (!edit.value) {
    if (key == nullptr) return std::nullopt;
    // The range runs to key->end, so the key's line end goes with it.
    return splice(key->begin, key->end, {});
  }
  if (key != nullptr) {
    if (key->value == *edit.value) return std::nullopt;
    std::string line;
    line.append(key->name).append("=").append(*edit.value);
    // Only the line's content is replaced; its original line end stays.
    return splice(key->begin, key->content_end, line);
  }
  std::string insert;
  if (section != nullptr) {
    // When the section's last line ends the file without a line end, one goes in first so that the
    // new key starts a line.
    if (section->append_needs_line_end) insert.append(eol);
    insert.append(*edit.key).append("=").append(*edit.value).append(eol);
    return splice(section->append_at, section->append_at, insert);
  }
  // A new section goes at the end of the file, right after its last line.
  const bool only_bom = std::string_view(bytes) == kUtf8Bom;
  // An empty or BOM-only file needs no line end before the header.
  if (!bytes.empty() && !only_bom && !IsLineBreak(bytes.back())) insert.append(eol);
  insert.append("[").append(edit.section).append("]").append(eol);
  insert.append(*edit.key).append("=").append(*edit.value).append(eol);
  return splice(bytes.size(), bytes.size(), insert);
}

}  // namespace kova::platform::profile
