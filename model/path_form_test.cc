/*
 * Tests the model's path forms by tracing table rows through each call: the case-insensitive
 * replacement, the separator conversions in both directions, and the rule that a leading '<'…'>'
 * root keeps its slashes. The same file also checks how the bounded pointer array grows and
 * removes items.
 */
#include "model/path_form.h"

#include <gtest/gtest.h>

#include "model/ptr_array.h"

namespace kova {
namespace {

// Row one matches both "<Work>\" and "<WORK>\", giving "\srv\a\" plus "\srv\b". Row two's
// replacement equals `find` ignoring case, so the source keeps "<Work>". In "aAa" each letter
// becomes "aa", giving six letters, which shows that inserted text is not searched again.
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
  // SCOPED_TRACE labels any failure with the row's source.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.source);
    EXPECT_EQ(ReplacedIgnoringCase(row.source, row.find, row.replacement), row.want);
  }
}

// ToSystemSeparators is checked on every platform; ToOsSeparators is checked for each platform's
// own expectation.
TEST(SeparatorsTest, BothDirections) {
  EXPECT_EQ(ToSystemSeparators("/srv/kovas/a.ini"), "\\srv\\kovas\\a.ini");
#if defined(_WIN32)
  // On Windows the system's form is the OS form: paths go back unchanged.
  EXPECT_EQ(ToOsSeparators("\\srv\\kovas\\"), "\\srv\\kovas\\");
#else
  EXPECT_EQ(ToOsSeparators("\\srv\\kovas\\"), "/srv/kovas/");
#endif
}

// The root runs from the leading '<' to the first '>'. In "<<R&D/QA>/x" the inner '<' and '/' are
// kept. In "<A>/b>/c" the later '>' is ordinary text, so the slash after it is converted.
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
  for (const Row& row : rows) {
    SCOPED_TRACE(row.given);
    EXPECT_EQ(ToSystemSeparatorsAfterRoot(row.given), row.want);
  }
}

// With bound 4, capacity goes 0, 1, 2, 4. The fourth append needs no growth, and the fifth would
// need 8.
TEST(PtrArrayTest, GrowsByDoublingUpToItsBound) {
  int items[5] = {};
  PtrArray<int> array(4);
  EXPECT_EQ(array.capacity(), 0u);
  const std::size_t want_capacity[] = {1, 2, 4, 4};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(array.Append(&items[i]));
    EXPECT_EQ(array.capacity(), want_capacity[i]);
  }
  // Doubling would pass the bound: the append fails and nothing changes.
  EXPECT_FALSE(array.Append(&items[4]));
  EXPECT_EQ(array.count(), 4);
  EXPECT_EQ(array.at(3), &items[3]);
  // An index is out of range at both ends, so at() gives null rather than failing.
  EXPECT_EQ(array.at(4), nullptr);
  EXPECT_EQ(array.at(-1), nullptr);

  // RemoveAt hands back the removed pointer and shifts the later items down one slot.
  EXPECT_EQ(array.RemoveAt(1), &items[1]);
  EXPECT_EQ(array.count(), 3);
  EXPECT_EQ(array.at(1), &items[2]);
  EXPECT_EQ(array.at(2), &items[3]);
  // Index 3 now equals the count of 3, so nothing is removed.
  EXPECT_EQ(array.RemoveAt(3), nullptr);
  EXPECT_EQ(array.IndexOf(&items[3]), 2);
  EXPECT_EQ(array.IndexOf(&items[1]), -1);
  // Clear releases the storage as well, so capacity drops back to 0.
  array.Clear(false);
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.capacity(), 0u);
}

}  // namespace
}  // namespace kova
