/*
 * Table-driven checks of the path-text functions, in which each row pairs an input with its
 * expected text and SCOPED_TRACE names the failing row. The tables pin down edge cases that the
 * declarations only summarize. They fix how many backslashes are removed, which relative parts
 * JoinPath returns instead of joining, and that ReplacedIgnoringCase does not search its inserted
 * text again. They also fix that only a leading bracketed root keeps its slashes, and that
 * ToOsSeparators depends on the platform.
 */
#include "common/path_text.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

// One input and its expected output, shared by the single-argument tables below.
struct Row {
  const char* input;
  const char* expected;
};

TEST(PathTextTest, StripTrailingBackslashRemovesExactlyOne) {
  // `a\b\\` loses only one of its two backslashes and a lone `\` becomes empty, so a doubled
  // separator survives the call.
  for (const Row& row : {Row{"a\\b\\", "a\\b"}, Row{"a\\b\\\\", "a\\b\\"}, Row{"a", "a"},
                         Row{"", ""}, Row{"\\", ""}}) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(StripTrailingBackslash(row.input), row.expected);
  }
}

TEST(PathTextTest, ParentPathDropsLastElementAndItsBackslash) {
  // Traced: `a\b\\` first loses one backslash to give `a\b\`, then loses its last backslash and
  // what follows, giving `a\b`. `\srv` has nothing before its only backslash and gives the empty
  // text. `name\` becomes `name`, which has no backslash left and comes back as it is.
  for (const Row& row : {Row{"c:\\a\\b", "c:\\a"}, Row{"c:\\a\\b\\", "c:\\a"},
                         Row{"name", "name"}, Row{"name\\", "name"}, Row{"\\srv", ""},
                         Row{"a\\b\\\\", "a\\b"}, Row{"", ""}}) {
    SCOPED_TRACE(row.input);
    EXPECT_EQ(ParentPath(row.input), row.expected);
  }
}

TEST(PathTextTest, JoinPathRules) {
  struct JoinRow {
    const char* base;
    const char* relative;
    const char* expected;
  };
  for (const JoinRow& row : {
           // The rows cover the base being trimmed and given a separator, and one leading and one
           // trailing backslash dropped from the relative part (`\sub\` gives `c:\base\sub`,
           // `sub\\` keeps one). They also cover rooted or colon-bearing parts returned trimmed
           // instead of joined, a blank relative part giving the empty text, and an empty base
           // adding no separator.
           JoinRow{"c:\\base", "a.ini", "c:\\base\\a.ini"},
           JoinRow{"c:\\base\\", "a.ini", "c:\\base\\a.ini"},
           JoinRow{"c:\\base  ", "a.ini", "c:\\base\\a.ini"},
           JoinRow{"c:\\base", "\\sub\\", "c:\\base\\sub"},
           JoinRow{"c:\\base", "\\\\sub", "\\\\sub"},
           JoinRow{"c:\\base", "\\\\srv\\share  ", "\\\\srv\\share"},
           JoinRow{"c:\\base", "d:\\x", "d:\\x"},
           JoinRow{"c:\\base", "x:y", "x:y"},
           JoinRow{"c:\\base", "   ", ""},
           JoinRow{"c:\\base", "", ""},
           JoinRow{"", "a.ini", "a.ini"},
           JoinRow{"", "\\a.ini", "a.ini"},
           JoinRow{"c:\\base", "sub\\\\", "c:\\base\\sub\\"},
       }) {
    SCOPED_TRACE(std::string(row.base) + " + " + row.relative);
    EXPECT_EQ(JoinPath(row.base, row.relative), row.expected);
  }
}

TEST(PathTextTest, JoinPathOrBaseKeepsBaseForEmptyRelative) {
  // The base comes back even with its trailing blanks. A relative part of only blanks counts as
  // empty once trimmed, so the second call also returns the base as it stands.
  EXPECT_EQ(JoinPathOrBase("c:\\base\\  ", ""), "c:\\base\\  ");
  EXPECT_EQ(JoinPathOrBase("c:\\base", " \t"), "c:\\base");
  EXPECT_EQ(JoinPathOrBase("c:\\base", "x"), "c:\\base\\x");
}

