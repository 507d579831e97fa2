// The Reg* calls against the platform's documented and observed behaviour.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"
#include "winerror.h"
#include "winreg.h"

namespace {

using kova::test::RegistryKeyExists;

// Buffers are filled with this before a call so the test can tell whether the call wrote to them.
// After ERROR_MORE_DATA the first byte, or the whole buffer, must still hold it.
constexpr char kSentinel = '#';

// Each handle that Create or Open returns goes into opened_, and the destructor closes them all. A
// test then needs to close only the handles it gets from the Reg* calls directly.
class RegistryTest : public kova::test::IsolatedTest {
 protected:
  // A key created (with its parents) for the test; closed with the fixture.
  HKEY Create(HKEY root, const char* path) {
    HKEY key = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value. On failure the null key is still recorded, and closing it later only yields
    // an ignored error status.
    EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS)
        << path;
    opened_.push_back(key);
    return key;
  }
  HKEY Open(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(root, path, 0, sam, &key), ERROR_SUCCESS) << path;
    opened_.push_back(key);
    return key;
  }
  // The size counts the terminating NUL, so "x" is stored as 2 bytes. An ASSERT inside a void
  // helper returns from the helper only, not from the test that called it.
  void SetText(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ) {
    ASSERT_EQ(
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)),
        ERROR_SUCCESS);
  }
  // REG_DWORD data is the 4 bytes of the local value.
  void SetDword(HKEY key, const char* name, DWORD value) {
    ASSERT_EQ(RegSetValueExA(key, name, 0, REG_DWORD,
                             reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
  }
  // The data of a value, or the status as text when the query fails.
  std::string Query(HKEY key, const char* name, DWORD* type = nullptr) {
    // The returned string keeps the stored NUL, which is why tests compare against
    // std::string("abc\0", 4). A failure gives its code as text, e.g. "error 2" for
    // ERROR_FILE_NOT_FOUND and "error 1018" for ERROR_KEY_DELETED.
    char buffer[1024];
    DWORD size = sizeof buffer;
    LSTATUS status = RegQueryValueExA(key, name, nullptr, type,
                                      reinterpret_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
    return std::string(buffer, size);
  }
  ~RegistryTest() override {
    for (HKEY key : opened_) RegCloseKey(key);
  }

 private:
  std::vector<HKEY> opened_;
};

// Each row gives a buffer size and the status and size expected back. "x" needs 2 bytes; t260
// needs 261 and fits exactly; t261 needs 262. "%HOME%\\sub" is 10 characters plus its NUL, so 11.
TEST_F(RegistryTest, QueryValueSizeRules) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Sizes");
  SetText(key, "x", "x");
  SetText(key, "t260", std::string(260, 'a'));
  SetText(key, "t261", std::string(261, 'b'));
  SetText(key, "exp", "%HOME%\\sub", REG_EXPAND_SZ);

  struct Row {
    const char* name;
    DWORD buffer_size;  // 0 with a null buffer asks for the size only
    bool null_buffer;
    LSTATUS status;
    DWORD size_after;
  };
  const Row rows[] = {
      {"x", 2, false, ERROR_SUCCESS, 2},
      {"x", 1, false, ERROR_MORE_DATA, 2},
      {"x", 0, true, ERROR_SUCCESS, 2},
      {"t260", 261, false, ERROR_SUCCESS, 261},
      {"t261", 261, false, ERROR_MORE_DATA, 262},
      {"missing", 50, false, ERROR_FILE_NOT_FOUND, 50},
      {"exp", 100, false, ERROR_SUCCESS, 11},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.name << " in " << row.buffer_size);
    // 300 bytes covers the largest reported need of 262, so a wrongly written buffer can never
    // overflow it and is caught by the sentinel check.
    std::vector<char> buffer(300, kSentinel);
    DWORD size = row.buffer_size;
    // An impossible type marks whether the call wrote one. Every row except the missing value must
    // report the type, including too-small buffers and size-only queries.
    DWORD type = 0xDEAD;
    EXPECT_EQ(
        RegQueryValueExA(
            key, row.name, nullptr, &type,
            row.null_buffer ? nullptr : reinterpret_cast<BYTE*>(buffer.data()), &size),
        row.status);
    EXPECT_EQ(size, row.size_after);
    if (row.status == ERROR_MORE_DATA) {
      // Too small: the buffer is untouched.
      EXPECT_EQ(std::string(buffer.data(), 300), std::string(300, kSentinel));
    }
    if (row.status == ERROR_SUCCESS && !row.null_buffer) {
      // A successful text query ends with its NUL, at the size reported back.
      EXPECT_EQ(buffer[size - 1], '\0');
    }
    if (row.status != ERROR_FILE_NOT_FOUND) {
      EXPECT_NE(type, 0xDEADu);
    }
  }
  DWORD type;
  // REG_EXPAND_SZ comes back as stored, with the variable left in.
  EXPECT_EQ(Query(key, "exp", &type), std::string("%HOME%\\sub\0", 11));  // not expanded
  EXPECT_EQ(type, static_cast<DWORD>(REG_EXPAND_SZ));
  // A size pointer is needed to hand data out.
  char out[8];
  // Asking for data without a size pointer is refused. With both the buffer and the size null,
  // only the type is asked for, and the call succeeds.
  EXPECT_EQ(
      RegQueryValueExA(key, "x", nullptr, nullptr, reinterpret_cast<BYTE*>(out), nullptr),
      ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
}

// Each row overwrites the same value "v". Text types get one NUL appended when missing and none
// when already present. "a\\0b" as REG_MULTI_SZ becomes 4 bytes, binary data is kept as given, and
// an empty REG_SZ stays 0 bytes.
TEST_F(RegistryTest, SetValueStoresTextWithItsNul) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Set");
  struct Row {
    DWORD type;
    std::string given;
    std::string stored;
  };
  const Row rows[] = {
      {REG_SZ, "abc", std::string("abc\0", 4)},
      {REG_SZ, std::string("abc\0", 4), std::string("abc\0", 4)},
      {REG_EXPAND_SZ, "%A%", std::string("%A%\0", 4)},
      {REG_MULTI_SZ, std::string("a\0b", 3), std::string("a\0b\0", 4)},
      {REG_BINARY, "abc", "abc"},  // not text: kept as given
      {REG_SZ, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.type << " " << row.given);
    ASSERT_EQ(RegSetValueExA(key, "v", 0, row.type,
                             reinterpret_cast<const BYTE*>(row.given.data()),
                             static_cast<DWORD>(row.given.size())),
              ERROR_SUCCESS);
    DWORD type = 0;
    EXPECT_EQ(Query(key, "v", &type), row.stored);
    EXPECT_EQ(type, row.type);
  }
  // A null data pointer with a nonzero size is refused with ERROR_NOACCESS. With size 0 it stores
  // an empty value.
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, nullptr, 1), ERROR_NOACCESS);
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, nullptr, 0), ERROR_SUCCESS);
  const BYTE text[] = "a";
  // A newline in a value name is refused. The boundary rows show 16383 characters is the longest
  // accepted name and 16384 fails.
  EXPECT_EQ(RegSetValueExA(key, "line\nbreak", 0, REG_SZ, text, 2),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, std::string(16384, 'n').c_str(), 0, REG_SZ, text, 2),
            ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, std::string(16383, 'n').c_str(), 0, REG_SZ, text, 2),
            ERROR_SUCCESS);
}

