// KovaRegGetHiveVersion, what a cache of hive content is checked against, and
// the open keys that keep their place in a hive.
#include <string>

#include "tests/test_util.h"
#include "winerror.h"
#include "winreg.h"

namespace {

// Fixture over IsolatedTest whose helpers read a hive's version and write the REG_DWORD value 1
// under HKEY_CURRENT_USER\Software\V.
class RegistryVersionTest : public kova::test::IsolatedTest {
 protected:
  // A failed call is recorded and yields 0, so the comparisons that follow still run.
  ULONGLONG Version(HKEY hive) {
    ULONGLONG version = 0;
    EXPECT_EQ(KovaRegGetHiveVersion(hive, &version), ERROR_SUCCESS);
    return version;
  }
  // Creates the key when missing; writing a name again stores identical data, which lets the test
  // check that an unchanged write leaves the version alone.
  void Set(const char* name) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\V", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD one = 1;
    EXPECT_EQ(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one),
                             sizeof one),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
};

// Versions differ between hives, stay put across reads and identical rewrites, and move on writes
// by this or another process and on a switch to another hive file.
TEST_F(RegistryVersionTest, HiveVersionChangesWithTheFile) {
  Set("a");
  const ULONGLONG user = Version(HKEY_CURRENT_USER);
  const ULONGLONG machine = Version(HKEY_LOCAL_MACHINE);
  EXPECT_NE(user, machine);
  EXPECT_EQ(Version(HKEY_CURRENT_USER), user) << "nothing changed";
  Set("a");
  EXPECT_EQ(Version(HKEY_CURRENT_USER), user) << "the same value again changes nothing";

  Set("b");
  const ULONGLONG written = Version(HKEY_CURRENT_USER);
  EXPECT_NE(written, user) << "a write of this process";
  EXPECT_EQ(Version(HKEY_LOCAL_MACHINE), machine) << "the other hive is untouched";

  // A separate process writes to the same hive file; the next test shows it leaves a value named
  // c0.
  const kova::test::RunResult other =
      kova::test::RunProgram("registry_test_writer", {"Software\\V", "c", "1"});
  ASSERT_EQ(other.exit_code, 0) << other.err;
  const ULONGLONG changed = Version(HKEY_CURRENT_USER);
  EXPECT_NE(changed, written) << "a write of another process";
  EXPECT_NE(changed, user);

  kova::test::TempDir elsewhere;
  {
    // Scoped so the directory variable is restored when the block ends; the version read inside it
    // comes from a different hive file.
    kova::test::ScopedEnv env("KOVA_REGISTRY_DIR", elsewhere.os_path());
    EXPECT_NE(Version(HKEY_CURRENT_USER), changed) << "another file";
  }
  // Back on the first file the version still differs, so a cache checked against a version cannot
  // take old content for current.
  EXPECT_NE(Version(HKEY_CURRENT_USER), changed) << "versions never come back";

  ULONGLONG version = 0;
  EXPECT_EQ(KovaRegGetHiveVersion(HKEY_CLASSES_ROOT, &version), ERROR_INVALID_HANDLE);
  EXPECT_EQ(KovaRegGetHiveVersion(HKEY_CURRENT_USER, nullptr), ERROR_INVALID_PARAMETER);
}

// An open key keeps reading the content the process holds; the next open of a
// root key looks at the file and brings every key up to date, deletions included.
TEST_F(RegistryVersionTest, AnOpenKeyReadsWhatTheProcessHoldsUntilARootIsOpened) {
  Set("a");
  HKEY key = nullptr, below = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  auto has = [](HKEY k, const char* name) {
    return RegQueryValueExA(k, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  };
  const kova::test::RunResult other =
      kova::test::RunProgram("registry_test_writer", {"Software\\V", "c", "1"});
  ASSERT_EQ(other.exit_code, 0) << other.err;
  // Opening relative to a key that is already open does not reread the file, so c0 is not visible
  // yet.
  ASSERT_EQ(RegOpenKeyExA(key, "V", 0, KEY_READ, &below), ERROR_SUCCESS);
  EXPECT_TRUE(has(below, "a"));
  EXPECT_FALSE(has(below, "c0")) << "no look at the file below an open key";
  RegCloseKey(below);

  // Opening from a root key rereads the file, after which relative opens from the older key see c0
  // as well.
  HKEY fresh = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\V", 0, KEY_READ, &fresh),
            ERROR_SUCCESS);
  EXPECT_TRUE(has(fresh, "c0"));
  ASSERT_EQ(RegOpenKeyExA(key, "V", 0, KEY_READ, &below), ERROR_SUCCESS);
  EXPECT_TRUE(has(below, "c0")) << "the hive was read anew";

  // Deleting the key makes the still-open handle report ERROR_KEY_DELETED, and Software then lists
  // no subkeys.
  ASSERT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\V"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(fresh, "a", nullptr, nullptr, nullptr, nullptr),
            ERROR_KEY_DELETED);
  char name[32];
  DWORD size = sizeof name;
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_NO_MORE_ITEMS);
  for (HKEY k : {key, below, fresh}) RegCloseKey(k);
}

}  // namespace
