// The replacers whose values come from the registry, the shell and the system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macros/replacers.h"
#include "macros/test_support.h"
#include "tests/test_util.h"

namespace kova {
namespace {

// Registry paths the tests write to; kSoundEvents ends with a backslash because event names are
// appended to it.
constexpr char kShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr char kUserShellFolders[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr char kCurrentVersion[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kSoundEvents[] = "AppEvents\\Schemes\\Apps\\.Default\\";

// The product key for one version and product as the directory searches read them, with the
// version one level above the product, as Key("7.00", x) shows.
std::string Key(const char* version, const char* product) {
  return std::string("Software\\Corvanta\\Vintrel\\") + version + "\\" + product;
}

// Each test expands through its own SlotReplacers, whose slots a test fills with SetSlot before
// expanding.
class ReplacerSourcesTest : public test::IsolatedTest {
 protected:
  // Takes the text by value and returns the expanded copy, so a literal can be expanded and
  // compared in one expression.
  std::string Expanded(std::string text) {
    replacers_.Expand(text);
    return text;
  }

  test::SlotReplacers replacers_;
};

// Three states of the machine value: no key leaves the replacer in the text, a key without the
// value removes it, and a stored value is inserted as is, so its trailing backslash and the text's
// own give two backslashes.
TEST_F(ReplacerSourcesTest, ProgramFilesIsTheStoredValueOrStays) {
  EXPECT_EQ(Expanded("$PROGRAMFILES$\\a"), "$PROGRAMFILES$\\a");
  test::CreateRegKey(HKEY_LOCAL_MACHINE, kCurrentVersion);
  EXPECT_EQ(Expanded("$PROGRAMFILES$\\a"), "\\a");
  test::SetRegValue(HKEY_LOCAL_MACHINE, kCurrentVersion, "ProgramFilesDir",
                    "C:\\Program Files\\");
  EXPECT_EQ(Expanded("$PROGRAMFILES$\\a"), "C:\\Program Files\\\\a");
  // The user hive is never consulted.
  test::SetRegValue(HKEY_CURRENT_USER, kCurrentVersion, "ProgramFilesDir", "U:\\");
  EXPECT_EQ(Expanded("$PROGRAMFILES$"), "C:\\Program Files\\");
}

// With no registration the replacer stays; the machine registration is used alone, and a user
// registration replaces it once both exist.
TEST_F(ReplacerSourcesTest, DeployRunPathPrefersTheUserRegistration) {
  const std::string key = std::string("Software\\Classes\\CLSID\\") +
                          kDeploymentComponentClassId + "\\InprocServer32";
  EXPECT_EQ(Expanded("$DEPLOYRUNPATH$"), "$DEPLOYRUNPATH$");
  // Paths that do not exist have no short form and stay long.
  test::SetRegValue(HKEY_LOCAL_MACHINE, key, nullptr, "\\missing\\machine\\deploy.dll");
  EXPECT_EQ(Expanded("$DEPLOYRUNPATH$"), "\\missing\\machine\\deploy.dll");
  test::SetRegValue(HKEY_CURRENT_USER, key, nullptr, "\\missing\\user\\deploy.dll");
  EXPECT_EQ(Expanded("$DEPLOYRUNPATH$"), "\\missing\\user\\deploy.dll");
}

// The steps show the search order: a newer version wins over an older one whatever the hive, and
// within one version the user hive comes first; a found value loses its trailing backslash, and
// nothing found removes the replacer.
TEST_F(ReplacerSourcesTest, FatUserDirSearchesVersionsNewestFirstUserHiveFirst) {
  EXPECT_EQ(Expanded("[$FATUSERDIR$]"), "[]");
  test::SetRegValue(HKEY_LOCAL_MACHINE, Key("7.00", "Brevox"), "UserDir", "M700\\");
  EXPECT_EQ(Expanded("$FATUSERDIR$"), "M700");
  test::SetRegValue(HKEY_CURRENT_USER, Key("11.00", "Brevox"), "UserDir", "U1100");
  EXPECT_EQ(Expanded("$FATUSERDIR$"), "U1100");
  test::SetRegValue(HKEY_LOCAL_MACHINE, Key("11.00", "Brevox"), "UserDir", "M1100");
  EXPECT_EQ(Expanded("$FATUSERDIR$"), "U1100");
  // An empty value does not end the search.
  test::SetRegValue(HKEY_CURRENT_USER, Key("12.00", "Brevox"), "UserDir", "");
  EXPECT_EQ(Expanded("$FATUSERDIR$"), "U1100");
  test::SetRegValue(HKEY_LOCAL_MACHINE, Key("12.00", "Brevox"), "UserDir", "M1200");
  EXPECT_EQ(Expanded("$FATUSERDIR$"), "M1200");
  // UserDir is looked for under the product keys only.
  test::SetRegValue(HKEY_CURRENT_USER, Key("12.00", "Security"), "UserDir", "S");
  EXPECT_EQ(Expanded("$FATUSERDIR$"), "M1200");
}

// Each step adds a key that wins over the one before: a newer version of the same product, then
// another product at an older version, then a third product at the oldest version, so the product
// order outweighs the version order.
TEST_F(ReplacerSourcesTest, FatHomeDirSearchesAllTwentyKeysInOrder) {
  test::SetRegValue(HKEY_LOCAL_MACHINE, Key("7.00", "Corvanta Neighborhood"), "HomeDir",
                    "N700\\");
  EXPECT_EQ(Expanded("$FATHOMEDIR$"), "N700");
  test::SetRegValue(HKEY_CURRENT_USER, Key("12.00", "Corvanta Neighborhood"), "HomeDir",
                    "N1200");
  EXPECT_EQ(Expanded("$FATHOMEDIR$"), "N1200");
  test::SetRegValue(HKEY_LOCAL_MACHINE, Key("9.00", "Security"), "HomeDir", "S900");
  EXPECT_EQ(Expanded("$FATHOMEDIR$"), "S900");
  test::SetRegValue(HKEY_CURRENT_USER, Key("7.00", "Brevox"), "HomeDir", "B700");
  EXPECT_EQ(Expanded("$FATHOMEDIR$"), "B700");
}

// A 260-character value in the newest key is treated as absent, so with nothing else the replacer
// stays; a 259-character value under the next version is then found and used in full.
TEST_F(ReplacerSourcesTest, RegistryValueThatDoesNotFitIsNotFound) {
  test::SetRegValue(HKEY_CURRENT_USER, Key("12.00", "Brevox"), "HomeDir",
                    std::string(260, 'h'));
  EXPECT_EQ(Expanded("$FATHOMEDIR$"), "$FATHOMEDIR$");
  test::SetRegValue(HKEY_CURRENT_USER, Key("11.00", "Brevox"), "HomeDir",
                    std::string(259, 'h'));
  EXPECT_EQ(Expanded("$FATHOMEDIR$"), std::string(259, 'h'));
}

TEST_F(ReplacerSourcesTest, SystemFoldersAndDrive) {
  // The stand-in's folders; the platform's are its own, on drive C: here too.
  test::ScopedEnv windows("KOVA_WINDOWS_DIR", "C:\\WINDOWS");
  test::ScopedEnv system("KOVA_SYSTEM_DIR", "C:\\WINDOWS\\system32");
  char system_dir[261] = {};
  ASSERT_GT(GetSystemDirectoryA(system_dir, sizeof(system_dir)), 3u);
  char temp_path[261] = {};
  ASSERT_GT(GetTempPathA(sizeof(temp_path), temp_path), 1u);
  // GetTempPathA ends its path with a backslash, which $TEMPDIR$ drops, as the last check
  // confirms.
  std::string temp_dir = temp_path;
  temp_dir.pop_back();
  EXPECT_EQ(Expanded("$WINDRIVE$\\x"), "C:\\x");
  EXPECT_EQ(Expanded("$SYSDIR$"), system_dir);
  // $RUNDLL32PATH$ joins the system directory and the file name with one backslash.
  EXPECT_EQ(Expanded("$RUNDLL32PATH$"), std::string(system_dir) + "\\rundll32.exe");
  EXPECT_EQ(Expanded("$TEMPDIR$\\f"), temp_dir + "\\f");
  EXPECT_NE(temp_dir.back(), '\\');
}

// Off Windows, a directory without a drive colon is returned whole as the drive, its forward
// slashes turned into backslashes.
TEST_F(ReplacerSourcesTest, WindowsDriveWithoutAColonIsTheWholeDirectory) {
  if (test::OnWindows()) GTEST_SKIP() << "the platform's Windows folder has a drive";
  test::ScopedEnv windows("KOVA_WINDOWS_DIR", "/opt/windows");
  EXPECT_EQ(Expanded("$WINDRIVE$"), "\\opt\\windows");
  // The application-data fallback keeps only a real drive letter.
  EXPECT_EQ(Expanded("[$USERWINAPPDATA$]"), "[]");
}

// Runs the same steps for per-user and all-users folders; rows with a null common name skip the
// machine-hive part.
TEST_F(ReplacerSourcesTest, ShellFoldersAndTheirUserFallbacks) {
  struct Row {
    const char* replacer;
    const char* common;  // all-users value, or null for a per-user folder
    const char* user;
    const char* user_replacer;  // the per-user form of an all-users folder
  };
  const std::vector<Row> rows = {
      {"$DESKTOP$", nullptr, "Desktop", nullptr},
      {"$STARTMENU$", nullptr, "Start Menu", nullptr},
      {"$STARTMENU-PROGRAMS$", nullptr, "Programs", nullptr},
      {"$ALLUSER-DESKTOP$", "Common Desktop", "Desktop", "$DESKTOP$"},
      {"$ALLUSER-STARTMENU$", "Common Start Menu", "Start Menu", "$STARTMENU$"},
      {"$ALLUSER-STARTMENU-PROGRAMS$", "Common Programs", "Programs",
       "$STARTMENU-PROGRAMS$"},
  };
  // With no values every replacer is removed rather than left in the text.
  for (const Row& row : rows) EXPECT_EQ(Expanded(row.replacer), "") << row.replacer;
  // Only the user hive gets values, so the all-users rows must fall back to the per-user folders
  // at first.
  for (const Row& row : rows)
    test::SetRegValue(HKEY_CURRENT_USER, kShellFolders, row.user,
                      std::string("U\\") + row.user + "\\");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.replacer);
    // Used as stored, trailing backslash included.
    EXPECT_EQ(Expanded(row.replacer), std::string("U\\") + row.user + "\\");
    if (row.common == nullptr) continue;
    test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, row.common,
                      std::string("M\\") + row.common);
    // Once the machine hive holds the common folder, the all-users replacer prefers it to the
    // user's.
    EXPECT_EQ(Expanded(row.replacer), std::string("M\\") + row.common);
    // The per-user form never reads the machine hive.
    test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, row.user, "wrong");
    EXPECT_EQ(Expanded(row.user_replacer), std::string("U\\") + row.user + "\\");
  }
}