// Names compare without case, yet the first spelling is kept. Reopening with other case reports
// REG_OPENED_EXISTING_KEY, and writing "DISPLAYNAME" replaces the data of "DisplayName" without
// adding a second value.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheFirstSpelling) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\MixedCase");
  DWORD disposition = 0;
  HKEY again = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\kova\\mixedcase", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  RegCloseKey(again);
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER,
                                "software\\KOVA\\MIXEDCASE\\"));  // trailing '\'

  SetText(key, "DisplayName", "first");
  SetText(key, "DISPLAYNAME", "second");
  EXPECT_EQ(Query(key, "displayname"), std::string("second\0", 7));

  HKEY parent = Open(HKEY_CURRENT_USER, "Software\\Kova");
  char name[64];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(parent, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // Enumeration returns the spelling from creation, not the spelling of the later open.
  EXPECT_STREQ(name, "MixedCase");
  size = sizeof name;
  ASSERT_EQ(RegEnumValueA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "DisplayName");
  size = sizeof name;
  // Only one value exists, so the differently cased write did not add another.
  EXPECT_EQ(RegEnumValueA(key, 1, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

// A leading backslash or an empty component between two backslashes gives ERROR_BAD_PATHNAME. A
// single trailing backslash is accepted, and an empty path opens a new handle to the same key.
TEST_F(RegistryTest, OpenKeyPaths) {
  Create(HKEY_CURRENT_USER, "Software\\Kova\\A\\B");
  struct Row {
    const char* path;
    LSTATUS status;
  };
  const Row rows[] = {
      {"Software\\Kova\\A\\B", ERROR_SUCCESS},
      {"Software\\Kova\\A\\B\\", ERROR_SUCCESS},
      {"Software\\Kova\\A\\C", ERROR_FILE_NOT_FOUND},
      {"Nothing", ERROR_FILE_NOT_FOUND},
      {"\\Software", ERROR_BAD_PATHNAME},
      {"Software\\\\Kova", ERROR_BAD_PATHNAME},
      {"", ERROR_SUCCESS},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // A non-null value is put in first to show that a failed open resets the result to null.
    HKEY key = reinterpret_cast<HKEY>(0x1234);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, row.path, 0, KEY_READ, &key), row.status);
    if (row.status != ERROR_SUCCESS) {
      EXPECT_EQ(key, nullptr);
    }
    if (row.status == ERROR_SUCCESS) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
  }
  // The machine hive is a different one.
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Kova"));
  // The result pointer is checked before anything else.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "x", 0, KEY_READ, nullptr),
            ERROR_INVALID_PARAMETER);
}

