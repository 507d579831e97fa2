#include "model/kova_file.h"

#include <new>
#include <string_view>

#include "common/path_text.h"
#include "common/text.h"
#include "files/local_files.h"
#include "files/profile_quoting.h"
#include "io.h"
#include "model/kova.h"
#include "model/kova_item.h"

namespace kova {

namespace {

// Shortest text that can be a plain path.
constexpr std::size_t kPlainPathMinLength = 8;

// A plain path is an absolute file-system path of an existing file or folder,
// used as it is. Absolute means "x:\..." or "\\server\..." as on Windows, and
// also a POSIX absolute path, which in the system's backslash form begins with
// one backslash (so the leading-backslash test covers the UNC form too).
// `path` has no trailing white space.
bool IsPlainPath(const std::string& path) {
  if (path.size() < kPlainPathMinLength) return false;
  if (path.find(":\\") == std::string::npos && path.front() != '\\') return false;
  return _access(path.c_str(), 0) == 0;
}

// "<Name>" alone names the Kova itself, which no resolution turns into a
// file; used as a path it would be a file named after the angle brackets in
// the working folder.
bool NamesKovaItself(std::string_view path) {
  return IsKovaPathForm(path) && path.find(">\\") == std::string_view::npos;
}

}  // namespace

CKovaFile::CKovaFile(const std::string& path, CKovas* kovas) : kovas_(kovas) {
  Resolve(path);
}

CKovaFile::~CKovaFile() {
  Release();
  delete ownKovas_;
}

void CKovaFile::Open(const std::string& path) {
  Release();
  Resolve(path);
}

BOOL CKovaFile::Release() {
  BOOL released = TRUE;
  if (kova_ != nullptr)
    released = kova_->ReleaseLocalPath(openedPath_, localPath_, modified_, TRUE);
  Clear();
  return released;
}

BOOL CKovaFile::Reopen() {
  // The write-back and the fetch that follows share one directory session.
  const CKovaOperation operation(kova_);
  if (kova_ != nullptr && modified_) {
    BOOL current = FALSE;
    if (!kova_->StoreLocalPath(openedPath_, localPath_, &current)) return FALSE;
    modified_ = FALSE;
    // The directory confirmed that it now holds this very copy: a fetch would
    // bring the same bytes.
    if (current) {
      state_ = State::kReady;
      return TRUE;
    }
  }
  const BOOL released =
      kova_ != nullptr ? kova_->ReleaseLocalPath(openedPath_, localPath_, FALSE) : TRUE;
  const std::string path = openedPath_;
  Clear();
  Resolve(path);
  return released;
}

void CKovaFile::Clear() {
  kova_ = nullptr;
  openedPath_.clear();
  localPath_.clear();
  modified_ = FALSE;
  state_ = State::kNone;
}

void CKovaFile::Resolve(const std::string& path) {
  if (path.empty()) return;
  CKovas* kovas = kovas_;
  if (kovas == nullptr) {
    if (ownKovas_ == nullptr) ownKovas_ = new (std::nothrow) CKovas(kKovasKeyPath);
    kovas = ownKovas_;
    if (kovas == nullptr) return;
  }

  // The plain path is kept without its trailing white space, which the Windows
  // file functions would ignore but the POSIX ones would not.
  const std::string trimmed(TrimTrailingWhiteSpace(path));
  // A Kova path that names no Kova stays clear of the default Kova: its
  // conversions and release would choose that Kova's active path, and writes
  // would land in a folder named after the angle brackets.
  if (IsKovaPathForm(trimmed) && kovas->FindKova(trimmed, FALSE) == nullptr) {
    openedPath_ = trimmed;
    localPath_ = trimmed;
    state_ = State::kNoKova;
    return;
  }

  // Choosing the named Kova's active path (binding the item does) and fetching
  // the file share one directory session.
  const CKovaOperation operation(kovas->FindKova(path, FALSE));
  CKovaItem item;
  kovas->ResolveItem(path, &item);
  const std::string itemPath = item.GetPath(FALSE);
  if (item.kova() == kovas->defaultKova() && itemPath.find('<') == std::string::npos &&
      IsPlainPath(trimmed)) {
    openedPath_ = trimmed;
    localPath_ = trimmed;
    state_ = State::kReady;
    return;
  }

  kova_ = item.kova();
  openedPath_ = itemPath;
  state_ = State::kUnavailable;
  if (kova_ == nullptr || NamesKovaItself(openedPath_)) return;
  BOOL stored = TRUE;
  localPath_ = kova_->ToLocalPath(kova_->ToResolvedPath(openedPath_), &stored);
  if (!localPath_.empty()) state_ = stored ? State::kReady : State::kNew;
}

BOOL CKovaFile::IsAvailable() const {
  return state_ != State::kNoKova && state_ != State::kUnavailable ? TRUE : FALSE;
}

DWORD CKovaFile::GetProfileString(const char* section, const char* key,
                                  const char* defaultValue, char* buffer,
                                  DWORD size) const {
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, size,
                                  localPath_.c_str());
}

UINT CKovaFile::GetProfileInt(const char* section, const char* key,
                              INT defaultValue) const {
  return GetPrivateProfileIntA(section, key, defaultValue, localPath_.c_str());
}

BOOL CKovaFile::SetProfileString(const char* section, const char* key, const char* value,
                                 const char* defaultValue) {
  // Only a write that took marks the file: a release then stores what the
  // client was told was written, and a failed write is not passed off as a
  // change to store.
  if (localPath_.empty() || !IsAvailable()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const char* file = localPath_.c_str();
  BOOL written = FALSE;
  if (defaultValue != nullptr && value != nullptr &&
      EqualsIgnoreCase(value, defaultValue)) {
    written = WritePrivateProfileStringA(section, key, nullptr, file);
  } else if (defaultValue != nullptr) {
    written = WriteProfileStringQuoted(section, key, value, file);
  } else {
    written = WriteProfileStringQuoted(
        section, key, value != nullptr && value[0] != '\0' ? value : nullptr, file);
  }
  if (written) modified_ = TRUE;
  return written;
}

BOOL CKovaFile::ReadAllText(std::string* text) const {
  text->clear();
  if (localPath_.empty() || !IsAvailable()) return FALSE;
  // Until something is written to it, the copy of a new LDAP file stands for a
  // file that does not exist.
  if (state_ == State::kNew && !modified_) return FALSE;
  return ::kova::ReadAllText(localPath_, text) ? TRUE : FALSE;
}

}  // namespace kova
