// The test helpers of the Windows build (test_util.h), over the platform's own
// functions. A test's registry is a key of its own below the real
// HKEY_CURRENT_USER that stands in for HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE
// of the whole process (RegOverridePredefKey), deleted after the test; its
// temporary folder is what TMP and TEMP name. RunProgram is not provided: no
// test of this build starts programs.
#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <random>

#include "tests/test_util.h"

namespace kova::test {
namespace {

std::string ToWin(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A path for the wide functions: with the "\\?\" prefix they take paths of
// MAX_PATH characters and more, which some tests make.
std::wstring LongPath(const std::string& path) {
  std::wstring wide(path.size() + 1, L'\0');
  wide.resize(MultiByteToWideChar(CP_ACP, 0, path.data(), int(path.size()), wide.data(),
                                  int(wide.size())));
  for (wchar_t& c : wide)
    if (c == L'/') c = L'\\';
  if (wide.size() > 2 && wide[1] == L':') wide = L"\\\\?\\" + wide;
  return wide;
}

// Removes a folder with its contents, read-only entries too, through the
// platform: names a test made that the platform cannot handle are left behind
// rather than looped over.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW data;
  const HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      // A link is removed itself, never followed.
      const DWORD attributes = data.dwFileAttributes;
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        DeleteFileW(path.c_str());
      else if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        RemoveDirectoryW(path.c_str());
      else
        RemoveTree(path);
    } while (FindNextFileW(find, &data));
    FindClose(find);
  }
  RemoveDirectoryW(folder.c_str());
}

// The per-test registry; undoing the override gives the process the real hives
// back.
class PrivateRegistry {
 public:
  PrivateRegistry() {
    static LONG counter = 0;
    path_ = std::string(kTestsKey) + "\\" + std::to_string(GetCurrentProcessId()) + "-" +
            std::to_string(InterlockedIncrement(&counter));
    // Both keys are made below the real HKEY_CURRENT_USER before either hive
    // is overridden.
    HKEY user = Create("HKCU");
    HKEY machine = Create("HKLM");
    Override(HKEY_CURRENT_USER, user);
    Override(HKEY_LOCAL_MACHINE, machine);
  }
  ~PrivateRegistry() {
    RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, path_.c_str()), ERROR_SUCCESS) << path_;
    // Fails while another process's test still has its key there.
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestsKey);
  }
  PrivateRegistry(const PrivateRegistry&) = delete;
  PrivateRegistry& operator=(const PrivateRegistry&) = delete;

 private:
  static constexpr char kTestsKey[] = "Software\\KovaIntr Tests";

  HKEY Create(const char* name) {
    HKEY key = nullptr;
    const std::string sub = path_ + "\\" + name;
    const LONG status = RegCreateKeyExA(HKEY_CURRENT_USER, sub.c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                                        &key, nullptr);
    EXPECT_EQ(status, ERROR_SUCCESS) << "cannot create " << sub;
    return key;
  }
  // The override holds a handle of its own.
  static void Override(HKEY hive, HKEY key) {
    if (key == nullptr) return;
    EXPECT_EQ(RegOverridePredefKey(hive, key), ERROR_SUCCESS);
    RegCloseKey(key);
  }

  std::string path_;
};

}  // namespace

TempDir::TempDir() {
  char base[MAX_PATH + 1];
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length >= sizeof base) {
    ADD_FAILURE() << "GetTempPathA failed, last error " << GetLastError();
    return;
  }
  static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string path = std::string(base) + "kova-";
    for (int i = 0; i < 6; ++i) path += kDigits[random() % (sizeof kDigits - 1)];
    if (CreateDirectoryA(path.c_str(), nullptr)) {
      os_path_ = path;
      return;
    }
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  ADD_FAILURE() << "cannot create a folder in " << base << ", last error "
                << GetLastError();
}

TempDir::~TempDir() {
  if (!os_path_.empty()) RemoveTree(LongPath(os_path_));
}

std::string TempDir::win_path() const { return os_path_; }
std::string TempDir::OsPath(const std::string& relative) const {
  return os_path_ + "\\" + ToWin(relative);
}
std::string TempDir::WinPath(const std::string& relative) const { return OsPath(relative); }

// _putenv changes the C library's copy and the process environment together;
// "NAME=" removes the variable, so a set but empty one is made by the platform.
ScopedEnv::ScopedEnv(const std::string& name, const std::optional<std::string>& value)
    : name_(name) {
  if (const char* old = std::getenv(name.c_str())) old_ = old;
  _putenv((name + "=" + value.value_or("")).c_str());
  if (value && value->empty()) SetEnvironmentVariableA(name.c_str(), "");
}

ScopedEnv::~ScopedEnv() {
  _putenv((name_ + "=" + old_.value_or("")).c_str());
  if (old_ && old_->empty()) SetEnvironmentVariableA(name_.c_str(), "");
}

IsolatedTest::IsolatedTest() {
  for (const char* sub : {"registry", "tmp", "windows", "home"})
    std::filesystem::create_directories(root_.OsPath(sub));
  auto set = [this](const char* name, const std::string& value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, value));
  };
  set("TMP", temp_dir());
  set("TEMP", temp_dir());
  set("KOVA_MESSAGEBOX_LOG", root_.OsPath("messageboxes.jsonl"));
  platform_ = std::make_shared<PrivateRegistry>();
}

IsolatedTest::~IsolatedTest() = default;

bool PathExists(const std::string& os_path) {
  return GetFileAttributesW(LongPath(os_path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The test programs are in bin/ below the build folder.
std::string BuildDir() {
  if (const char* dir = std::getenv("KOVA_BUILD_DIR"); dir && *dir) return dir;
  char path[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  if (length == 0 || length >= sizeof path) return std::string();
  return FolderOf(FolderOf(path));
}
std::string BinDir() { return BuildDir() + "\\bin"; }
std::string LibDir() { return BuildDir() + "\\lib"; }

bool OnWindows() { return true; }

}  // namespace kova::test