// A closed handle is unknown afterwards: closing it again and using it both give
// ERROR_INVALID_HANDLE.
TEST_F(RegistryTest, Handles) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Handles");
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size),
            ERROR_INVALID_HANDLE);
  // The local variable's address was never handed out, so it is not in the handle table.
  // RegFlushKey only resolves its handle, so it reports the same error.
  HKEY bogus = reinterpret_cast<HKEY>(&size);  // an address is never a handle
  EXPECT_EQ(RegSetValueExA(bogus, "v", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegFlushKey(bogus), ERROR_INVALID_HANDLE);
  // Closing a predefined key succeeds but does not invalidate it.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(RegFlushKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  HKEY users;
  // HKEY_USERS has no hive and is not in the handle table, so it resolves like an unknown handle.
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, "x", 0, KEY_READ, &users), ERROR_INVALID_HANDLE);

  // The old calls hand back the same handle for an empty subkey.
  HKEY same = nullptr;
  HKEY open = Open(HKEY_CURRENT_USER, "Software\\Kova\\Handles");
  // The old calls return the caller's own handle for an empty or null subkey. It is not a new
  // handle, so `same` must not be closed separately here.
  ASSERT_EQ(RegOpenKeyA(open, "", &same), ERROR_SUCCESS);
  EXPECT_EQ(same, open);
  ASSERT_EQ(RegCreateKeyA(open, nullptr, &same), ERROR_SUCCESS);
  EXPECT_EQ(same, open);
  // A real subkey gets a new handle. It is not in opened_, so the test closes it itself.
  ASSERT_EQ(RegCreateKeyA(open, "Sub", &same), ERROR_SUCCESS);
  EXPECT_NE(same, open);
  EXPECT_EQ(RegCloseKey(same), ERROR_SUCCESS);
}

