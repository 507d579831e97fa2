/*
 * Checks a pointer array bounded at 4. Appends double its capacity 0→1→2→4 until the next doubling
 * would pass the bound. Out-of-range indexes give null, and a removal shifts the later items down.
 */
#include "model/ptr_array.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(PtrArrayTest, GrowsByDoublingUpToItsBound) {
  int items[5] = {};
  PtrArray<int> array(4);
  EXPECT_EQ(array.capacity(), 0u);
  // The fourth append fits without growth because capacity already reached 4 on the third.
  const std::size_t want_capacity[] = {1, 2, 4, 4};
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(array.Append(&items[i]));
    EXPECT_EQ(array.capacity(), want_capacity[i]);
  }
  // Doubling would pass the bound: the append fails and nothing changes.
  EXPECT_FALSE(array.Append(&items[4]));
  EXPECT_EQ(array.count(), 4);
  EXPECT_EQ(array.at(3), &items[3]);
  EXPECT_EQ(array.at(4), nullptr);
  EXPECT_EQ(array.at(-1), nullptr);

  EXPECT_EQ(array.RemoveAt(1), &items[1]);
  EXPECT_EQ(array.count(), 3);
  EXPECT_EQ(array.at(1), &items[2]);
  EXPECT_EQ(array.at(2), &items[3]);
  EXPECT_EQ(array.RemoveAt(3), nullptr);
  EXPECT_EQ(array.IndexOf(&items[3]), 2);
  EXPECT_EQ(array.IndexOf(&items[1]), -1);
  array.Clear(false);
  EXPECT_EQ(array.count(), 0);
  EXPECT_EQ(array.capacity(), 0u);
}

}  // namespace
}  // namespace kova
