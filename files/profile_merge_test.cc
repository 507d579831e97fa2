/*
 * Checks MergeProfiles against a table of cases, each giving the base, mine and theirs texts and
 * the exact merged text expected. One test runs every case in turn and labels each with its
 * description, so a failing comparison names the case it came from.
 */
#include "files/profile_merge.h"

#include <gtest/gtest.h>

#include <string>

namespace kova {
namespace {

// One merge scenario: the three inputs in the order MergeProfiles takes them, then the expected
// result.
struct MergeCase {
  // Shown by SCOPED_TRACE when the case fails.
  const char* what;
  const char* base;
  const char* mine;
  const char* theirs;
  // Compared byte for byte, so line ends, the byte-order mark and blank lines all count.
  const char* merged;
};

// Covers added and removed keys and sections, keys changed on both sides, case folding,
// duplicates, line ends and lines above the first header.
TEST(MergeProfilesTest, AppliesMineChangesOntoTheirs) {
  // Example, "stored empty file": theirs is one space with no line end, so new lines take CRLF.
  // Because the output so far ends without a break, CRLF goes in before the new [S] header, giving
  // " \r\n[S]\r\nk=1\r\n".
  const MergeCase cases[] = {
      {"different keys", "[S]\r\nK=1\r\n", "[S]\r\nK=1\r\na=mine\r\n",
       "[S]\r\nK=1\r\nb=theirs\r\n", "[S]\r\nK=1\r\nb=theirs\r\na=mine\r\n"},
      {"same key: mine wins, theirs' other key stays", "[S]\r\nK=1\r\nx=0\r\n",
       "[S]\r\nK=mine\r\nx=0\r\n", "[S]\r\nK=theirs\r\nx=0\r\ny=t\r\n",
       "[S]\r\nK=mine\r\nx=0\r\ny=t\r\n"},
      {"names without case, theirs' spelling kept", "[S]\r\nKey=1\r\n",
       "[s]\r\nKEY=2\r\n", "[S]\r\nkey=1\r\n", "[S]\r\nkey=2\r\n"},
      {"removed by mine, changed by theirs", "[S]\r\nK=1\r\nL=1\r\n", "[S]\r\nL=1\r\n",
       "[S]\r\nK=2\r\nL=1\r\n", "[S]\r\nL=1\r\n"},
      {"removed by theirs, unchanged by mine", "[S]\r\nK=1\r\nL=1\r\n",
       "[S]\r\nK=1\r\nL=2\r\n", "[S]\r\nL=1\r\n", "[S]\r\nL=2\r\n"},
      {"section added on both sides", "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\n[N]\r\nm=1\r\n",
       "[A]\r\nk=1\r\n[N]\r\nt=1\r\n", "[A]\r\nk=1\r\n[N]\r\nt=1\r\nm=1\r\n"},
      {"new section at the end, after a last line without line end", "[A]\r\nk=1",
       "[A]\r\nk=1\r\n[B]\r\nm=1\r\n", "[A]\r\nk=2", "[A]\r\nk=2\r\n[B]\r\nm=1\r\n"},
      {"section removed by mine goes with its comments", "[A]\r\nk=1\r\n[B]\r\nm=1\r\n",
       "[A]\r\nk=1\r\n", "[A]\r\nk=1\r\n[B]\r\n; note\r\nm=1\r\n\r\n[C]\r\n",
       "[A]\r\nk=1\r\n[C]\r\n"},
      {"section removed by mine stays with theirs' new key",
       "[A]\r\nk=1\r\n[B]\r\nm=1\r\n", "[A]\r\nk=1\r\n",
       "[A]\r\nk=1\r\n[B]\r\nm=1\r\nt=1\r\n", "[A]\r\nk=1\r\n[B]\r\nt=1\r\n"},
      {"new key before the blank lines, comments and order kept",
       "[A]\r\nk=1\r\n\r\n[B]\r\n", "[A]\r\nk=1\r\nn=1\r\n\r\n[B]\r\n",
       "; top\r\n[A]\r\n; c\r\nk=1\r\n\r\n\r\n[B]\r\nz=9\r\n",
       "; top\r\n[A]\r\n; c\r\nk=1\r\nn=1\r\n\r\n\r\n[B]\r\nz=9\r\n"},
      {"duplicates: the first is the one read and written",
       "[S]\r\nk=1\r\n[S]\r\nk=x\r\n", "[S]\r\nk=2\r\n[S]\r\nk=y\r\n",
       "[S]\r\nk=1\r\nk=dup\r\n[S]\r\nk=x\r\n", "[S]\r\nk=2\r\nk=dup\r\n[S]\r\nk=x\r\n"},
      {"a removal takes every line of the name in the section", "[S]\r\nk=1\r\n",
       "[S]\r\n", "[S]\r\nk=1\r\nk=2\r\nj=3\r\n", "[S]\r\nj=3\r\n"},
      {"LF files: theirs' line end for new lines, mine's own ignored", "[S]\nk=1\n",
       "[S]\r\nk=1\r\nn=2\r\n", "[S]\nk=1\nt=3\n", "[S]\nk=1\nt=3\nn=2\n"},
      {"values compared as stored, quotes kept", "[S]\r\nk=abc\r\n", "[S]\r\nk='abc'\r\n",
       "[S]\r\nk=abc\r\n", "[S]\r\nk='abc'\r\n"},
      {"nothing changed gives theirs unchanged", "[S]\r\nk=1\r\n", "[S]\nk = 1\n",
       "\xEF\xBB\xBF[S]\r\nk=9\r\nodd line\r\n",
       "\xEF\xBB\xBF[S]\r\nk=9\r\nodd line\r\n"},
      {"theirs empty (a new file stored by another)", "", "[S]\r\nk=1\r\n", "",
       "[S]\r\nk=1\r\n"},
      {"stored empty file", " ", "[S]\r\nk=1\r\n", " ", " \r\n[S]\r\nk=1\r\n"},
      {"lines above the first header are not merged", "a=1\r\n[S]\r\n", "a=2\r\n[S]\r\n",
       "a=3\r\n[S]\r\n", "a=3\r\n[S]\r\n"},
  };
  // EXPECT_EQ does not stop the test, so every case runs even after an earlier one fails.
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(MergeProfiles(c.base, c.mine, c.theirs), c.merged);
  }
}

}  // namespace
}  // namespace kova
