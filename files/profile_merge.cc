#include "files/profile_merge.h"

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "common/text.h"

namespace kova {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Names compare as the profile functions compare them: ASCII letters folded,
// other bytes as they are.
std::string Folded(std::string_view name) { return ToLowerAscii(name); }

enum class LineKind { kBlank, kComment, kHeader, kKey, kOther };

struct Line {
  std::string_view text;     // without its line end
  std::string_view lineEnd;  // empty on a last line without one
  LineKind kind = LineKind::kBlank;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key value, trimmed, quotes kept
};

// The lines from one header up to the next (the first block holds the lines
// above the first header and has no name).
struct Block {
  std::string folded;
  std::size_t first = 0;
  std::size_t last = 0;
};

struct Parsed {
  std::string_view bom;
  std::string_view lineEnd = "\r\n";
  std::vector<Line> lines;
  std::vector<Block> blocks;
  std::map<std::string, std::size_t> firstBlock;  // folded name -> block
};

// The same line rules as the profile functions: CRLF, LF and CR end lines; a
// leading byte-order mark is skipped.
Parsed Parse(std::string_view text) {
  Parsed parsed;
  if (text.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    parsed.bom = text.substr(0, kUtf8Bom.size());
    text.remove_prefix(kUtf8Bom.size());
  }
  bool lineEndSeen = false;
  parsed.blocks.push_back(Block{});
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t contentEnd = pos;
    while (contentEnd < text.size() && !IsLineBreak(text[contentEnd])) ++contentEnd;
    std::size_t end = contentEnd;
    if (end < text.size())
      end += text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1;
    Line line;
    line.text = text.substr(pos, contentEnd - pos);
    line.lineEnd = text.substr(contentEnd, end - contentEnd);
    if (!lineEndSeen && !line.lineEnd.empty()) {
      parsed.lineEnd = line.lineEnd;
      lineEndSeen = true;
    }
    pos = end;

    const std::string_view trimmed = TrimBlanks(line.text);
    const std::size_t close = trimmed.rfind(']');
    if (trimmed.empty()) {
      line.kind = LineKind::kBlank;
    } else if (trimmed.front() == ';') {
      line.kind = LineKind::kComment;
    } else if (trimmed.front() == '[' && close != std::string_view::npos) {
      line.kind = LineKind::kHeader;
      line.name = TrimBlanks(trimmed.substr(1, close - 1));
      parsed.blocks.back().last = parsed.lines.size();
      parsed.blocks.push_back(Block{Folded(line.name), parsed.lines.size(), 0});
      parsed.firstBlock.try_emplace(parsed.blocks.back().folded,
                                    parsed.blocks.size() - 1);
    } else if (const std::size_t equals = trimmed.find('=');
               equals != std::string_view::npos) {
      line.kind = LineKind::kKey;
      line.name = TrimBlanks(trimmed.substr(0, equals));
      line.value = TrimBlanks(trimmed.substr(equals + 1));
    } else {
      line.kind = LineKind::kOther;
    }
    parsed.lines.push_back(line);
  }
  parsed.blocks.back().last = parsed.lines.size();
  return parsed;
}

// What the profile functions can read: for each section, its first block's keys,
// the first of each name. Orders are file orders.
struct ReadableSection {
  std::string name;
  std::vector<std::string> order;  // folded key names
  std::map<std::string, std::pair<std::string_view, std::string_view>>
      keys;  // name, value
};
struct Readable {
  std::vector<std::string> order;  // folded section names
  std::map<std::string, ReadableSection> sections;
};

Readable ReadableKeys(const Parsed& parsed) {
  Readable readable;
  for (std::size_t b = 1; b < parsed.blocks.size(); ++b) {
    const Block& block = parsed.blocks[b];
    if (parsed.firstBlock.at(block.folded) != b) continue;
    ReadableSection& section = readable.sections[block.folded];
    section.name = std::string(parsed.lines[block.first].name);
    readable.order.push_back(block.folded);
    for (std::size_t i = block.first + 1; i < block.last; ++i) {
      const Line& line = parsed.lines[i];
      if (line.kind != LineKind::kKey) continue;
      std::string folded = Folded(line.name);
      if (section.keys.try_emplace(folded, line.name, line.value).second)
        section.order.push_back(std::move(folded));
    }
  }
  return readable;
}

// The keys of one section that mine changed since the base.
struct SectionChanges {
  std::string name;                                         // mine's spelling
  std::map<std::string, std::optional<std::string>> value;  // folded key -> new value
  std::map<std::string, std::string> keyName;               // mine's spelling
  std::vector<std::string> setOrder;                        // folded keys, mine's order
  bool added = false;                                       // the section is new in mine
  bool removed = false;                                     // the section is gone in mine
  bool found = false;                                       // theirs has the section
};

