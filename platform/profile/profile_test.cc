// Reading, listing, numbers and writing of private-profile files, in one process.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "errhandlingapi.h"
#include "profile/profile_store.h"
#include "tests/test_util.h"
#include "winbase.h"
#include "winerror.h"

namespace {

using kova::test::PathExists;
using kova::test::ReadFileBytes;
using kova::test::WriteFileBytes;

// Each test stores this in the last error before a call, so finding it unchanged afterwards shows
// that the call did not set an error.
constexpr DWORD kSentinelError = 0xdeadbeef;
// Buffers are filled with this byte before a call, so any byte that still holds it was not
// written.
constexpr char kFill = '\xcc';

// Fixture over an isolated folder. Os gives a name's host path, used to create and inspect files
// directly. Win gives the form that is passed to the profile functions.
class ProfileTest : public kova::test::IsolatedTest {
 protected:
  std::string Os(const std::string& name) { return root().OsPath(name); }
  std::string Win(const std::string& name) { return root().WinPath(name); }
};

// Calls GetPrivateProfileStringA into a sentinel-filled buffer of `size` (+ spare
// room to see overruns) and checks the result, the bytes up to and including the
// terminator(s) and that nothing after them was touched.
void ExpectRead(LPCSTR section, LPCSTR key, LPCSTR fallback, DWORD size,
                const std::string& file, DWORD expected_ret,
                const std::string& expected_bytes,
                DWORD expected_error = kSentinelError) {
  // Eight spare bytes beyond the size handed to the call let a write past `size` show up in the
  // loop below instead of going unnoticed.
  std::vector<char> buffer(size + 8, kFill);
  // With no `expected_error` given, the default sentinel means the call must leave the last error
  // untouched.
  SetLastError(kSentinelError);
  DWORD ret =
      GetPrivateProfileStringA(section, key, fallback, buffer.data(), size, file.c_str());
  EXPECT_EQ(ret, expected_ret);
  EXPECT_EQ(GetLastError(), expected_error);
  // Guards the compare below: expected bytes longer than the buffer would read past its end.
  ASSERT_LE(expected_bytes.size(), buffer.size());
  EXPECT_EQ(std::string(buffer.data(), expected_bytes.size()), expected_bytes);
  // Every byte from the end of the expected bytes to the end of the buffer, spare room included,
  // must still hold kFill. The ASSERT stops at the first overwritten byte.
  for (std::size_t i = expected_bytes.size(); i < buffer.size(); ++i) {
    ASSERT_EQ(buffer[i], kFill) << "byte " << i << " overwritten";
  }
}

// Mixes CRLF, LF-only and CR-only line ends. It also has quoted values, comment lines, duplicate
// keys, a second [sec2], a header without its closing bracket and a last line with no line end.
// ReadTest's rows name the keys they probe here.
const char kReadFile[] =
    "orphan=above\r\n"
    "[ Sec2 ]\r\n"
    "  key1  =  value1  \r\n"
    "quoted='abc'\r\n"
    "dquoted=\"abc\"\r\n"
    "twice=''abc''\r\n"
    "padded=' padded '\r\n"
    "open='abc\r\n"
    "inner=a'b'\r\n"
    "mixed='abc\"\r\n"
    "emptyq=''\r\n"
    "single='\r\n"
    "inline=v ; x\r\n"
    "; comment=1\r\n"
    "  ;indented=2\r\n"
    "#hash=3\r\n"
    "noequals\r\n"
    "empty=\r\n"
    "dup=first\r\n"
    "DUP=second\r\n"
    "eq=a=b\r\n"
    "\tTabbed\t=\tt\t\r\n"
    "[sec2]\r\n"
    "later=x\r\n"
    "[Lf]\n"
    "lf=1\n"
    "[Cr]\r"
    "cr=2\r"
    "[open\r\n"
    "inopen=3\r\n"
    "[Last]\r\n"
    "tail=end";

// Every row reads with room for 64 bytes, so nothing is cut. The result must be the value's
// length, and the bytes must be the value and one terminator.
TEST_F(ProfileTest, ReadTest) {
  WriteFileBytes(Os("read.ini"), kReadFile);
  const std::string file = Win("read.ini");
  struct Row {
    LPCSTR section;
    LPCSTR key;
    LPCSTR fallback;
    std::string expected;
  };
  // Names are trimmed and compared without case, so " sec2 " / "  KEY1 " finds value1. One pair of
  // matching quotes is stripped: 'abc' gives abc, ''abc'' gives 'abc'. An unmatched or mixed quote
  // stays, as in 'abc and 'abc". A leading ';' makes a comment, but '#' does not, so "#hash" is a
  // key. Trailing blanks of a default are dropped, leading ones kept: "dflt  \t" gives "dflt".
  const Row rows[] = {
      {"Sec2", "key1", "d", "value1"},
      {" sec2 ", "  KEY1 ", "d", "value1"},
      {"SEC2", "quoted", "d", "abc"},
      {"Sec2", "dquoted", "d", "abc"},
      {"Sec2", "twice", "d", "'abc'"},
      {"Sec2", "padded", "d", " padded "},
      {"Sec2", "open", "d", "'abc"},
      {"Sec2", "inner", "d", "a'b'"},
      {"Sec2", "mixed", "d", "'abc\""},
      {"Sec2", "emptyq", "d", ""},
      {"Sec2", "single", "d", "'"},
      {"Sec2", "inline", "d", "v ; x"},
      {"Sec2", "; comment", "d", "d"},
      {"Sec2", ";indented", "d", "d"},
      {"Sec2", "#hash", "d", "3"},
      {"Sec2", "noequals", "d", "d"},
      {"Sec2", "empty", "d", ""},
      {"Sec2", "dup", "d", "first"},
      {"Sec2", "eq", "d", "a=b"},
      {"Sec2", "tabbed", "d", "t"},
      {"Sec2", "later", "d", "d"},   // only the first [sec2] is searched
      {"Sec2", "orphan", "d", "d"},  // above the first header
      {"", "orphan", "d", "d"},
      {"Lf", "lf", "d", "1"},
      {"Cr", "cr", "d", "2"},
      {"Cr", "inopen", "d", "3"},  // "[open" is no header
      {"open", "inopen", "d", "d"},
      {"Last", "tail", "d", "end"},
      {"Sec2", "missing", "dflt  \t", "dflt"},
      {"Sec2", "missing", "  lead", "  lead"},
      {"Sec2", "missing", "'q'", "'q'"},  // the default keeps its quotes
      {"Sec2", "missing", nullptr, ""},
      {"Nope", "key1", "d", "d"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.section) + " / " + row.key);
    // Adding '\0' to a std::string appends a real terminator, so the compare checks that exactly
    // one terminator follows the value.
    ExpectRead(row.section, row.key, row.fallback, 64, file, row.expected.size(),
               row.expected + '\0');
  }
}