TEST(PathTextTest, NameAndExtensionParts) {
  EXPECT_EQ(FileNameOf("a\\b\\c.lms"), "c.lms");
  EXPECT_EQ(FileNameOf("c.lms"), "c.lms");
  // A trailing backslash leaves an empty name.
  EXPECT_EQ(FileNameOf("a\\"), "");
  EXPECT_EQ(StripExtension("a\\b.c\\d.lms"), "a\\b.c\\d");
  EXPECT_EQ(StripExtension("noext"), "noext");
  // The last dot counts even inside a folder name.
  EXPECT_EQ(StripExtension("a.b\\noext"), "a");
  EXPECT_EQ(ExtensionOf("a\\b.tar.gz"), ".gz");
  EXPECT_EQ(ExtensionOf("noext"), "");
  // A final dot alone is an extension of one character.
  EXPECT_EQ(ExtensionOf("a."), ".");
  EXPECT_EQ(CutAtLastBackslash("a\\b\\c"), "a\\b");
  EXPECT_EQ(CutAtLastBackslash("abc"), "abc");
  // A backslash in first place leaves nothing before it.
  EXPECT_EQ(CutAtLastBackslash("\\abc"), "");
}

TEST(ReplacedIgnoringCaseTest, ReplacesEveryOccurrenceIgnoringCase) {
  struct Row {
    const char* source;
    const char* find;
    const char* replacement;
    const char* want;
  } rows[] = {
      {"<Work>\\a\\<WORK>\\b", "<work>\\", "\\srv\\", "\\srv\\a\\\\srv\\b"},
      {"<Work>\\Keep", "<work>\\", "<WORK>\\", "<Work>\\Keep"},
      {"abc", "", "x", "abc"},
      {"", "a", "x", ""},
      {"aaa", "a", "", ""},
      {"aAa", "a", "aa", "aaaaaa"},
      {"<Work>\\", "<Work>\\", "", ""},
      {"MixedCase<k>\\Tail", "<K>\\", "/r/", "MixedCase/r/Tail"},
  };
  // The second row stays unchanged although its cases differ, because the replacement equals find
  // ignoring case. In the aAa row the result has six letters, so each of the three matches is
  // replaced once and the inserted text is not searched again.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(ReplacedIgnoringCase(row.source, row.find, row.replacement), row.want);
  }
}

TEST(SeparatorsTest, BothDirections) {
  EXPECT_EQ(ToSystemSeparators("/srv/kovas/a.ini"), "\\srv\\kovas\\a.ini");
#if defined(_WIN32)
  // On Windows the system's form is the OS form: paths go back unchanged.
  EXPECT_EQ(ToOsSeparators("\\srv\\kovas\\"), "\\srv\\kovas\\");
#else
  // Elsewhere every backslash becomes a slash, the trailing one included.
  EXPECT_EQ(ToOsSeparators("\\srv\\kovas\\"), "/srv/kovas/");
#endif
}

TEST(SeparatorsTest, RootOfAKovaPathKeepsItsSlashes) {
  struct Row {
    const char* given;
    const char* want;
  } rows[] = {
      {"<Team/B>/Sessions/a.lms", "<Team/B>\\Sessions\\a.lms"},
      {"<<R&D/QA>/x", "<<R&D/QA>\\x"},
      {"<A>/b>/c", "<A>\\b>\\c"},
      // Without a closing bracket, or not leading, it is no root.
      {"<Team/B/a.lms", "<Team\\B\\a.lms"},
      {"/srv/<Team/B>/a", "\\srv\\<Team\\B>\\a"},
  };
  // The root runs from the leading < to the first >, so `<<R&D/QA>` is one root, and in `<A>/b>/c`
  // only `<A>` is kept. With no closing bracket, or with the bracket not in first place, the whole
  // text is converted.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(ToSystemSeparatorsAfterRoot(row.given), row.want);
  }
}

}  // namespace
}  // namespace kova