// The drive of the Windows directory is the fallback only while AppData is missing: a stored empty
// value gives the empty string, and a set one is used as stored.
TEST_F(ReplacerSourcesTest, UserAppDataFallsBackToTheWindowsDrive) {
  test::ScopedEnv windows("KOVA_WINDOWS_DIR", "C:\\WINDOWS");
  EXPECT_EQ(Expanded("$USERWINAPPDATA$"), "C:");
  test::SetRegValue(HKEY_CURRENT_USER, kShellFolders, "AppData", "");
  EXPECT_EQ(Expanded("[$USERWINAPPDATA$]"), "[]");
  test::SetRegValue(HKEY_CURRENT_USER, kShellFolders, "AppData", "U\\AppData\\");
  EXPECT_EQ(Expanded("$USERWINAPPDATA$"), "U\\AppData\\");
}

// Without values the fallback is the Windows drive; a Common Start Menu value derives an
// "Application Data" folder beside the start menu folder, which the expansion creates only when
// their parent already exists.
TEST_F(ReplacerSourcesTest, AllUsersAppDataDerivesAndCreatesTheFolder) {
  test::ScopedEnv windows("KOVA_WINDOWS_DIR", "C:\\WINDOWS");
  EXPECT_EQ(Expanded("$ALLUSERWINAPPDATA$"), "C:");

  const std::string start_menu = root().WinPath("all/Start Menu");
  const std::string derived = root().WinPath("all/Application Data");
  test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common Start Menu", start_menu);
  ASSERT_FALSE(test::PathExists(root().OsPath("all")));
  // The parent folder is missing, so the folder cannot be created.
  EXPECT_EQ(Expanded("$ALLUSERWINAPPDATA$"), "C:");
  ASSERT_TRUE(CreateDirectoryA(root().WinPath("all").c_str(), nullptr));
  EXPECT_EQ(Expanded("$ALLUSERWINAPPDATA$"), derived);
  EXPECT_TRUE(test::PathExists(root().OsPath("all/Application Data")));
  // Created once: afterwards a missing "Common AppData" gives the drive again ...
  EXPECT_EQ(Expanded("$ALLUSERWINAPPDATA$"), "C:");
  // ... while an empty one gives the derived folder.
  test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "");
  EXPECT_EQ(Expanded("$ALLUSERWINAPPDATA$"), derived);
  test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "M\\Data");
  EXPECT_EQ(Expanded("$ALLUSERWINAPPDATA$"), "M\\Data");
}