// A value is cut to size-1 characters plus a terminator, and the result counts the characters
// kept. For "value1": size 7 fits exactly and returns 6, size 6 gives "value" and 5, and size 0
// writes nothing. Quotes are stripped before the cut, so 'abc' at size 3 gives "ab".
TEST_F(ProfileTest, ReadCutsToBufferSize) {
  WriteFileBytes(Os("cut.ini"), "[s]\r\nv=value1\r\nq='abc'\r\n");
  const std::string file = Win("cut.ini");
  struct Row {
    LPCSTR key;
    LPCSTR fallback;
    DWORD size;
    DWORD ret;
    std::string bytes;
  };
  const Row rows[] = {
      {"v", "d", 8, 6, std::string("value1\0", 7)},
      {"v", "d", 7, 6, std::string("value1\0", 7)},
      {"v", "d", 6, 5, std::string("value\0", 6)},
      {"v", "d", 2, 1, std::string("v\0", 2)},
      {"v", "d", 1, 0, std::string("\0", 1)},
      {"v", "d", 0, 0, ""},
      {"q", "d", 3, 2, std::string("ab\0", 3)},
      {"x", "defaultvalue", 4, 3, std::string("def\0", 4)},
      {"x", "defaultvalue", 0, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.key) + " size " + std::to_string(row.size));
    ExpectRead("s", row.key, row.fallback, row.size, file, row.ret, row.bytes);
  }
}

