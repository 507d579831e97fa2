/*
 * Checks the system-information functions against the host: the login name against the id tool,
 * the reported version and its size-field check, process and thread ids, the UTC clock, and the
 * system folders taken from environment overrides. Failing cases set the last error beforehand and
 * fill output buffers with a pattern, so the checks can show that the call itself set the error
 * and that it left the buffer untouched.
 */
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "tests/test_util.h"
#include "windows.h"

namespace {

using kova::test::IsolatedTest;
using kova::test::ScopedEnv;

// Set before each call that should fail, so the error read afterwards can only have come from that
// call.
constexpr DWORD kSentinelError = 0xdeadbeef;

TEST(GetUserName, GivesTheLoginNameWithThePlatformSizeRule) {
  // The id tool prints the effective user's name followed by a newline, which is cut off below.
  kova::test::RunResult id = kova::test::RunProgram("/usr/bin/id", {"-un"});
  ASSERT_EQ(id.exit_code, 0) << id.err;
  std::string expected = id.out.substr(0, id.out.find('\n'));
  ASSERT_FALSE(expected.empty());

  // The 'X' fill means a name copied without its NUL would not compare equal.
  char buffer[UNLEN + 1];
  std::memset(buffer, 'X', sizeof buffer);
  DWORD size = sizeof buffer;
  ASSERT_WIN_OK(GetUserNameA(buffer, &size));
  EXPECT_EQ(std::string(buffer), expected);
  EXPECT_EQ(size, expected.size() + 1);

  // Exactly the length is one too few: the NUL is counted.
  std::memset(buffer, 'X', sizeof buffer);
  // For a five-letter name, a size of 5 fails and the size comes back as 6.
  size = static_cast<DWORD>(expected.size());
  SetLastError(kSentinelError);
  EXPECT_FALSE(GetUserNameA(buffer, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(size, expected.size() + 1);
  // The first byte still being 'X' shows that nothing was copied on failure.
  EXPECT_EQ(buffer[0], 'X');

  // A null buffer with a size of 0 is a size query: the call fails but still reports the size
  // needed.
  size = 0;
  EXPECT_FALSE(GetUserNameA(nullptr, &size));
  EXPECT_EQ(size, expected.size() + 1);

  SetLastError(kSentinelError);
  EXPECT_FALSE(GetUserNameA(buffer, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(GetVersionEx, ReportsNt10AndChecksTheSizeField) {
  OSVERSIONINFOA info;
  // The 0x55 fill exposes any field the call leaves unwritten; the empty szCSDVersion shows that
  // everything after the size field was zeroed.
  std::memset(&info, 0x55, sizeof info);
  info.dwOSVersionInfoSize = sizeof info;
  ASSERT_WIN_OK(GetVersionExA(&info));
  EXPECT_EQ(info.dwMajorVersion, 10u);
  EXPECT_EQ(info.dwMinorVersion, 0u);
  EXPECT_EQ(info.dwPlatformId, static_cast<DWORD>(VER_PLATFORM_WIN32_NT));
  EXPECT_GT(info.dwBuildNumber, 0u);
  EXPECT_STREQ(info.szCSDVersion, "");
  // The 9x family has bit 0 of the platform id set; this platform must not.
  EXPECT_EQ(info.dwPlatformId & 1, 0u);

  OSVERSIONINFOEXA ex;
  std::memset(&ex, 0x55, sizeof ex);
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_WIN_OK(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.dwMajorVersion, 10u);
  EXPECT_EQ(ex.wServicePackMajor, 0);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);

  // A size of 0, one byte short and one byte over are all refused. dwMajorVersion keeping the fill
  // shows that the call wrote nothing.
  for (DWORD bad : {DWORD{0}, DWORD{sizeof info - 1}, DWORD{sizeof info + 1}}) {
    SCOPED_TRACE(bad);
    std::memset(&info, 0x55, sizeof info);
    info.dwOSVersionInfoSize = bad;
    SetLastError(kSentinelError);
    EXPECT_FALSE(GetVersionExA(&info));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(info.dwMajorVersion, 0x55555555u);
  }
}

TEST(ProcessAndThreadIds, IdentifyTheProcessAndEachThread) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(getpid()));
  const DWORD main_thread = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), main_thread);
  // other_thread starts equal to main_thread, so if the lambda never ran, the inequality check
  // fails.
  DWORD other_thread = main_thread, other_process = 0;
  std::thread([&] {
    other_thread = GetCurrentThreadId();
    other_process = GetCurrentProcessId();
  }).join();
  EXPECT_NE(other_thread, main_thread);
  EXPECT_EQ(other_process, GetCurrentProcessId());
}

TEST(GetSystemTime, GivesTheClocksTimeInUtc) {
  using namespace std::chrono;
  // Floored to whole seconds because the fields compared below are whole seconds; milliseconds are
  // checked on their own.
  const auto before = floor<seconds>(system_clock::now());
  SYSTEMTIME time;
  std::memset(&time, 0x55, sizeof time);
  GetSystemTime(&time);
  const auto after = system_clock::now();
  const sys_days date =
      year_month_day{year(time.wYear), month(time.wMonth), day(time.wDay)};
  const sys_seconds shown =
      date + hours(time.wHour) + minutes(time.wMinute) + seconds(time.wSecond);
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after);
  // c_encoding counts Sunday as 0, the same as tm_wday, which fills wDayOfWeek.
  EXPECT_EQ(weekday(date).c_encoding(), time.wDayOfWeek);
  EXPECT_LT(time.wMilliseconds, 1000);
}

class SystemFolders : public IsolatedTest {};

// The trailing slash is dropped and slashes become backslashes: "\srv\kova\windows" is 17
// characters and "\srv\kova\system" is 16.
TEST_F(SystemFolders, ComeFromTheOverridesWithBackslashesAndTheSizeRule) {
  ScopedEnv windows("KOVA_WINDOWS_DIR", "/srv/kova/windows/");
  ScopedEnv system("KOVA_SYSTEM_DIR", "/srv/kova/system");
  char buffer[MAX_PATH];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(GetWindowsDirectoryA(buffer, sizeof buffer), 17u);
  EXPECT_STREQ(buffer, "\\srv\\kova\\windows");
  EXPECT_EQ(GetSystemDirectoryA(buffer, sizeof buffer), 16u);
  EXPECT_STREQ(buffer, "\\srv\\kova\\system");

  std::memset(buffer, 'X', sizeof buffer);
  // Sixteen bytes cannot hold 16 characters plus the NUL, so the call returns the 17 bytes needed
  // and leaves the buffer alone. With 17 bytes it returns the length, 16.
  EXPECT_EQ(GetSystemDirectoryA(buffer, 16), 17u);
  EXPECT_EQ(buffer[0], 'X');
  EXPECT_EQ(GetSystemDirectoryA(buffer, 17), 16u);
}

TEST_F(SystemFolders, SystemFolderDefaultsToThePlatformLibraryFolder) {
  // nullopt unsets the override for this test.
  ScopedEnv system("KOVA_SYSTEM_DIR", std::nullopt);
  char buffer[MAX_PATH];
  ASSERT_GT(GetSystemDirectoryA(buffer, sizeof buffer), 0u);
  // Converted to backslashes the same way the call converts its result.
  std::string expected = kova::test::LibDir();
  for (char& c : expected)
    if (c == '/') c = '\\';
  EXPECT_STREQ(buffer, expected.c_str());
}

}  // namespace