// Rights follow the handle, not the key. KEY_READ cannot set values or create subkeys;
// KEY_SET_VALUE can set values but can neither query nor enumerate.
TEST_F(RegistryTest, AccessRights) {
  Create(HKEY_CURRENT_USER, "Software\\Kova\\Rights");
  HKEY read = Open(HKEY_CURRENT_USER, "Software\\Kova\\Rights", KEY_READ);
  const BYTE data[] = "x";
  EXPECT_EQ(RegSetValueExA(read, "v", 0, REG_SZ, data, 2), ERROR_ACCESS_DENIED);
  HKEY sub;
  EXPECT_EQ(
      RegCreateKeyExA(read, "New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
      ERROR_ACCESS_DENIED);
  HKEY write = Open(HKEY_CURRENT_USER, "Software\\Kova\\Rights", KEY_SET_VALUE);
  EXPECT_EQ(RegSetValueExA(write, "v", 0, REG_SZ, data, 2), ERROR_SUCCESS);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(write, "v", nullptr, nullptr, nullptr, &size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExA(read, "v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  char name[8];
  DWORD name_size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(write, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr),
            ERROR_ACCESS_DENIED);
}

// The subkeys are created as zeta, Alpha, beta and come back ordered by upper-cased name: ALPHA,
// BETA, ZETA.
TEST_F(RegistryTest, Enumeration) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Enum");
  for (const char* name : {"zeta", "Alpha", "beta"}) Create(key, name);
  SetText(key, "LongValueName", "0123456789");
  SetDword(key, "n", 7);

  std::vector<std::string> names;
  char name[64];
  for (DWORD i = 0;; ++i) {
    DWORD size = sizeof name;
    LSTATUS status =
        RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    // On success the size is the name's length without its NUL.
    EXPECT_EQ(size, std::strlen(name));
    names.push_back(name);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "zeta"}));
  // RegEnumKeyA passes the address of its own copy of the size, so the caller's value never
  // changes.
  EXPECT_EQ(RegEnumKeyA(key, 0, name, sizeof name), ERROR_SUCCESS);
  EXPECT_STREQ(name, "Alpha");
  EXPECT_EQ(RegEnumKeyA(key, 3, name, sizeof name), ERROR_NO_MORE_ITEMS);

  // "Alpha" needs 6 characters with its NUL.
  std::memset(name, kSentinel, sizeof name);
  // "Alpha" needs 6 with its NUL. With 5 the call returns before copying, so the sentinel
  // survives; 6 fits exactly.
  DWORD size = 5;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_MORE_DATA);
  EXPECT_EQ(name[0], kSentinel);
  size = 6;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);

  // Values: the name too small, the data too small, then both fitting.
  char data[32];
  std::memset(name, kSentinel, sizeof name);
  std::memset(data, kSentinel, sizeof data);
  // Index 0 is LongValueName, which needs 14 with its NUL. With a 5-character name buffer nothing
  // is written and name_size stays 5, yet the data size (11, "0123456789" plus NUL) and the type
  // are still reported.
  DWORD name_size = 5, data_size = sizeof data, type = 0;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &data_size),
            ERROR_MORE_DATA);
  EXPECT_EQ(name[0], kSentinel);
  EXPECT_EQ(data[0], kSentinel);
  EXPECT_EQ(name_size, 5u);
  EXPECT_EQ(data_size, 11u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  name_size = sizeof name;
  // Now the name fits but 4 data bytes do not. The needed 11 is reported and the data buffer stays
  // untouched.
  data_size = 4;
  EXPECT_EQ(RegEnumValueA(key, 0, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &data_size),
            ERROR_MORE_DATA);
  EXPECT_EQ(data_size, 11u);
  EXPECT_EQ(data[0], kSentinel);
  name_size = sizeof name;
  data_size = sizeof data;
  // Index 1 is the DWORD "n": a name length of 1 and 4 data bytes.
  ASSERT_EQ(RegEnumValueA(key, 1, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &data_size),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "n");
  EXPECT_EQ(name_size, 1u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(data_size, 4u);
  name_size = sizeof name;
  EXPECT_EQ(RegEnumValueA(key, 2, name, &name_size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
}

// Name lengths exclude the NUL; data is in bytes. MuchLongerName gives 14 and LongestValueName
// gives 16. The longest data is "12345" plus NUL, so 6.
TEST_F(RegistryTest, QueryInfoKey) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Info");
  Create(key, "Short");
  Create(key, "MuchLongerName");
  SetText(key, "v", "12345");
  SetText(key, "LongestValueName", "x");
  // 99 is no correct answer for any field, so each check shows that the field was written.
  DWORD subkeys = 99, max_subkey = 99, values = 99, max_name = 99, max_data = 99;
  FILETIME time{};
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &max_subkey,
                             nullptr, &values, &max_name, &max_data, nullptr, &time),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(max_subkey, 14u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(max_name, 16u);
  EXPECT_EQ(max_data, 6u);
  // The write time is taken from the hive file's stamp. Any time after 1601 has a nonzero high
  // word.
  EXPECT_NE(time.dwHighDateTime, 0u);  // the hive file's time, after 1601
}

// A key without a default value still answers the old query with success, an empty string and size
// 1.
TEST_F(RegistryTest, OldDefaultValueCalls) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Old");
  char buffer[16];
  std::memset(buffer, kSentinel, sizeof buffer);
  LONG size = sizeof buffer;
  ASSERT_EQ(RegQueryValueA(key, nullptr, buffer, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1);
  EXPECT_EQ(buffer[0], '\0');

  // The path is created as needed, and its last key's default value gets "hello" (6 bytes with
  // NUL).
  ASSERT_EQ(RegSetValueA(key, "Child\\Grandchild", REG_SZ, "hello", 0), ERROR_SUCCESS);
  size = sizeof buffer;
  ASSERT_EQ(RegQueryValueA(key, "child\\grandchild", buffer, &size), ERROR_SUCCESS);
  EXPECT_STREQ(buffer, "hello");
  EXPECT_EQ(size, 6);
  size = 3;
  // A 3-byte buffer reports ERROR_MORE_DATA with the needed 6, as does the size-only query with a
  // null buffer.
  EXPECT_EQ(RegQueryValueA(key, "Child\\Grandchild", buffer, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6);
  size = 0;
  EXPECT_EQ(RegQueryValueA(key, "Child\\Grandchild", nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6);
  EXPECT_EQ(RegQueryValueA(key, "Missing", buffer, &size), ERROR_FILE_NOT_FOUND);
  // The old set call refuses any type other than REG_SZ.
  EXPECT_EQ(RegSetValueA(key, "x", REG_DWORD, "1", 0), ERROR_INVALID_PARAMETER);
  HKEY child = Open(key, "Child\\Grandchild");
  EXPECT_EQ(Query(child, ""), std::string("hello\0", 6));
}

// Leaf is a subkey of Del, so deleting Del is refused. DeleteKeyImpl rejects a null subkey before
// it opens anything.
TEST_F(RegistryTest, DeleteKey) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Del\\Leaf");
  HKEY parent = Open(HKEY_CURRENT_USER, "Software\\Kova\\Del");
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Kova\\Del"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(parent, "Missing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyA(parent, nullptr), ERROR_INVALID_PARAMETER);
  // The name matches without case.
  ASSERT_EQ(RegDeleteKeyA(parent, "LEAF"), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova\\Del\\Leaf"));

  // A handle to the deleted key stays a handle, but its key is gone.
  DWORD size = 0;
  const BYTE data[] = "x";
  char name[8];
  DWORD name_size = sizeof name;
  // The handle stays in the handle table, so calls through it get ERROR_KEY_DELETED rather than
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, nullptr, nullptr, &size),
            ERROR_KEY_DELETED);
  EXPECT_EQ(RegSetValueExA(key, "v", 0, REG_SZ, data, 2), ERROR_KEY_DELETED);
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  HKEY sub;
  // Creating below a deleted key fails and does not bring the key back.
  EXPECT_EQ(
      RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr),
      ERROR_KEY_DELETED);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova\\Del\\Leaf"));

  // An empty name deletes the handle's own key; a root is never deleted.
  EXPECT_EQ(RegDeleteKeyA(parent, ""), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova\\Del"));
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova"));
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

// With a subkey the whole branch goes, whatever lies below it, and a second call finds nothing.
TEST_F(RegistryTest, DeleteTree) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Tree");
  Create(key, "A\\B\\C");
  SetText(key, "v", "x");
  Create(HKEY_CURRENT_USER, "Software\\Kova\\Tree2\\X");
  ASSERT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kova\\Tree2"), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova\\Tree2"));
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Kova\\Tree2"),
            ERROR_FILE_NOT_FOUND);

  // Without a subkey the contents go and the key stays.
  ASSERT_EQ(RegDeleteTreeA(key, nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova\\Tree"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Kova\\Tree\\A"));
  EXPECT_EQ(Query(key, "v"), "error 2");
}

