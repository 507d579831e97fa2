/*
 * Checks the special folders, the state folder and the shell allocator through the same calls that
 * callers make. A location is turned into a path and then freed through SHGetMalloc's allocator.
 * Each case sets or clears variables with ScopedEnv values, and builds the expected paths from
 * root() in both forms. The OS form uses '/' and the system form uses '\\'.
 */
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "combaseapi.h"
#include "errhandlingapi.h"
#include "fileapi.h"
#include "kova_state_folder.h"
#include "shlobj.h"
#include "tests/test_util.h"
#include "winerror.h"

namespace {

using kova::test::ScopedEnv;

class SpecialFoldersTest : public kova::test::IsolatedTest {
 protected:
  // The folder as the system's callers get it: location, path, free through the
  // shell's allocator.
  std::optional<std::string> FolderOf(int csidl) {
    // A non-null start value lets the failure branch check that a refused location also clears
    // *ppidl.
    LPITEMIDLIST pidl = reinterpret_cast<LPITEMIDLIST>(1);
    if (SHGetSpecialFolderLocation(nullptr, csidl, &pidl) != S_OK) {
      EXPECT_EQ(pidl, nullptr);
      return std::nullopt;
    }
    char path[MAX_PATH];
    // Filling with '#' means the string read back depends on the terminator that
    // SHGetPathFromIDListA writes.
    std::memset(path, '#', sizeof path);
    BOOL ok = SHGetPathFromIDListA(pidl, path);
    IMalloc* shell_malloc = nullptr;
    EXPECT_EQ(SHGetMalloc(&shell_malloc), S_OK);
    // The list is freed even when the conversion failed. This also checks that the shell allocator
    // can free a CoTaskMemAlloc block.
    shell_malloc->Free(pidl);
    if (!ok) return std::nullopt;
    return std::string(path);
  }
};

TEST_F(SpecialFoldersTest, FoldersComeFromTheirVariablesAndDefaults) {
  const std::string home = root().OsPath("home");
  const std::string win_home = root().WinPath("home");
  // With all four variables cleared, each folder falls back to its default below the home folder,
  // expected here as root's "home".
  ScopedEnv no_documents("KOVA_DOCUMENTS_DIR", std::nullopt);
  ScopedEnv no_xdg_documents("XDG_DOCUMENTS_DIR", std::nullopt);
  ScopedEnv no_data("XDG_DATA_HOME", std::nullopt);
  ScopedEnv no_desktop("XDG_DESKTOP_DIR", std::nullopt);
  EXPECT_EQ(FolderOf(CSIDL_PERSONAL), win_home + "\\Documents");
  EXPECT_EQ(FolderOf(CSIDL_APPDATA), win_home + "\\.config");
  EXPECT_EQ(FolderOf(CSIDL_LOCAL_APPDATA), win_home + "\\.local\\share");
  EXPECT_EQ(FolderOf(CSIDL_DESKTOP), win_home + "\\Desktop");
  // These two folders ignore the environment and are fixed paths.
  EXPECT_EQ(FolderOf(CSIDL_COMMON_APPDATA), "\\var\\lib");
  EXPECT_EQ(FolderOf(CSIDL_PROGRAM_FILES), "\\usr\\lib");

  {
    // KOVA_DOCUMENTS_DIR is tried first, then XDG_DOCUMENTS_DIR, then home\\Documents. Each step
    // below checks one link of that order, including a space kept in the name.
    ScopedEnv xdg("XDG_DOCUMENTS_DIR", "/srv/xdg docs");
    EXPECT_EQ(FolderOf(CSIDL_PERSONAL), "\\srv\\xdg docs");
    ScopedEnv own("KOVA_DOCUMENTS_DIR", "/srv/kova/docs");
    EXPECT_EQ(FolderOf(CSIDL_PERSONAL), "\\srv\\kova\\docs") << "the own variable wins";
    ScopedEnv empty("KOVA_DOCUMENTS_DIR", "");
    EXPECT_EQ(FolderOf(CSIDL_PERSONAL), "\\srv\\xdg docs") << "empty counts as unset";
  }
  ScopedEnv data("XDG_DATA_HOME", "/data");
  EXPECT_EQ(FolderOf(CSIDL_LOCAL_APPDATA), "\\data");
}

TEST_F(SpecialFoldersTest, RefusesUnknownFoldersAndPathsThatDoNotFit) {
  LPITEMIDLIST pidl = reinterpret_cast<LPITEMIDLIST>(1);
  // 0x7f is none of the folders SpecialFolder handles, so the call refuses it.
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, 0x7f, &pidl), E_INVALIDARG);
  EXPECT_EQ(pidl, nullptr);
  EXPECT_EQ(SHGetSpecialFolderLocation(nullptr, CSIDL_PERSONAL, nullptr), E_INVALIDARG);
  char path[MAX_PATH] = "#";
  EXPECT_FALSE(SHGetPathFromIDListA(nullptr, path));
  EXPECT_STREQ(path, "");

  // The list is still built, since 2 + 261 + 1 bytes is far below 0xFFFF. The 261-character path
  // then fails the MAX_PATH check in SHGetPathFromIDListA, so FolderOf gives nullopt.
  ScopedEnv long_documents("KOVA_DOCUMENTS_DIR", "/" + std::string(MAX_PATH, 'd'));
  EXPECT_EQ(FolderOf(CSIDL_PERSONAL), std::nullopt);
}