std::map<std::string, SectionChanges> Changes(const Readable& base, const Readable& mine,
                                              std::vector<std::string>* order) {
  std::map<std::string, SectionChanges> changes;
  for (const std::string& folded : mine.order) {
    const ReadableSection& section = mine.sections.at(folded);
    const auto baseSection = base.sections.find(folded);
    const bool inBase = baseSection != base.sections.end();
    SectionChanges change;
    change.name = section.name;
    change.added = !inBase;
    for (const std::string& key : section.order) {
      const auto& [name, value] = section.keys.at(key);
      if (inBase) {
        const auto before = baseSection->second.keys.find(key);
        if (before != baseSection->second.keys.end() && before->second.second == value)
          continue;
      }
      change.value[key] = std::string(value);
      change.keyName[key] = std::string(name);
      change.setOrder.push_back(key);
    }
    if (inBase) {
      for (const std::string& key : baseSection->second.order) {
        if (section.keys.count(key) == 0) change.value[key] = std::nullopt;
      }
    }
    if (change.value.empty() && !change.added) continue;
    order->push_back(folded);
    changes.emplace(folded, std::move(change));
  }
  for (const std::string& folded : base.order) {
    if (mine.sections.count(folded) != 0) continue;
    SectionChanges change;
    change.removed = true;
    for (const std::string& key : base.sections.at(folded).order)
      change.value[key] = std::nullopt;
    order->push_back(folded);
    changes.emplace(folded, std::move(change));
  }
  return changes;
}

std::string KeyLine(std::string_view name, std::string_view value,
                    std::string_view lineEnd) {
  std::string line(name);
  line.append("=").append(value).append(lineEnd);
  return line;
}

}  // namespace

std::string MergeProfiles(std::string_view base, std::string_view mine,
                          std::string_view theirs) {
  std::vector<std::string> order;
  std::map<std::string, SectionChanges> changes =
      Changes(ReadableKeys(Parse(base)), ReadableKeys(Parse(mine)), &order);
  const Parsed target = Parse(theirs);
  const std::string_view eol = target.lineEnd;

  std::string out(target.bom);
  auto emitLine = [&out](const Line& line) {
    out.append(line.text).append(line.lineEnd);
  };
  for (std::size_t b = 0; b < target.blocks.size(); ++b) {
    const Block& block = target.blocks[b];
    const auto found = b == 0 ? changes.end() : changes.find(block.folded);
    if (found == changes.end() || target.firstBlock.at(block.folded) != b) {
      for (std::size_t i = block.first; i < block.last; ++i) emitLine(target.lines[i]);
      continue;
    }
    SectionChanges& change = found->second;
    change.found = true;

    // The block's lines as they come out, and whether each is blank.
    std::vector<std::pair<std::string, bool>> body;
    std::set<std::string> applied;
    int keysLeft = 0;
    for (std::size_t i = block.first; i < block.last; ++i) {
      const Line& line = target.lines[i];
      if (line.kind == LineKind::kKey) {
        std::string folded = Folded(line.name);
        const auto value = change.value.find(folded);
        if (value != change.value.end()) {
          // A removed key goes with all its lines here, so that no later one of
          // the name becomes the one read.
          if (!value->second) continue;
          if (applied.insert(std::move(folded)).second) {
            body.emplace_back(KeyLine(line.name, *value->second, line.lineEnd), false);
            ++keysLeft;
            continue;
          }
        }
        ++keysLeft;
      }
      body.emplace_back(std::string(line.text).append(line.lineEnd),
                        line.kind == LineKind::kBlank);
    }
    std::string added;
    for (const std::string& key : change.setOrder) {
      if (applied.count(key) != 0) continue;
      added += KeyLine(change.keyName.at(key), *change.value.at(key), eol);
      ++keysLeft;
    }
    if (!added.empty()) {
      // After the section's last non-blank line, before the blank lines that
      // part it from the next one; body[0] is the header.
      std::size_t at = body.size();
      while (at > 1 && body[at - 1].second) --at;
      std::string& previous = body[at - 1].first;
      if (previous.empty() || !IsLineBreak(previous.back())) previous.append(eol);
      body.emplace(body.begin() + static_cast<std::ptrdiff_t>(at), std::move(added),
                   false);
    }
    // A section mine removed goes when nothing of theirs is left in it, unless a
    // later section of that name would then become the one read.
    bool laterOfName = false;
    for (std::size_t later = b + 1; later < target.blocks.size() && !laterOfName; ++later)
      laterOfName = target.blocks[later].folded == block.folded;
    if (change.removed && keysLeft == 0 && !laterOfName) continue;
    for (const auto& [text, blank] : body) out += text;
  }

  for (const std::string& folded : order) {
    const SectionChanges& change = changes.at(folded);
    if (change.found || change.removed || (change.setOrder.empty() && !change.added))
      continue;
    if (out.size() > target.bom.size() && !IsLineBreak(out.back())) out.append(eol);
    out.append("[").append(change.name).append("]").append(eol);
    for (const std::string& key : change.setOrder)
      out += KeyLine(change.keyName.at(key), *change.value.at(key), eol);
  }
  return out;
}

}  // namespace kova
