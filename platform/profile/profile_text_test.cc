// The parsed form and its edits against a plain model of sections and keys.
#include "profile/profile_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace kova::platform::profile {
namespace {

// Only ASCII letters fold; digits, punctuation and bytes above 0x7F must match exactly.
TEST(ProfileTextTest, NamesFoldOnlyAsciiLetters) {
  FoldedEqual equal;
  FoldedHash hash;
  EXPECT_TRUE(equal("Section_1", "sECTION_1"));
  EXPECT_EQ(hash("Section_1"), hash("sECTION_1"));
  EXPECT_FALSE(equal("a", "b"));
  EXPECT_FALSE(equal("ab", "a"));
  EXPECT_FALSE(equal("\xC4", "\xE4"));  // bytes above 0x7F compare as they are
  EXPECT_FALSE(equal("[", "{"));
}

// A model of a profile built only by edits: sections and keys in order, names
// compared without case, spelling of the first write kept.
struct Model {
  // Each section with its keys in write order. The text never holds comments, blanks or
  // duplicates, so Bytes can rebuild it exactly.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
      sections;

  static bool Same(const std::string& a, std::string_view b) {
    return FoldedEqual()(a, b);
  }

  // Applies the edit; false when it changes nothing.
  bool Apply(const ProfileEdit& edit) {
    // The first section of that name, compared without case, as FindSection would find it.
    auto section = sections.begin();
    while (section != sections.end() && !Same(section->first, edit.section)) ++section;
    if (!edit.key) {
      if (section == sections.end()) return false;
      sections.erase(section);
      return true;
    }
    // A key write to a missing section creates it, while a key removal there changes nothing.
    if (section == sections.end()) {
      if (!edit.value) return false;
      sections.push_back({std::string(edit.section),
                          {{std::string(*edit.key), std::string(*edit.value)}}});
      return true;
    }
    auto& keys = section->second;
    auto key = keys.begin();
    while (key != keys.end() && !Same(key->first, *edit.key)) ++key;
    if (!edit.value) {
      if (key == keys.end()) return false;
      keys.erase(key);
      return true;
    }
    if (key == keys.end()) {
      keys.push_back({std::string(*edit.key), std::string(*edit.value)});
      return true;
    }
    // Writing a key's current value counts as no change, as in ApplyEdit.
    if (key->second == *edit.value) return false;
    key->second = std::string(*edit.value);
    return true;
  }

