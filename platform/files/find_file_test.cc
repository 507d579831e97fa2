/*
 * Checks the find functions against a folder built fresh for each test, through the helper `List`.
 * `List` calls FindFirstFileA, then FindNextFileA until it fails, then FindClose. The tests
 * compare the names that come back, their order, the fields that are filled in and the last error.
 * They cover pattern matching, listing order, failure codes, the standard and basic info levels,
 * and case-sensitive matching.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "errhandlingapi.h"
#include "fileapi.h"
#include "tests/test_util.h"
#include "winerror.h"

namespace {

using kova::test::WriteFileBytes;

// Stored as the last error before a call, so a check can tell a code the call set from one left
// over.
constexpr DWORD kSentinel = 0xdeadbeef;

class FindFileTest : public kova::test::IsolatedTest {
 protected:
  FindFileTest() {
    std::filesystem::create_directories(root().OsPath("list/Sub"));
    // The fixture holds six five-byte files and the folder Sub, so "*" yields nine names once "."
    // and ".." are counted.
    for (const char* name : {"a.txt", "B.TXT", "abc", "readme", "x.tar.gz", ".hidden"})
      WriteFileBytes(root().OsPath(std::string("list/") + name), "12345");
  }

  // The names FindFirstFileA/FindNextFileA list for `pattern` inside list\, or
  // the last error when the search fails.
  std::vector<std::string> List(const std::string& pattern, DWORD* error) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    SetLastError(kSentinel);
    HANDLE find = FindFirstFileA(root().WinPath("list\\" + pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) {
      *error = GetLastError();
      return names;
    }
    // A do-while, because FindFirstFileA has already written the first entry into `data`.
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileA(find, &data));
    *error = GetLastError();
    EXPECT_WIN_OK(FindClose(find));
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(FindFileTest, PatternsMatchAsOnThePlatform) {
  // The listing order puts "." and ".." first, then compares folded names: ".hidden" comes before
  // "a.txt" because '.' is below 'a', and "B.TXT" folds to "b.txt", so it follows "abc".
  const Names all = {".",     "..",     ".hidden", "a.txt",   "abc",
                     "B.TXT", "readme", "Sub",     "x.tar.gz"};
  struct Row {
    const char* pattern;
    Names expected;
  } rows[] = {
      {"*", all},
      {"*.*", all},  // also the names without a dot
      {"*.txt", {"a.txt", "B.TXT"}},
      {"*.TXT", {"a.txt", "B.TXT"}},
      {"?.txt", {"a.txt", "B.TXT"}},
      {"*.", {".", "..", "abc", "readme", "Sub"}},  // names without an extension
      {"a*", {"a.txt", "abc"}},
      {"ABC", {"abc"}},
      {"abc?", {"abc"}},  // a '?' at the end may match nothing
      {"ab?", {"abc"}},
      {"a?.txt", {"a.txt"}},  // ... and so may one before a dot
      {"readme.*", {"readme"}},
      {"*.gz", {"x.tar.gz"}},
      {"x.*", {"x.tar.gz"}},
      {"*tar*", {"x.tar.gz"}},
      {"sub", {"Sub"}},
      {"?????", {"abc", "Sub"}},  // up to five characters, none of them a dot
  };
  // Example for "*.": the '*' becomes a DOS star and the final '.' a DOS dot. For "a.txt" the star
  // stops before the dot at index 1, the DOS dot takes the dot, and "txt" is left over, so no
  // match. "." matches because the star consumes nothing and the dot takes the name's only '.'.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pattern);
    DWORD error = 0;
    EXPECT_EQ(List(row.pattern, &error), row.expected);
    EXPECT_EQ(error, DWORD{ERROR_NO_MORE_FILES});
  }
}

// Listing order compares whole names byte by byte after folding ASCII case:
// names that share their first eight bytes, a name that begins another, and a
// byte above 0x7F (UTF-8 here), which sorts after every ASCII letter.
TEST_F(FindFileTest, ListsLongNamesInOrderWithoutRegardToCase) {
  std::filesystem::create_directories(root().OsPath("long"));
  for (const char* name :
       {"session-0010.lms", "Session-0002.lms", "SESSION-0001.lms", "session-0001.lmsx",
        "session", "sessions", "s\u00e9ance.lms", "zeta"})
    WriteFileBytes(root().OsPath(std::string("long/") + name), "");
  Names listed;
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(root().WinPath("long\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    listed.push_back(data.cFileName);
  } while (FindNextFileA(find, &data));
  EXPECT_WIN_OK(FindClose(find));
  EXPECT_EQ(listed, (Names{".", "..", "session", "SESSION-0001.lms", "session-0001.lmsx",
                           "Session-0002.lms", "session-0010.lms", "sessions",
                           "s\u00e9ance.lms", "zeta"}));
}

TEST_F(FindFileTest, FailuresTellAMissingFolderFromNoMatch) {
  struct Row {
    std::string path;
    DWORD error;
  } rows[] = {
      {root().WinPath("list\\nothing*"), ERROR_FILE_NOT_FOUND},
      {root().WinPath("list\\"), ERROR_FILE_NOT_FOUND},
      {root().WinPath("missing\\*"), ERROR_PATH_NOT_FOUND},
      {root().WinPath("list\\a.txt\\*"), ERROR_PATH_NOT_FOUND},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    WIN32_FIND_DATAA data;
    SetLastError(kSentinel);
    EXPECT_EQ(FindFirstFileA(row.path.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), row.error);
  }
  SetLastError(kSentinel);
  // The test requires FindClose on INVALID_HANDLE_VALUE to fail with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
}

TEST_F(FindFileTest, FillsAttributesSizeAndTimes) {
  WIN32_FIND_DATAA data;
  // Filled with 0x5A so that any field the call leaves unwritten, such as an alternate name that
  // is not set to empty, shows up.
  std::memset(&data, 0x5A, sizeof data);
  HANDLE find = FindFirstFileA(root().WinPath("list\\readme").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "readme");
  EXPECT_STREQ(data.cAlternateFileName, "");
  EXPECT_EQ(data.dwFileAttributes, DWORD{FILE_ATTRIBUTE_ARCHIVE});
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  struct stat st;
  ASSERT_EQ(stat(root().OsPath("list/readme").c_str(), &st), 0);
  // 11644473600 is the number of seconds from 1601 to 1970; the nanoseconds are cut down to 100 ns
  // units.
  const unsigned long long expected =
      (static_cast<unsigned long long>(st.st_mtim.tv_sec) + 11644473600ULL) *
          10000000ULL +
      static_cast<unsigned long long>(st.st_mtim.tv_nsec) / 100;
  const unsigned long long written =
      (static_cast<unsigned long long>(data.ftLastWriteTime.dwHighDateTime) << 32) |
      data.ftLastWriteTime.dwLowDateTime;
  EXPECT_EQ(written, expected) << "100 ns units since 1601";
  SetLastError(kSentinel);
  // "readme" has no wildcard, so it matches only itself, and the next call already reports the
  // end.
  EXPECT_FALSE(FindNextFileA(find, &data));
  EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_FILES});
  EXPECT_WIN_OK(FindClose(find));
  SetLastError(kSentinel);
  EXPECT_FALSE(FindClose(find)) << "closed once";
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});

  find = FindFirstFileA(root().WinPath("list\\Sub").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, DWORD{FILE_ATTRIBUTE_DIRECTORY});
  EXPECT_EQ(data.nFileSizeLow, 0u);
  // CloseHandle must refuse a find handle and leave it open, which is why the FindClose that
  // follows still succeeds.
  EXPECT_FALSE(CloseHandle(find)) << "a find handle is closed with FindClose";
  EXPECT_WIN_OK(FindClose(find));
}

// The basic level lists what the standard one lists, in the same order, with the
// folder bit alone: no sizes, times or read-only flag. A link is followed to
// decide whether it leads to a folder.
TEST_F(FindFileTest, BasicSearchListsNamesAndFolderBitsOnly) {
  // A link reports DT_LNK, so the basic level stats it with the link followed and reports a
  // folder.
  ASSERT_EQ(symlink("Sub", root().OsPath("list/link").c_str()), 0);
  // Even with readme read-only, the basic level must report FILE_ATTRIBUTE_ARCHIVE only.
  ASSERT_EQ(chmod(root().OsPath("list/readme").c_str(), 0444), 0);
  for (const char* pattern : {"*.*", "*.TXT", "?????"}) {
    SCOPED_TRACE(pattern);
    DWORD error = 0;
    const Names standard = List(pattern, &error);
    Names basic;
    WIN32_FIND_DATAA data;
    std::memset(&data, 0x5A, sizeof data);
    HANDLE find = FindFirstFileExA(
        root().WinPath(std::string("list\\") + pattern).c_str(), FindExInfoBasic, &data,
        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
      basic.push_back(data.cFileName);
      const std::string name = data.cFileName;
      const bool folder = name == "." || name == ".." || name == "Sub" || name == "link";
      EXPECT_EQ(
          data.dwFileAttributes,
          static_cast<DWORD>(folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE))
          << name;
      EXPECT_EQ(data.nFileSizeLow | data.nFileSizeHigh, 0u) << name;
      EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime | data.ftLastWriteTime.dwHighDateTime,
                0u)
          << name;
      EXPECT_STREQ(data.cAlternateFileName, "");
    } while (FindNextFileA(find, &data));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_NO_MORE_FILES});
    EXPECT_WIN_OK(FindClose(find));
    // Both levels must give the same names in the same order, since they share the matcher and the
    // sort.
    EXPECT_EQ(basic, standard);
  }

  WIN32_FIND_DATAA data;
  HANDLE find =
      FindFirstFileExA(root().WinPath("list\\*.TXT").c_str(), FindExInfoStandard, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_CASE_SENSITIVE);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  // With case sensitivity on, the plain "TXT" tokens match only "B.TXT".
  EXPECT_STREQ(data.cFileName, "B.TXT");
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_FALSE(FindNextFileA(find, &data)) << "a.txt differs in case";
  EXPECT_WIN_OK(FindClose(find));

  SetLastError(kSentinel);
  // Any info level other than standard and basic is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(FindFirstFileExA(root().WinPath("list\\*").c_str(), FindExInfoMaxInfoLevel,
                             &data, FindExSearchNameMatch, nullptr, 0),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
}

}  // namespace