TEST_F(SpecialFoldersTest, FlagCreateMakesTheFolder) {
  // Without CSIDL_FLAG_CREATE the path is only reported. With the flag, every missing level,
  // "made" included, is created.
  ScopedEnv documents("KOVA_DOCUMENTS_DIR", root().OsPath("made/docs"));
  EXPECT_EQ(FolderOf(CSIDL_PERSONAL), root().WinPath("made\\docs"));
  EXPECT_EQ(GetFileAttributesA(root().WinPath("made\\docs").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(FolderOf(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), root().WinPath("made\\docs"));
  EXPECT_EQ(GetFileAttributesA(root().WinPath("made\\docs").c_str()),
            DWORD{FILE_ATTRIBUTE_DIRECTORY});
}

// The state folder and a sub-folder of it; empty when the call fails.
std::string StateFolder(const char* sub, BOOL create) {
  char buffer[MAX_PATH];
  std::memset(buffer, '#', sizeof buffer);
  const UINT length = KovaGetUserStateFolderA(sub, create, buffer, sizeof buffer);
  // A return of 0 means failure. A return of at least the buffer size is the size needed, not a
  // length. Both cases give an empty string.
  if (length == 0 || length >= sizeof buffer) return std::string();
  EXPECT_EQ(std::strlen(buffer), length);
  return buffer;
}

std::filesystem::perms Mode(const std::string& os_path) {
  // Masking keeps only the permission bits, so they can be compared with owner_all or all.
  return std::filesystem::status(os_path).permissions() & std::filesystem::perms::mask;
}

TEST_F(SpecialFoldersTest, TheStateFolderFollowsXdgAndIsMadePrivate) {
  const std::string default_state = root().WinPath("home") + "\\.local\\state";
  {
    ScopedEnv unset("XDG_STATE_HOME", std::nullopt);
    // The backslashes of the sub-folder become separators appended to the default
    // HOME/.local/state.
    EXPECT_EQ(StateFolder("kovaintr\\unsaved", FALSE),
              default_state + "\\kovaintr\\unsaved");
    // XDG_STATE_HOME must be absolute; "state" counts as unset.
    ScopedEnv relative("XDG_STATE_HOME", "state");
    EXPECT_EQ(StateFolder(nullptr, FALSE), default_state) << "a relative value is unset";
  }
  // The trailing '/' on the variable is trimmed. An empty sub-folder gives the state folder
  // itself, and a trailing backslash on the sub-folder is dropped.
  ScopedEnv state("XDG_STATE_HOME", root().OsPath("state") + "/");
  EXPECT_EQ(StateFolder("", FALSE), root().WinPath("state"));
  EXPECT_EQ(StateFolder("a\\b\\", FALSE), root().WinPath("state\\a\\b"));
  EXPECT_FALSE(kova::test::PathExists(root().OsPath("state"))) << "nothing made unasked";

  // A buffer too small gives the size needed and creates nothing.
  char small[4] = "###";
  // The size check comes before any creation, so TRUE here still makes nothing.
  const UINT needed = KovaGetUserStateFolderA("a", TRUE, small, sizeof small);
  EXPECT_EQ(needed, root().WinPath("state\\a").size() + 1);
  EXPECT_FALSE(kova::test::PathExists(root().OsPath("state")));

  // A level that already exists with all permissions shows that only the final level gets mode
  // 0700.
  std::filesystem::create_directories(root().OsPath("state/a"));
  std::filesystem::permissions(root().OsPath("state/a"), std::filesystem::perms::all);
  EXPECT_EQ(StateFolder("a\\b", TRUE), root().WinPath("state\\a\\b"));
  EXPECT_EQ(Mode(root().OsPath("state/a/b")), std::filesystem::perms::owner_all);
  EXPECT_EQ(Mode(root().OsPath("state/a")), std::filesystem::perms::all)
      << "a level that existed keeps its mode";
  // Asking for "a" itself puts it last, so CreatePrivateFolders sets its mode to 0700 because the
  // user owns it.
  EXPECT_EQ(StateFolder("a", TRUE), root().WinPath("state\\a"));
  EXPECT_EQ(Mode(root().OsPath("state/a")), std::filesystem::perms::owner_all)
      << "the folder asked for is made private";

  // Each name leaves the state folder: a ".." component, or a leading separator that makes the
  // path absolute.
  for (const char* bad : {"..", "a\\..\\..\\b", "\\etc"}) {
    SCOPED_TRACE(bad);
    SetLastError(0);
    char buffer[MAX_PATH];
    EXPECT_EQ(KovaGetUserStateFolderA(bad, TRUE, buffer, sizeof buffer), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PARAMETER});
  }
}

TEST_F(SpecialFoldersTest, ShellAllocatorIsTheTaskAllocator) {
  IMalloc* shell_malloc = nullptr;
  IMalloc* task_malloc = nullptr;
  ASSERT_EQ(SHGetMalloc(&shell_malloc), S_OK);
  ASSERT_EQ(CoGetMalloc(1, &task_malloc), S_OK);
  // Both calls hand back the same object, so a block allocated by one can be freed by the other.
  EXPECT_EQ(shell_malloc, task_malloc);
  void* same = nullptr;
  EXPECT_EQ(shell_malloc->QueryInterface(IID_IMalloc, &same), S_OK);
  EXPECT_EQ(same, shell_malloc);
  void* block = shell_malloc->Alloc(64);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0, 64);
  CoTaskMemFree(block);  // either side frees what the other allocated
  EXPECT_EQ(SHGetMalloc(nullptr), E_INVALIDARG);
}

}  // namespace