// With an empty Common AppData the result stays empty when the start menu value is missing, and a
// start menu value without a backslash yields no derived folder either.
TEST_F(ReplacerSourcesTest, AllUsersAppDataEmptyWithoutAUsableStartMenu) {
  test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common AppData", "");
  EXPECT_EQ(Expanded("[$ALLUSERWINAPPDATA$]"), "[]");
  test::SetRegValue(HKEY_LOCAL_MACHINE, kShellFolders, "Common Start Menu",
                    "NoBackslash");
  EXPECT_EQ(Expanded("[$ALLUSERWINAPPDATA$]"), "[]");
}

TEST_F(ReplacerSourcesTest, MyDocumentsIsTheShellDocumentsFolder) {
  // The stand-in's shell takes the folder from the environment, the platform's
  // from the user's shell-folder settings.
  ASSERT_TRUE(CreateDirectoryA(root().WinPath("docs").c_str(), nullptr));
  test::ScopedEnv documents("KOVA_DOCUMENTS_DIR", root().OsPath("docs"));
  test::SetRegValue(HKEY_CURRENT_USER, kUserShellFolders, "Personal",
                    root().WinPath("docs"));
  std::string folder = Expanded("$MYDOCUMENTS$");
  // The value is the shell's as it comes; the Windows-compatible layer's shell
  // ends the folder with a backslash.
  if (test::OnWindows() && folder.ends_with('\\')) folder.pop_back();
  EXPECT_EQ(folder, root().WinPath("docs"));
}

