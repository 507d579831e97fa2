// KovaGetUserStateFolderA over the platform: the user's local application-data
// folder. A folder created there inherits the profile's access rules, which
// already keep it to the user, so no mode is set as on Linux.
#include <shlobj.h>

#include <string>

#include "kova_state_folder.h"

namespace {

// Accepts a relative path that stays inside the base: empty means the base itself, while a leading
// separator or any colon (a drive or stream) is refused. Each part between separators that is
// exactly ".." is refused too, so "a\\..\\b" fails but "a\\...\\b" passes.
bool IsContainedSubFolder(const std::string& sub) {
  if (sub.empty()) return true;
  if (sub[0] == '\\' || sub[0] == '/' || sub.find(':') != std::string::npos) return false;
  std::string::size_type begin = 0;
  for (;;) {
    const std::string::size_type end = sub.find_first_of("\\/", begin);
    if (sub.compare(begin, end - begin, "..") == 0) return false;
    if (end == std::string::npos) return true;
    begin = end + 1;
  }
}

// The search starts at index 3, past a drive root such as "C:\\", so for "C:\\Users\\x" the first
// level made is "C:\\Users". Levels that already exist are fine; the last pass takes the whole
// path.
bool CreateFolders(const std::string& folder) {
  for (std::string::size_type end = folder.find('\\', 3);;
       end = folder.find('\\', end + 1)) {
    const std::string level = folder.substr(0, end);
    if (!CreateDirectoryA(level.c_str(), nullptr) &&
        GetLastError() != ERROR_ALREADY_EXISTS)
      return false;
    if (end == std::string::npos) break;
  }
  // A file already at the path also reports ERROR_ALREADY_EXISTS, so only this check tells it
  // apart from a folder.
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

}  // namespace

// Trailing separators are trimmed before the containment check. When lpBuffer is null or too
// small, the size needed with its terminator comes back, and nothing is created: for a
// 30-character folder with uSize 30, the answer is 31. On success the length without the
// terminator is returned.
extern "C" UINT WINAPI KovaGetUserStateFolderA(LPCSTR lpSubFolder, BOOL bCreate,
                                               LPSTR lpBuffer, UINT uSize) {
  std::string sub = lpSubFolder != nullptr ? lpSubFolder : "";
  while (!sub.empty() && (sub.back() == '\\' || sub.back() == '/')) sub.pop_back();
  if (!IsContainedSubFolder(sub)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  char base[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                              base))) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  std::string folder = base;
  while (!folder.empty() && folder.back() == '\\') folder.pop_back();
  if (!sub.empty()) folder += "\\" + sub;
  for (char& c : folder) {
    if (c == '/') c = '\\';
  }
  if (lpBuffer == nullptr || uSize <= folder.size())
    return static_cast<UINT>(folder.size() + 1);
  if (bCreate && !CreateFolders(folder)) return 0;
  folder.copy(lpBuffer, folder.size());
  lpBuffer[folder.size()] = '\0';
  return static_cast<UINT>(folder.size());
}