// A missing file yields the trimmed default ("dflt " gives "dflt", result 4). A missing folder
// sets ERROR_PATH_NOT_FOUND instead of ERROR_FILE_NOT_FOUND. With a null section and key, the
// empty list is returned, a single terminator with result 0, not the default. An empty name reads
// like a missing file.
TEST_F(ProfileTest, ReadOfMissingFileGivesDefaultAndError) {
  ExpectRead("s", "k", "dflt ", 16, Win("none.ini"), 4, std::string("dflt\0", 5),
             ERROR_FILE_NOT_FOUND);
  ExpectRead("s", "k", "dflt", 16, Win("nofolder\\none.ini"), 4, std::string("dflt\0", 5),
             ERROR_PATH_NOT_FOUND);
  ExpectRead(nullptr, nullptr, "dflt", 16, Win("none.ini"), 0, std::string("\0", 1),
             ERROR_FILE_NOT_FOUND);
  ExpectRead("s", "k", "dflt", 16, "", 4, std::string("dflt\0", 5), ERROR_FILE_NOT_FOUND);
  SetLastError(kSentinelError);
  EXPECT_EQ(GetPrivateProfileIntA("s", "k", 17, Win("none.ini").c_str()), 17u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Reading must never create the file.
  EXPECT_FALSE(PathExists(Os("none.ini")));
}

// Lists section and key names: it holds a line above any header, a comment, a line without '=', a
// key with an empty name, a duplicate key spelled A, an empty header "[]" and a second [one].
const char kListFile[] =
    "top=0\r\n"
    "[one]\r\n"
    "a=1\r\n"
    ";c=2\r\n"
    "bare\r\n"
    "bb=2\r\n"
    "A=dup\r\n"
    "=nameless\r\n"
    "[two]\r\n"
    "[one]\r\n"
    "later=3\r\n"
    "[]\r\n"
    "[empty]\r\n"
    ";only a comment\r\n";

// A null key lists key names and a null section lists section names, each name followed by a
// terminator with one more at the end. When the list is cut, the last two bytes are terminators
// and the result is size-2. For example, at size 14 the list is one\0two\0one\0 plus \0\0 and the
// result is 12, and at size 3 it is o\0\0 with result 1. "[]" is not listed.
TEST_F(ProfileTest, ListTest) {
  WriteFileBytes(Os("list.ini"), kListFile);
  const std::string file = Win("list.ini");
  using std::string_literals::operator""s;
  struct Row {
    LPCSTR section;
    DWORD size;
    DWORD ret;
    std::string bytes;
  };
  const Row rows[] = {
      // Section names as the file holds them, the repeated [one] too:
      // "one\0two\0one\0empty\0" is 18 characters.
      {nullptr, 64, 18, "one\0two\0one\0empty\0\0"s},
      {nullptr, 20, 18, "one\0two\0one\0empty\0\0"s},
      {nullptr, 19, 17, "one\0two\0one\0empty\0\0"s},  // an exact fit counts as cut
      {nullptr, 14, 12, "one\0two\0one\0\0\0"s},
      {nullptr, 10, 8, "one\0two\0\0\0"s},
      {nullptr, 6, 4, "one\0\0\0"s},
      {nullptr, 5, 3, "one\0\0"s},
      {nullptr, 3, 1, "o\0\0"s},
      {nullptr, 2, 0, "\0\0"s},
      {nullptr, 1, 0, "\0"s},
      {nullptr, 0, 0, ""s},
      // Key names of the first [one], the repeated A too: comments, lines without
      // '=' and empty names are not listed.
      {"one", 64, 7, "a\0bb\0A\0\0"s},
      {" ONE ", 9, 7, "a\0bb\0A\0\0"s},
      {"one", 8, 6, "a\0bb\0A\0\0"s},
      {"one", 6, 4, "a\0bb\0\0"s},
      {"one", 4, 2, "a\0\0\0"s},
      // No listable keys, or no section: the default.
      {"two", 64, 4, "dflt\0"s},
      {"empty", 64, 4, "dflt\0"s},
      {"none", 64, 4, "dflt\0"s},
      {"none", 3, 2, "df\0"s},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.section ? row.section : "(null)") + " size " +
                 std::to_string(row.size));
    // Every row goes through GetPrivateProfileStringA with a null key, which lists the section's
    // keys, or the section names when the section is null too.
    ExpectRead(row.section, nullptr, "dflt", row.size, file, row.ret, row.bytes);
    // Rows with a null section must give the same bytes and result through
    // GetPrivateProfileSectionNamesA, which must also leave the last error alone.
    if (row.section != nullptr) continue;
    std::vector<char> buffer(row.size + 8, kFill);
    SetLastError(kSentinelError);
    EXPECT_EQ(GetPrivateProfileSectionNamesA(buffer.data(), row.size, file.c_str()),
              row.ret);
    EXPECT_EQ(GetLastError(), kSentinelError);
    EXPECT_EQ(std::string(buffer.data(), row.bytes.size()), row.bytes);
    // Checks the first byte past the expected ones; for size 0 that is buffer[0], which must stay
    // unwritten.
    EXPECT_EQ(buffer[row.bytes.size()], kFill);
  }
}

// Reads a leading decimal number, or hex after a lowercase "0x", after an optional sign, and
// returns it as UINT. "-5" wraps to 4294967291, and "4294967297" wraps to 1. "0X1F" stops at the X
// after its "0", giving 0. Quotes and blanks inside them are skipped, so ' 13 ' gives 13. An empty
// value, quoted or not, gives the default, but a lone "-" gives 0.
TEST_F(ProfileTest, IntTest) {
  WriteFileBytes(Os("int.ini"),
                 "[n]\r\n"
                 "plain=42\r\n"
                 "trail=12abc\r\n"
                 "word=abc\r\n"
                 "neg=-5\r\n"
                 "plus=+7\r\n"
                 "hex=0x1F\r\n"
                 "hexlow=0xff\r\n"
                 "hexstop=0xfFz\r\n"
                 "upperx=0X1F\r\n"
                 "bare0x=0x\r\n"
                 "neghex=-0x10\r\n"
                 "quoted='42'\r\n"
                 "quotedsp=' 13 '\r\n"
                 "wrap=4294967297\r\n"
                 "big=4294967295\r\n"
                 "empty=\r\n"
                 "emptyq=''\r\n"
                 "sign=-\r\n"
                 "spaced=  99  \r\n");
  const std::string file = Win("int.ini");
  struct Row {
    LPCSTR key;
    UINT expected;
  };
  const Row rows[] = {
      {"plain", 42},
      {"trail", 12},
      {"word", 0},
      {"neg", 4294967291u},
      {"plus", 7},
      {"hex", 31},
      {"hexlow", 255},
      {"hexstop", 255},
      {"upperx", 0},
      {"bare0x", 0},
      {"neghex", 0xFFFFFFF0u},
      {"quoted", 42},
      {"quotedsp", 13},
      {"wrap", 1},
      {"big", 4294967295u},
      {"empty", 77},
      {"emptyq", 77},
      {"sign", 0},
      {"spaced", 99},
      {"missing", 77},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    SetLastError(kSentinelError);
    EXPECT_EQ(GetPrivateProfileIntA("N", row.key, 77, file.c_str()), row.expected);
    EXPECT_EQ(GetLastError(), kSentinelError);
  }
  EXPECT_EQ(GetPrivateProfileIntA("nosection", "plain", -1, file.c_str()), 4294967295u);
}

