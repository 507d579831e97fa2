// Helpers shared by the tests: private folders and environments, file bytes,
// assertions that print the system error.
#ifndef KOVA_TESTS_TEST_UTIL_H_
#define KOVA_TESTS_TEST_UTIL_H_

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "winreg.h"

namespace kova::test {

// A fresh folder under $TMPDIR (or /tmp), removed with its contents on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // "/tmp/kova-XXXXXX" (OS form) and "\tmp\kova-XXXXXX" (the system's form).
  // On Windows both forms are the platform's path, "C:\...\kova-XXXXXX".
  const std::string& os_path() const { return os_path_; }
  std::string win_path() const;
  // Both forms of a path below the folder; `relative` uses '/'.
  std::string OsPath(const std::string& relative) const;
  std::string WinPath(const std::string& relative) const;

 private:
  std::string os_path_;
};

// Sets (or with nullopt unsets) an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const std::string& name, const std::optional<std::string>& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A test whose process sees only its own registry, temporary folder, home, state
// folder and Windows folder, all below one TempDir: KOVA_REGISTRY_DIR, TMPDIR,
// HOME, XDG_CONFIG_HOME, XDG_STATE_HOME, KOVA_WINDOWS_DIR and KOVA_MESSAGEBOX_LOG
// point there. On Windows the registry is a key of the test's own that stands in
// for HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, and TMP and TEMP name the
// temporary folder (test_util_win32.cc).
class IsolatedTest : public ::testing::Test {
 protected:
  IsolatedTest();
  ~IsolatedTest() override;

  TempDir& root() { return root_; }
  std::string registry_dir() const { return root_.OsPath("registry"); }
  std::string temp_dir() const { return root_.OsPath("tmp"); }
  std::string windows_dir() const { return root_.OsPath("windows"); }
  // The message boxes shown so far (one JSON line each).
  std::vector<std::string> MessageBoxLines() const;

 private:
  TempDir root_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
  // What only one platform's implementation keeps for the test.
  std::shared_ptr<void> platform_;
};

std::string ReadFileBytes(const std::string& os_path);
// Creates the missing parent folders; a file that cannot be written fails the test.
void WriteFileBytes(const std::string& os_path, const std::string& bytes);
bool PathExists(const std::string& os_path);
// True when root\path opens for reading.
bool RegistryKeyExists(HKEY root, const std::string& path);
// The base64 form of `bytes`, as LDIF carries binary values.
std::string Base64(const std::string& bytes);

// The build's output folders (bin/ and lib/ below the build folder).
std::string BuildDir();
std::string BinDir();
std::string LibDir();

// True in the Windows build, which runs the tests over the platform's own
// functions: a case that pins a convention of the Linux stand-in skips there
// and says why.
bool OnWindows();

// Runs a program of bin/ with arguments and extra environment; returns its exit
// status (or -1 when it did not exit normally) and what it printed.
struct RunResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& extra_env = {},
                     const std::string& stdin_text = "");

// Runs `body` in a forked child that has become user `uid` with primary group
// `gid` and the supplementary `groups`, and returns what `body` returned (cut to
// 0..255), or -1 when the child could not take that identity (it needs the
// superuser). The child ends with _exit: nothing of the test runs twice.
int RunAsUser(unsigned uid, unsigned gid, const std::vector<unsigned>& groups,
              const std::function<int()>& body);

}  // namespace kova::test

// Asserts a BOOL-returning platform call and prints GetLastError when it fails.
#define ASSERT_WIN_OK(expr)                                                         \
  do {                                                                              \
    auto kova_result_ = (expr);                                                     \
    ASSERT_TRUE(kova_result_) << #expr << " failed, last error " << GetLastError(); \
  } while (0)
#define EXPECT_WIN_OK(expr) \
  EXPECT_TRUE(expr) << #expr << " failed, last error " << GetLastError()

// Asserts an LSTATUS/DWORD status equal to ERROR_SUCCESS.
#define ASSERT_STATUS_OK(expr) ASSERT_EQ((expr), 0L) << #expr
#define EXPECT_STATUS_OK(expr) EXPECT_EQ((expr), 0L) << #expr

#endif  // KOVA_TESTS_TEST_UTIL_H_