// A null or empty name both mean the default value. Once it is deleted through one of them, the
// other finds nothing. Names match without case.
TEST_F(RegistryTest, DeleteValue) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Values");
  SetText(key, nullptr, "default");
  SetText(key, "Named", "x");
  EXPECT_EQ(Query(key, ""), std::string("default\0", 8));
  ASSERT_EQ(RegDeleteValueA(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, nullptr), "error 2");
  EXPECT_EQ(RegDeleteValueA(key, ""), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegDeleteValueA(key, "NAMED"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueA(key, "Named"), ERROR_FILE_NOT_FOUND);
}

// Both hives hold .kova. The merged view shows the user's default over the machine's, plus the
// value only the machine has.
TEST_F(RegistryTest, ClassesRootMergesUserOverMachine) {
  HKEY user = Create(HKEY_CURRENT_USER, "Software\\Classes\\.kova");
  HKEY machine = Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\.kova");
  SetText(user, nullptr, "user's");
  SetText(machine, nullptr, "machine's");
  SetText(machine, "OnlyMachine", "m");
  Create(HKEY_CURRENT_USER, "Software\\Classes\\UserClass");
  Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\MachineClass");

  HKEY merged = Open(HKEY_CLASSES_ROOT, ".KOVA");
  EXPECT_EQ(Query(merged, nullptr), std::string("user's\0", 7));
  EXPECT_EQ(Query(merged, "OnlyMachine"), std::string("m\0", 2));
  DWORD values = 0, subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(merged, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // The default and OnlyMachine give 2, the default counted once.
  EXPECT_EQ(values, 2u);
  ASSERT_EQ(
      RegQueryInfoKeyA(HKEY_CLASSES_ROOT, nullptr, nullptr, nullptr, &subkeys, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
      ERROR_SUCCESS);
  // The count at the root also merges the two Classes keys, counting shared names once.
  EXPECT_EQ(subkeys, 3u);  // .kova once, UserClass, MachineClass

  // Values of a key that the user has go to the user; new keys go to the machine.
  SetText(merged, "Written", "w");
  EXPECT_EQ(Query(user, "Written"), std::string("w\0", 2));
  EXPECT_EQ(Query(machine, "Written"), "error 2");
  // A new key through HKEY_CLASSES_ROOT is always made in the machine hive, with its missing
  // parents. This holds even though UserClass exists only for the user.
  HKEY created = Create(HKEY_CLASSES_ROOT, "UserClass\\Fresh");
  EXPECT_TRUE(
      RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\UserClass\\Fresh"));
  EXPECT_FALSE(
      RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Classes\\UserClass\\Fresh"));
  SetText(created, "v", "x");
  EXPECT_EQ(Query(Open(HKEY_LOCAL_MACHINE, "Software\\Classes\\UserClass\\Fresh"), "v"),
            std::string("x\0", 2));

  // A deletion through the merged view leaves nothing visible.
  ASSERT_EQ(RegDeleteValueA(merged, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(Query(merged, nullptr), "error 2");
  // The tree goes from both hives.
  ASSERT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, ".kova"), ERROR_SUCCESS);
  EXPECT_FALSE(RegistryKeyExists(HKEY_CURRENT_USER, "Software\\Classes\\.kova"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, "Software\\Classes\\.kova"));
  // The merged handle's key no longer exists anywhere.
  EXPECT_EQ(Query(merged, "OnlyMachine"), "error 1018");
}

// Two threads each write 50 distinct names, a0..a49 and b0..b49. A count of 100 shows that no
// concurrent write replaced another's change. The statuses of the individual writes are ignored;
// only the final count is checked.
TEST_F(RegistryTest, ThreadsDoNotLoseValues) {
  HKEY key = Create(HKEY_CURRENT_USER, "Software\\Kova\\Threads");
  auto writer = [key](char prefix) {
    for (DWORD i = 0; i < 50; ++i) {
      std::string name = prefix + std::to_string(i);
      RegSetValueExA(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i),
                     4);
    }
  };
  std::thread a(writer, 'a'), b(writer, 'b');
  a.join();
  b.join();
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(values, 100u);
}

}  // namespace