// Writes: the file before (nullopt: no file), one call, the file after.
struct WriteRow {
  const char* name;
  // nullopt here means no file exists before the call.
  std::optional<std::string> before;
  LPCSTR section;
  LPCSTR key;
  LPCSTR value;
  // nullopt here means the call must leave no file behind.
  std::optional<std::string> after;
};

// A new key goes after the section's last non-blank line, comments included, and before trailing
// blank lines. A new section is appended at the end, and a missing final line end is added first.
// An existing key is rewritten in place as Name=value with the file's spelling and no spaces,
// using the file's own line-end style. An equal stored value leaves the file unchanged, but a
// quoted value counts as different. A null value removes the first matching key, and a null key
// removes the first matching section up to the next header.
TEST_F(ProfileTest, WriteTest) {
  const WriteRow rows[] = {
      {"new file", std::nullopt, "S", "k", "v", "[S]\r\nk=v\r\n"},
      {"new key before blank line", "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", "a", "z", "3",
       "[a]\r\nx=1\r\nz=3\r\n\r\n[b]\r\ny=2\r\n"},
      {"new key after comment", "[a]\r\nx=1\r\n; note\r\n[b]\r\n", "A", "z", "3",
       "[a]\r\nx=1\r\n; note\r\nz=3\r\n[b]\r\n"},
      {"new key in header-only section", "[a]\r\n[b]\r\n", "a", "k", "v",
       "[a]\r\nk=v\r\n[b]\r\n"},
      {"new section at end", "[a]\r\nx=1\r\n", "b", "k", "v",
       "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"new section after blank tail", "[a]\r\nx=1\r\n\r\n", "b", "k", "v",
       "[a]\r\nx=1\r\n\r\n[b]\r\nk=v\r\n"},
      {"new key, no final line end", "[a]\r\nx=1", "a", "y", "2",
       "[a]\r\nx=1\r\ny=2\r\n"},
      {"new section, no final line end", "[a]\r\nx=1", "b", "k", "v",
       "[a]\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"header without line end", "[a]", "a", "k", "v", "[a]\r\nk=v\r\n"},
      {"existing key keeps place and spelling", "[a]\r\n  KeY = old  \r\nz=1\r\n", "A",
       "key", "new", "[a]\r\nKeY=new\r\nz=1\r\n"},
      {"rewritten last line keeps no line end", "[a]\r\nx=1\n[b]\ry=2", "b", "y", "3",
       "[a]\r\nx=1\n[b]\ry=3"},
      {"same value", "[a]\r\n x = 1 \r\n", "a", "x", "1", "[a]\r\n x = 1 \r\n"},
      {"quotes are part of the stored value", "[a]\r\nx='1'\r\n", "a", "x", "1",
       "[a]\r\nx=1\r\n"},
      {"empty value", "[a]\r\nx=1\r\n", "a", "x", "", "[a]\r\nx=\r\n"},
      {"value written as given", "[a]\r\n", "a", "k", " sp ", "[a]\r\nk= sp \r\n"},
      {"names trimmed", "[a]\r\n", " a ", " y ", "v", "[a]\r\ny=v\r\n"},
      {"remove key", "[a]\r\nx=1\r\ny=2\r\n", "a", "X", nullptr, "[a]\r\ny=2\r\n"},
      {"remove last key keeps header", "[a]\r\nx=1\r\n[b]\r\n", "a", "x", nullptr,
       "[a]\r\n[b]\r\n"},
      {"remove missing key", "[a]\r\nx=1\r\n", "a", "y", nullptr, "[a]\r\nx=1\r\n"},
      {"remove key of missing file", std::nullopt, "a", "y", nullptr, std::nullopt},
      {"remove section with comments and blank lines",
       "[a]\r\nx=1\r\n[b]\r\n; about b\r\ny=2\r\n\r\n[c]\r\nz=3\r\n", "B", nullptr,
       nullptr, "[a]\r\nx=1\r\n[c]\r\nz=3\r\n"},
      {"remove last section", "[a]\r\nx=1\r\n[b]\r\ny=2", "b", nullptr, nullptr,
       "[a]\r\nx=1\r\n"},
      {"remove missing section", "[a]\r\n", "b", nullptr, "ignored", "[a]\r\n"},
      {"first duplicate key written", "[a]\r\nx=1\r\nX=2\r\n[A]\r\nx=3\r\n", "a", "x",
       "9", "[a]\r\nx=9\r\nX=2\r\n[A]\r\nx=3\r\n"},
      {"first duplicate key removed", "[a]\r\nx=1\r\nX=2\r\n", "a", "x", nullptr,
       "[a]\r\nX=2\r\n"},
      {"first duplicate section removed", "[a]\r\nx=1\r\n[A]\r\nx=3\r\n", "a", nullptr,
       nullptr, "[A]\r\nx=3\r\n"},
      {"open bracket is no header", "[a]\r\n[b\r\nx=1\r\n", "b", "k", "v",
       "[a]\r\n[b\r\nx=1\r\n[b]\r\nk=v\r\n"},
      {"open bracket line stays in its section", "[a]\r\n[b\r\nx=1\r\n", "a", "y", "2",
       "[a]\r\n[b\r\nx=1\r\ny=2\r\n"},
      {"keys above first header untouched", "top=1\r\n[a]\r\n", "a", "top", "2",
       "top=1\r\n[a]\r\ntop=2\r\n"},
      {"LF file keeps LF", "[a]\n  x = 1 \n\n[b]\ny=2\n", "b", "z", "3",
       "[a]\n  x = 1 \n\n[b]\ny=2\nz=3\n"},
      {"CR file keeps CR", "[a]\rx=1\r", "c", "k", "v", "[a]\rx=1\r[c]\rk=v\r"},
      {"byte-order mark kept", "\xEF\xBB\xBF[a]\r\nx=1\r\n", "a", "y", "2",
       "\xEF\xBB\xBF[a]\r\nx=1\r\ny=2\r\n"},
      {"empty file", "", "a", "k", "v", "[a]\r\nk=v\r\n"},
  };
  for (const WriteRow& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string os_path = Os("write.ini");
    // Clears the previous row's file so that each row starts from its own `before`; the result is
    // ignored because often there is no file.
    unlink(os_path.c_str());
    if (row.before) WriteFileBytes(os_path, *row.before);
    SetLastError(kSentinelError);
    EXPECT_TRUE(WritePrivateProfileStringA(row.section, row.key, row.value,
                                           Win("write.ini").c_str()));
    // Success must leave the last error untouched.
    EXPECT_EQ(GetLastError(), kSentinelError);
    EXPECT_EQ(PathExists(os_path), row.after.has_value());
    if (row.after) {
      EXPECT_EQ(ReadFileBytes(os_path), *row.after);
    }
  }
}

// Every failing call must return FALSE with its error and leave f.ini byte for byte as it was. Any
// line break, or a key holding '=', starting with ';' or shaped like a header, is refused because
// it would change the file's structure when read back. A null section is refused too, even with a
// null key.
TEST_F(ProfileTest, WriteFailures) {
  const std::string before = "[a]\r\nx=1\r\n";
  WriteFileBytes(Os("f.ini"), before);
  const std::string file = Win("f.ini");
  struct Row {
    const char* name;
    LPCSTR section;
    LPCSTR key;
    LPCSTR value;
    std::string file;
    DWORD error;
  };
  const Row rows[] = {
      {"missing folder", "a", "k", "v", Win("nofolder\\f.ini"), ERROR_PATH_NOT_FOUND},
      {"null section", nullptr, "k", "v", file, ERROR_FILE_NOT_FOUND},
      {"null section, null key", nullptr, nullptr, nullptr, file, ERROR_FILE_NOT_FOUND},
      {"empty file name", "a", "k", "v", "", ERROR_ACCESS_DENIED},
      {"line break in value", "a", "k", "v\r\n[evil]", file, ERROR_INVALID_PARAMETER},
      {"line break in section", "a]\n[b", "k", "v", file, ERROR_INVALID_PARAMETER},
      {"line break in key", "a", "k\nj", "v", file, ERROR_INVALID_PARAMETER},
      {"equals sign in key", "a", "k=j", "v", file, ERROR_INVALID_PARAMETER},
      {"key that reads as a comment", "a", ";k", "v", file, ERROR_INVALID_PARAMETER},
      {"key that reads as a header", "a", "[k]", "v", file, ERROR_INVALID_PARAMETER},
      {"folder as file", "a", "k", "v", root().WinPath("windows"), ERROR_ACCESS_DENIED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    SetLastError(kSentinelError);
    EXPECT_FALSE(
        WritePrivateProfileStringA(row.section, row.key, row.value, row.file.c_str()));
    EXPECT_EQ(GetLastError(), row.error);
    EXPECT_EQ(ReadFileBytes(Os("f.ini")), before);
  }
  // A failed write into a missing folder must not create that folder.
  EXPECT_FALSE(PathExists(Os("nofolder")));
}

// Writing an equal value, removing a missing key and removing a missing section must all leave the
// same inode and times. Since a real write replaces the file, a new inode would show any rewrite.
TEST_F(ProfileTest, WritingTheSameValueLeavesTheFileAlone) {
  WriteFileBytes(Os("same.ini"), "[a]\r\nx=1\r\n");
  struct stat before, after;
  ASSERT_EQ(stat(Os("same.ini").c_str(), &before), 0);
  // Lets time pass so that a rewrite would be more likely to show in the times as well.
  usleep(20000);
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "X", "1", Win("same.ini").c_str()));
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "y", nullptr, Win("same.ini").c_str()));
  ASSERT_WIN_OK(
      WritePrivateProfileStringA("b", nullptr, nullptr, Win("same.ini").c_str()));
  ASSERT_EQ(stat(Os("same.ini").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// A changed file is replaced, so it gets a new inode, yet its permission bits carry over.
TEST_F(ProfileTest, WriteReplacesTheFileAndKeepsItsMode) {
  const std::string os_path = Os("mode.ini");
  WriteFileBytes(os_path, "[a]\r\nx=1\r\n");
  ASSERT_EQ(chmod(os_path.c_str(), 0640), 0);
  struct stat before, after;
  ASSERT_EQ(stat(os_path.c_str(), &before), 0);
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "x", "2", Win("mode.ini").c_str()));
  ASSERT_EQ(stat(os_path.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  // A new file gets 0666 less the umask.
  mode_t old_mask = umask(027);
  BOOL created = WritePrivateProfileStringA("a", "x", "1", Win("fresh.ini").c_str());
  umask(old_mask);
  ASSERT_TRUE(created);
  ASSERT_EQ(stat(Os("fresh.ini").c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0640u);

  // Neither the lock file nor the temporary file stays behind.
  EXPECT_FALSE(PathExists(os_path + ".lock"));
  EXPECT_FALSE(PathExists(os_path + ".partial"));
  EXPECT_FALSE(PathExists(Os("fresh.ini.lock")));
}

// The file is replaced through its folder, which must not stand in for the file's
// own permission nor hand the file to the writer.
TEST_F(ProfileTest, WriteHonoursTheFilePermissionAndKeepsOwnerAndGroup) {
  // Write permission is judged from the file's own mode bits, so a writable folder alone is not
  // enough.
  const std::string before = "[a]\r\nx=1\r\n";
  // The platform's read-only attribute stops every writer, the superuser too.
  WriteFileBytes(Os("ro.ini"), before);
  ASSERT_EQ(chmod(Os("ro.ini").c_str(), 0444), 0);
  // Both a changing value and the stored one are refused with ERROR_ACCESS_DENIED, and no
  // temporary file remains.
  for (LPCSTR value : {"2", "1"}) {
    SCOPED_TRACE(value);
    SetLastError(kSentinelError);
    EXPECT_FALSE(WritePrivateProfileStringA("a", "x", value, Win("ro.ini").c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(ReadFileBytes(Os("ro.ini")), before);
  EXPECT_FALSE(PathExists(Os("ro.ini.partial")));

  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files away";
  // User and group ids other than 0, used as another owner.
  constexpr unsigned kNobody = 65534, kOtherGroup = 65533;
  WriteFileBytes(Os("owned.ini"), before);
  ASSERT_EQ(chown(Os("owned.ini").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(chmod(Os("owned.ini").c_str(), 0640), 0);
  // Written by the superuser, the replacement keeps the owner, group and mode of the file it
  // replaces.
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "x", "2", Win("owned.ini").c_str()));
  struct stat st;
  ASSERT_EQ(stat(Os("owned.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);

  // An ordinary user in a folder he may write.
  ASSERT_EQ(chmod(root().os_path().c_str(), 0711), 0);
  ASSERT_EQ(mkdir(Os("open").c_str(), 0777), 0);
  ASSERT_EQ(chmod(Os("open").c_str(), 0777), 0);
  // Runs one write as user kNobody with primary group kOtherGroup plus `groups`, and returns 0 on
  // success or the last error.
  auto write_as_user = [this](const std::vector<unsigned>& groups) {
    return kova::test::RunAsUser(kNobody, kOtherGroup, groups, [this] {
      BOOL ok = WritePrivateProfileStringA("a", "x", "9", Win("open/f.ini").c_str());
      return ok ? 0 : static_cast<int>(GetLastError());
    });
  };
  // Someone else's file that he may not write is refused and stays as it was.
  WriteFileBytes(Os("open/f.ini"), before);
  ASSERT_EQ(chmod(Os("open/f.ini").c_str(), 0644), 0);
  // With no matching group the 0644 file is not writable. It must not be replaced through the
  // writable folder, so it keeps its bytes and owner 0.
  EXPECT_EQ(write_as_user({}), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFileBytes(Os("open/f.ini")), before);
  ASSERT_EQ(stat(Os("open/f.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);

  // One he may write through its group: it keeps its mode and group, and becomes
  // his own only because he cannot give it back.
  // The lock file a killed writer of the superuser's left does not stop him.
  ASSERT_EQ(chown(Os("open/f.ini").c_str(), 0, kNobody), 0);
  ASSERT_EQ(chmod(Os("open/f.ini").c_str(), 0664), 0);
  // The stale lock is owned by the superuser and not writable by the user, yet it must not block
  // him, and it is gone afterwards; the 0777 folder lets him remove entries.
  WriteFileBytes(Os("open/f.ini.lock"), "");
  ASSERT_EQ(chmod(Os("open/f.ini.lock").c_str(), 0644), 0);
  EXPECT_EQ(write_as_user({kNobody}), 0);
  EXPECT_FALSE(PathExists(Os("open/f.ini.lock")));
  EXPECT_EQ(ReadFileBytes(Os("open/f.ini")), "[a]\r\nx=9\r\n");
  ASSERT_EQ(stat(Os("open/f.ini").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}

// Writing through a symbolic link changes the target's content and leaves the link a link.
TEST_F(ProfileTest, WriteThroughSymbolicLinkKeepsTheLink) {
  WriteFileBytes(Os("target.ini"), "[a]\r\nx=1\r\n");
  ASSERT_EQ(symlink(Os("target.ini").c_str(), Os("link.ini").c_str()), 0);
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "x", "2", Win("link.ini").c_str()));
  struct stat st;
  ASSERT_EQ(lstat(Os("link.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFileBytes(Os("target.ini")), "[a]\r\nx=2\r\n");
}

// A bare name lies in the fixture's Windows directory for writing and reading alike, and a null
// name means win.ini there for both the string write and the int read.
TEST_F(ProfileTest, FileNameWithoutFolderLiesInWindowsDirectory) {
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "k", "v", "plain.ini"));
  EXPECT_EQ(ReadFileBytes(windows_dir() + "/plain.ini"), "[a]\r\nk=v\r\n");
  ExpectRead("a", "k", "d", 8, "plain.ini", 1, std::string("v\0", 2));

  // A null name is win.ini there.
  ASSERT_WIN_OK(WritePrivateProfileStringA("w", "k", "1", nullptr));
  EXPECT_EQ(ReadFileBytes(windows_dir() + "/win.ini"), "[w]\r\nk=1\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("w", "k", 0, nullptr), 1u);
}

// A relative name with a folder part resolves against the current folder, with either separator.
TEST_F(ProfileTest, RelativeNameWithFolderIsBelowTheCurrentFolder) {
  ASSERT_EQ(mkdir(Os("cwd").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(Os("cwd/sub").c_str(), 0700), 0);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(Os("cwd").c_str()), 0);
  BOOL written = WritePrivateProfileStringA("a", "k", "v", "sub\\rel.ini");
  char value[8] = {};
  DWORD ret = GetPrivateProfileStringA("a", "k", "", value, sizeof value, "sub/rel.ini");
  // The old folder is restored before any check, so a failing expectation cannot leave later tests
  // in the wrong folder.
  ASSERT_EQ(chdir(old), 0);
  EXPECT_TRUE(written);
  EXPECT_EQ(ret, 1u);
  EXPECT_STREQ(value, "v");
  EXPECT_EQ(ReadFileBytes(Os("cwd/sub/rel.ini")), "[a]\r\nk=v\r\n");
}

// A file that was changed at least `age` ago, so that the cache may trust it.
void WaitUntilSettled(const std::string& os_path) {
  for (int i = 0; i < 300; ++i) {
    struct stat st;
    if (stat(os_path.c_str(), &st) != 0) return;
    timespec now;
    // The coarse real-time clock, converted to nanoseconds like the file times.
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    kova::platform::profile::FileStamp stamp{
        0, 0, 0, st.st_mtim.tv_sec * 1000000000ll + st.st_mtim.tv_nsec,
        st.st_ctim.tv_sec * 1000000000ll + st.st_ctim.tv_nsec};
    if (kova::platform::profile::IsSettledStamp(stamp,
                                                now.tv_sec * 1000000000ll + now.tv_nsec))
      return;
    usleep(5000);
  }
}

std::string ReadValue(const std::string& file, LPCSTR section, LPCSTR key) {
  char value[128];
  GetPrivateProfileStringA(section, key, "<none>", value, sizeof value, file.c_str());
  return value;
}

// The file is settled first, because an unsettled stamp makes each read check the file again. Ten
// string reads and one int read count as 11 hits with no new parse.
TEST_F(ProfileTest, UnchangedFileIsNotParsedAgain) {
  using kova::platform::profile::GetProfileCacheStats;
  WriteFileBytes(Os("c.ini"), "[a]\r\nk=1\r\n");
  WaitUntilSettled(Os("c.ini"));
  EXPECT_EQ(ReadValue(Win("c.ini"), "a", "k"), "1");
  const auto first = GetProfileCacheStats();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(ReadValue(Win("c.ini"), "a", "k"), "1");
  EXPECT_EQ(GetPrivateProfileIntA("a", "k", 0, Win("c.ini").c_str()), 1u);
  const auto later = GetProfileCacheStats();
  EXPECT_EQ(later.parses, first.parses);
  EXPECT_EQ(later.hits, first.hits + 11);

  // A write through the functions hands its parse to the cache.
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "k", "2", Win("c.ini").c_str()));
  EXPECT_EQ(ReadValue(Win("c.ini"), "a", "k"), "2");
  EXPECT_EQ(GetProfileCacheStats().parses, first.parses);
}

TEST_F(ProfileTest, ChangedFileIsAlwaysReadAgain) {
  const std::string os_path = Os("chg.ini");
  const std::string file = Win("chg.ini");
  WriteFileBytes(os_path, "[a]\r\nk=0\r\n");
  WaitUntilSettled(os_path);
  EXPECT_EQ(ReadValue(file, "a", "k"), "0");

  // A different size, in place.
  WriteFileBytes(os_path, "[a]\r\nk=10\r\n");
  EXPECT_EQ(ReadValue(file, "a", "k"), "10");

  // The same size, many times within one tick of the clock that stamps files.
  for (int i = 0; i < 200; ++i) {
    std::string expected = std::to_string(10 + i % 90);
    WriteFileBytes(os_path, "[a]\r\nk=" + expected + "\r\n");
    ASSERT_EQ(ReadValue(file, "a", "k"), expected) << "round " << i;
  }

  // The same size with the old modification time put back, after it settled.
  struct stat st;
  ASSERT_EQ(stat(os_path.c_str(), &st), 0);
  WaitUntilSettled(os_path);
  EXPECT_EQ(ReadValue(file, "a", "k"), "29");
  WriteFileBytes(os_path, "[a]\r\nk=55\r\n");
  // utimensat takes the access time, then the modification time. Putting the old mtime back still
  // updates ctime, so the stamp differs.
  timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, os_path.c_str(), times, 0), 0);
  WaitUntilSettled(os_path);
  EXPECT_EQ(ReadValue(file, "a", "k"), "55");

  // Replaced by another file, and removed.
  WriteFileBytes(Os("other.ini"), "[a]\r\nk=77\r\n");
  ASSERT_EQ(rename(Os("other.ini").c_str(), os_path.c_str()), 0);
  EXPECT_EQ(ReadValue(file, "a", "k"), "77");
  ASSERT_EQ(unlink(os_path.c_str()), 0);
  EXPECT_EQ(ReadValue(file, "a", "k"), "<none>");
}

// A separate program writes each value, and each must be seen by the very next read.
TEST_F(ProfileTest, ChangeByAnotherProcessIsSeen) {
  const std::string file = Win("proc.ini");
  WriteFileBytes(Os("proc.ini"), "[a]\r\nk=1\r\n");
  WaitUntilSettled(Os("proc.ini"));
  EXPECT_EQ(ReadValue(file, "a", "k"), "1");
  for (const char* value : {"2", "3", "4"}) {
    auto run =
        kova::test::RunProgram("profile_test_writer", {"set", file, "a", "k", value});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(ReadValue(file, "a", "k"), value);
  }
}

TEST_F(ProfileTest, ReadersInThreadsSeeWholeValues) {
  const std::string file = Win("threads.ini");
  ASSERT_WIN_OK(WritePrivateProfileStringA("a", "k", "v0", file.c_str()));
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done) {
        std::string value = ReadValue(file, "a", "k");
        if (value.size() < 2 || value[0] != 'v') ++bad;
      }
    });
  }
  for (int i = 1; i <= 100; ++i) {
    ASSERT_WIN_OK(WritePrivateProfileStringA("a", "k", ("v" + std::to_string(i)).c_str(),
                                             file.c_str()));
  }
  done = true;
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(ReadValue(file, "a", "k"), "v100");
}

// A fixed `now` makes the checks independent of the clock. A stamp one second old is settled. A
// stamp where either time equals `now`, or lies in the future, is not.
TEST(ProfileSettleTest, RecentOrFutureTimesAreUnsettled) {
  using kova::platform::profile::FileStamp;
  using kova::platform::profile::IsSettledStamp;
  const long long now = 1700000000ll * 1000000000ll + 123456789;
  auto stamp = [](long long mtime, long long ctime) {
    return FileStamp{1, 2, 3, mtime, ctime};
  };
  EXPECT_TRUE(IsSettledStamp(stamp(now - 1000000000, now - 1000000000), now));
  EXPECT_FALSE(IsSettledStamp(stamp(now, now - 1000000000), now));
  EXPECT_FALSE(IsSettledStamp(stamp(now - 1000000000, now), now));  // ctime counts too
  EXPECT_FALSE(IsSettledStamp(stamp(now + 5000000, now + 5000000), now));
  // Whole seconds: a file system with coarse times; two seconds must pass.
  const long long second = 1700000000ll * 1000000000ll;
  EXPECT_FALSE(IsSettledStamp(stamp(second, second), second + 1500000000));
  EXPECT_TRUE(IsSettledStamp(stamp(second, second), second + 2000000000));
}

}  // namespace