  // Always CRLF: Parse("") gives the default line end, and every later line is written with the
  // file's first line end.
  std::string Bytes() const {
    std::string bytes;
    for (const auto& [name, keys] : sections) {
      bytes += "[" + name + "]\r\n";
      for (const auto& [key, value] : keys) bytes += key + "=" + value + "\r\n";
    }
    return bytes;
  }
};

// What a reader or a later edit can see of two parses is the same.
void ExpectSameParse(const Profile& a, const Profile& b) {
  // Later comparisons assume the same bytes, so a mismatch here stops the check.
  ASSERT_EQ(a.bytes(), b.bytes());
  EXPECT_EQ(a.line_end(), b.line_end());
  ASSERT_EQ(a.SectionNames(), b.SectionNames());
  for (std::string_view name : a.SectionNames()) {
    const Profile::Section* x = a.FindSection(name);
    const Profile::Section* y = b.FindSection(name);
    ASSERT_TRUE(x != nullptr && y != nullptr) << name;
    EXPECT_EQ(x->begin, y->begin);
    EXPECT_EQ(x->end, y->end);
    EXPECT_EQ(x->append_at, y->append_at);
    EXPECT_EQ(x->append_needs_line_end, y->append_needs_line_end);
    // Equal index tables mean equal key hashes, in the same order.
    EXPECT_EQ(x->index, y->index);
    ASSERT_EQ(x->keys.size(), y->keys.size());
    for (std::size_t i = 0; i < x->keys.size(); ++i) {
      const Profile::Key& k = x->keys[i];
      const Profile::Key& l = y->keys[i];
      EXPECT_EQ(std::make_tuple(k.name, k.value, k.begin, k.content_end, k.end),
                std::make_tuple(l.name, l.value, l.begin, l.content_end, l.end))
          << name << " key " << i;
    }
  }
}

// A value change is carried into the parse without parsing again: the result
// is the parse of the new bytes, whatever the line ends, blanks and neighbours.
TEST(ProfileTextTest, AnEditedParseIsTheParseOfTheEditedBytes) {
  // These cover a leading BOM, blanks around names, a comment, duplicate keys and sections,
  // CR-only and LF-only lines, an empty value, a last line without a line end, and a "[x" line
  // with no ']' that parses as a key.
  const std::string texts[] = {
      "\xEF\xBB\xBF[A]\r\n  k = 1  \r\n;c\r\nk=dup\r\n[B]\r\nz=9",
      "[A]\rk=1\r\r[a]\rk=2\r",
      "top=0\n[A]\nk=\n\n[B]\nk=last",
      "[A]\n[x=1\nk=1\n",
  };
  // These include a case-folded match, a value holding ']', a key named "[x" that forces a full
  // parse, a new key, a new section, and both kinds of removal.
  const ProfileEdit edits[] = {
      {"A", "k", "longer value"}, {"a", "K", ""},          {"B", "z", "'q'"},
      {"B", "k", "a]"},           {"A", "[x", "y]"},       {"A", "new", "v"},
      {"A", "k", std::nullopt},   {"B", std::nullopt, {}}, {"C", "k", "v"},
  };
  for (const std::string& text : texts) {
    for (const ProfileEdit& edit : edits) {
      SCOPED_TRACE(text + " / " + std::string(edit.section) + " " +
                   std::string(edit.key.value_or("-")));
      const std::shared_ptr<const Profile> before = Profile::Parse(text);
      std::optional<std::string> bytes = ApplyEdit(*before, edit);
      // An edit that changes nothing gives no bytes, so there is nothing to parse.
      if (!bytes) continue;
      ExpectSameParse(*Profile::ParseEdited(*before, edit, *bytes),
                      *Profile::Parse(*bytes));
    }
  }
}

TEST(ProfileTextTest, RandomEditsMatchTheModel) {
  // "Alpha" and "ALPHA" name one section, and "" names a section written as "[]".
  const std::vector<std::string> sections = {"Alpha", "ALPHA", "beta", "Gamma", ""};
  // "K1" folds to "k1", "" gives lines like "=v", and '#' is an ordinary character here.
  const std::vector<std::string> keys = {"k1", "K1", "key two", "x", "", "#hash"};
  // "a=b" checks that only the first '=' splits, and "v ; c" checks that a ';' inside a value does
  // not start a comment.
  const std::vector<std::string> values = {"1", "", "'quoted'", "a=b", "v ; c", "2"};
  // A fixed seed makes every run replay the same 2000 edits.
  std::mt19937 random(12345);
  auto pick = [&random](const std::vector<std::string>& from) -> const std::string& {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };

  Model model;
  std::shared_ptr<const Profile> profile = Profile::Parse("");
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE("step " + std::to_string(step));
    ProfileEdit edit{pick(sections), pick(keys), pick(values)};
    // Out of ten, one draw removes a section, two remove a key, and the rest write a value.
    int kind = std::uniform_int_distribution<int>(0, 9)(random);
    if (kind == 0) edit.key.reset();
    if (kind == 1 || kind == 2) edit.value.reset();

    std::optional<std::string> bytes = ApplyEdit(*profile, edit);
    // ApplyEdit must report a change exactly when the model does.
    ASSERT_EQ(bytes.has_value(), model.Apply(edit));
    if (bytes) {
      // ParseEdited takes a copy of *bytes, so the move into Parse on the next line comes after
      // it.
      std::shared_ptr<const Profile> edited =
          Profile::ParseEdited(*profile, edit, *bytes);
      profile = Profile::Parse(std::move(*bytes));
      ExpectSameParse(*edited, *profile);
    }
    // Every step must produce exactly the bytes the model builds.
    ASSERT_EQ(profile->bytes(), model.Bytes());

    for (const auto& [name, entries] : model.sections) {
      const Profile::Section* section = profile->FindSection(name);
      ASSERT_NE(section, nullptr) << name;
      for (const auto& [key, value] : entries) {
        const Profile::Key* found = Profile::FindKey(*section, key);
        ASSERT_NE(found, nullptr) << key;
        // The spelling of the first write survives later writes, since a value change keeps the
        // name as it stands.
        ASSERT_EQ(found->name, key);
        ASSERT_EQ(found->value, value);
      }
    }
  }
}

}  // namespace
}  // namespace kova::platform::profile