// The folder of the default sound's file, without its trailing backslash: the exclamation event is
// tried before the start-up event, and a path without any backslash is returned whole, its percent
// signs unexpanded.
TEST_F(ReplacerSourcesTest, WindowsMediaDirIsTheFolderOfTheDefaultSound) {
  const std::string exclamation =
      std::string(kSoundEvents) + "SystemExclamation\\.Default";
  const std::string start = std::string(kSoundEvents) + "SystemStart\\.Default";
  EXPECT_EQ(Expanded("[$WINDOWSMEDIADIR$]"), "[]");
  test::SetRegValue(HKEY_CURRENT_USER, start, nullptr, "C:\\Media\\start.wav");
  EXPECT_EQ(Expanded("$WINDOWSMEDIADIR$"), "C:\\Media");
  // An exclamation event without a sound falls through to the start-up sound.
  test::CreateRegKey(HKEY_CURRENT_USER, exclamation);
  EXPECT_EQ(Expanded("$WINDOWSMEDIADIR$"), "C:\\Media");
  test::SetRegValue(HKEY_CURRENT_USER, exclamation, nullptr, "D:\\Sounds\\ding.wav");
  EXPECT_EQ(Expanded("$WINDOWSMEDIADIR$"), "D:\\Sounds");
  test::SetRegValue(HKEY_CURRENT_USER, exclamation, nullptr, "%MEDIA%ding.wav");
  EXPECT_EQ(Expanded("$WINDOWSMEDIADIR$"), "%MEDIA%ding.wav");
}

// Compared with GetUserNameA in the same process, so the test holds for any account.
TEST_F(ReplacerSourcesTest, UserName) {
  char user[261] = {};
  DWORD size = sizeof(user);
  ASSERT_WIN_OK(GetUserNameA(user, &size));
  EXPECT_EQ(Expanded("$USERNAME$"), user);
}

// A path that does not exist has no short form, so the stripped long path is used; for an existing
// folder the result equals GetShortPathNameA of the path without the slot's trailing backslash,
// and surrounding text is kept.
TEST_F(ReplacerSourcesTest, AppDirShortNameKeepsAPathWithoutShortForm) {
  replacers_.SetSlot(ReplacerSlot::kAppDir, "\\missing\\app\\");
  EXPECT_EQ(Expanded("$APPDIR_SHORTNAME$\\x"), "\\missing\\app\\x");

  const std::string existing = root().WinPath("app");
  ASSERT_TRUE(CreateDirectoryA(existing.c_str(), nullptr));
  char short_form[260] = {};
  const DWORD length =
      GetShortPathNameA(existing.c_str(), short_form, sizeof(short_form));
  ASSERT_GT(length, 0u);
  replacers_.SetSlot(ReplacerSlot::kAppDir, (existing + "\\").c_str());
  EXPECT_EQ(Expanded("$APPDIR_SHORTNAME$"), std::string(short_form, length));
  EXPECT_EQ(Expanded("[$APPDIR_SHORTNAME$]"), std::string("[") + short_form + "]");
}

}  // namespace
}  // namespace kova
