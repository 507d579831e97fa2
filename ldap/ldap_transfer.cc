// File transfer: contents of file entries to and from local files, whole-entry
// and whole-tree operations. Every directory call goes through api_.
#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/path_text.h"
#include "common/scoped_handle.h"
#include "common/text.h"
#include "dbghelp.h"
#include "files/error_message.h"
#include "files/local_files.h"
#include "ldap/ldap_directory.h"
#include "ldap/ldap_items.h"
#include "ldap/ldap_local_file.h"
#include "ldap/ldap_resources.h"

namespace kova {
namespace {

constexpr char kObjectClass[] = "objectClass";
// Tree copies descend at most this far (a local tree may loop through links).
constexpr int kMaxTreeDepth = 64;

PCHAR Text(const std::string& text) { return const_cast<PCHAR>(text.c_str()); }

}  // namespace

// The whole of a local file; FALSE when it cannot be opened or read.
bool ReadLocalFile(const std::string& path, std::string* bytes) {
  const ScopedHandle file =
      OpenedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file == nullptr) return false;
  LONG high = 0;
  const DWORD size = SetFilePointer(file.get(), 0, &high, FILE_END);
  if ((size == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) || high != 0)
    return false;
  if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) != 0) return false;
  try {
    bytes->assign(size, '\0');
  } catch (const std::bad_alloc&) {
    return false;
  }
  DWORD done = 0;
  while (done < size) {
    DWORD read = 0;
    if (!ReadFile(file.get(), bytes->data() + done, size - done, &read, nullptr))
      return false;
    if (read == 0) break;
    done += read;
  }
  bytes->resize(done);
  return true;
}

// Creates (or replaces) a local file holding `bytes`; FALSE when it cannot.
bool WriteLocalFile(const std::string& path, const std::string& bytes, DWORD attributes) {
  const ScopedHandle file = OpenedHandle(CreateFileA(
      path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, attributes, nullptr));
  if (file == nullptr) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD written = 0;
    const DWORD piece =
        static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    if (!WriteFile(file.get(), bytes.data() + done, piece, &written, nullptr) ||
        written == 0)
      return false;
    done += written;
  }
  return true;
}

BOOL ExplainLocalFileFailure(const std::string& path, std::string* errorText) {
  if (errorText != nullptr)
    ComposeErrorMessage(GetLastError(), path.c_str(), kMessageCaption, errorText);
  return FALSE;
}

void ExplainClosedConnection(std::size_t size, std::string* errorText) {
  if (errorText == nullptr) return;
  *errorText += "The connection was closed while the file (" + std::to_string(size) +
                " bytes) was being stored; a server closes it on a request larger "
                "than it accepts.\r\n";
}

namespace {

bool IsLocalDirectory(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::string WithTrailingBackslash(const std::string& path) {
  return !path.empty() && path.back() == '\\' ? path : path + "\\";
}

// An entry name that may become one local file or folder name: never a path of
// its own, nor a way out of the target folder.
bool IsSafeLocalName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("\\/:") == std::string::npos;
}

}  // namespace

// ---------------------------------------------------------------------------
// Contents of one entry

BOOL CLDAPDirectory::ReadContents(const std::string& dn, std::string* contents,
                                  ULONG* code, ChangeStamp* stamp) {
  contents->clear();
  if (stamp != nullptr) *stamp = ChangeStamp{};
  ULONG result = kLDAPParamError;
  if (code == nullptr) code = &result;
  *code = kLDAPParamError;
  if (!ApiReady()) return FALSE;
  // Scope base: the entry itself is the only result, however the server spells
  // its DN (attribute types and escapes are rewritten in returned DNs).
  ScopedLDAPMessage message(api_);
  // Operational attributes come only when named; the contents then must be too.
  const std::string contentsAttribute = FileContentsAttributeName();
  std::string names[] = {contentsAttribute, kEntryCSNAttribute,
                         kModifyTimestampAttribute};
  PCHAR stampedAttributes[] = {names[0].data(), names[1].data(), names[2].data(),
                               nullptr};
  *code = api_.ldap_search_sA(
      session_.get(), Text(dn), LDAP_SCOPE_BASE, Text(searchFilter_),
      stamp != nullptr ? stampedAttributes : nullptr, 0, message.out());
  if (*code != LDAP_SUCCESS) {
    currentError_ = *code;
    return FALSE;
  }
  LDAPMessage* entry = api_.ldap_first_entry(session_.get(), message.get());
  if (entry == nullptr) return TRUE;
  if (stamp != nullptr) ReadChangeStamp(entry, stamp);
  ScopedBerElement cursor(api_);
  for (PCHAR name = api_.ldap_first_attributeA(session_.get(), entry, cursor.out());
       name != nullptr;
       name = api_.ldap_next_attributeA(session_.get(), entry, cursor.get())) {
    ScopedLDAPString attribute(api_, name);
    if (!EqualsIgnoreCase(attribute.get(), contentsAttribute)) continue;
    ScopedLDAPBinaryValues values(
        api_, api_.ldap_get_values_lenA(session_.get(), entry, attribute.get()));
    // The last value wins when an entry holds several.
    for (ULONG i = 0; values.get() != nullptr && values.get()[i] != nullptr; ++i) {
      const berval* value = values.get()[i];
      try {
        contents->assign(value->bv_val, value->bv_len);
      } catch (const std::bad_alloc&) {
        contents->clear();
        *code = LDAP_NO_MEMORY;
        currentError_ = *code;
        return FALSE;
      }
    }
    break;
  }
  return TRUE;
}

ULONG CLDAPDirectory::AddFileEntry(const std::string& dn, const std::string& fileName,
                                   const std::string& bytes) {
  if (!ApiReady()) return kLDAPParamError;
  LDAPTextMod naming(FileAttributeName(), fileName);
  LDAPTextMod objectClass(kObjectClass, FileObjectClass());
  ContentsMod contents(LDAP_MOD_ADD, FileContentsAttributeName(), bytes);
  LDAPModA* mods[] = {&naming.mod, &objectClass.mod, &contents.mod, nullptr};
  return api_.ldap_add_sA(session_.get(), Text(dn), mods);
}

ULONG CLDAPDirectory::ReplaceContents(const std::string& dn, const std::string& bytes) {
  if (!ApiReady()) return kLDAPParamError;
  ContentsMod contents(LDAP_MOD_REPLACE, FileContentsAttributeName(), bytes);
  LDAPModA* mods[] = {&contents.mod, nullptr};
  return api_.ldap_modify_sA(session_.get(), Text(dn), mods);
}

BOOL CLDAPDirectory::StoreContents(const std::string& dn, const std::string& fileName,
                                   const std::string& bytes, BOOL build,
                                   std::string* errorText) {
  const std::string target = build ? FileAttributeName() + "=" + fileName + "," + dn : dn;
  // Most stores replace a file that is there: the server's answer to the
  // replacement tells a missing entry, which is then added below its folders.
  ULONG code = ReplaceContents(target, bytes);
  if (code == LDAP_NO_SUCH_OBJECT) {
    if (!EnsureAncestorsToStore(target, errorText)) return FALSE;
    code = AddFileEntry(target, fileName, bytes);
    // Added meanwhile by another writer: the last store wins.
    if (code == LDAP_ALREADY_EXISTS) code = ReplaceContents(target, bytes);
  }
  if (code != LDAP_SUCCESS) return FailWith(code, errorText);
  return TRUE;
}

BOOL CLDAPDirectory::EnsureAncestorsToStore(const std::string& dn,
                                            std::string* errorText) {
  std::string message;
  if (EnsureAncestors(dn, FALSE, &message)) return TRUE;
  if (currentError_ == LDAP_NO_SUCH_OBJECT && !message.empty()) {
    if (errorText != nullptr) *errorText = message;
    return FALSE;
  }
  ReportError(LDAP_INVALID_DN_SYNTAX, FALSE, errorText);
  return FALSE;
}

BOOL CLDAPDirectory::StoreDataToDN(const std::string& dn, const std::string& bytes,
                                   std::string* errorText) {
  std::string name;
  DWORD folder = 0;
  if (!ParseDN(dn, &name, &folder) || folder == 1)
    return FailWith(LDAP_INVALID_DN_SYNTAX, errorText);
  return StoreContents(dn, name, bytes, FALSE, errorText);
}

BOOL CLDAPDirectory::StoreFileFromDisk(const std::string& localPath,
                                       const std::string& dn, BOOL manageSession,
                                       BOOL build, std::string* errorText) {
  OperationSession session(this, manageSession, errorText, {&localPath, &dn});
  if (!session.ok()) return FALSE;
  std::string bytes;
  if (!ReadLocalFile(localPath, &bytes)) return FALSE;
  return StoreContents(dn, FileNameOf(localPath), bytes, build, nullptr);
}

BOOL CLDAPDirectory::UploadFile(const std::string& dn, const std::string& localPath,
                                std::string* errorText) {
  OperationSession session(this, TRUE, errorText);
  if (!session.ok()) return FALSE;
  std::string bytes;
  if (!ReadLocalFile(localPath, &bytes))
    return ExplainLocalFileFailure(localPath, errorText);
  if (StoreDataToDN(dn, bytes, errorText)) return TRUE;
  if (currentError_ == LDAP_SERVER_DOWN) ExplainClosedConnection(bytes.size(), errorText);
  return FALSE;
}

BOOL CLDAPDirectory::FetchToFile(const std::string& dn, const std::string& localPath,
                                 BOOL manageSession, std::string* errorText) {
  OperationSession session(this, manageSession, errorText);
  if (!session.ok()) return FALSE;
  std::string bytes;
  if (!ReadContents(dn, &bytes, nullptr)) return FALSE;
  return WriteLocalFile(localPath, bytes) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Loaded files

std::string CLDAPDirectory::FetchToTempFile(const std::string& dn, BOOL* stored) {
  if (stored != nullptr) *stored = FALSE;
  const std::string path = CreateTempFileName();
  if (path.empty()) return path;
  OperationSession session(this, TRUE, nullptr);
  std::string bytes;
  ULONG code = LDAP_SUCCESS;
  ChangeStamp stamp;
  // A missing entry (or folder above it) is a new file and starts empty. Any
  // other failed read must not pass for an empty file: written back, it would
  // replace the stored contents.
  const bool read = session.ok() && ReadContents(dn, &bytes, &code, &stamp);
  const bool fetched = read || (session.ok() && code == LDAP_NO_SUCH_OBJECT);
  // The copy is scratch until it is stored back: its writes need not reach the
  // disk on the way.
  if (!fetched || !WriteLocalFile(path, bytes, FILE_ATTRIBUTE_TEMPORARY)) {
    DeleteFileA(path.c_str());
    return std::string();
  }
  if (stored != nullptr) *stored = read ? TRUE : FALSE;
  RememberFetchedCopy(path, std::move(bytes), read ? TRUE : FALSE, std::move(stamp));
  return path;
}

BOOL CLDAPDirectory::StoreCacheFile(const std::string& dn, const std::string& localPath,
                                    BOOL* current, std::string* errorText) {
  *current = FALSE;
  if (localPath.empty()) {
    ReportError(kLDAPParamError, TRUE, errorText);
    return FALSE;
  }
  const auto copy = fetched_.find(localPath);
  if (copy == fetched_.end()) return UploadFile(dn, localPath, errorText);
  if (!WriteBackMerging(dn, localPath, &copy->second, errorText)) return FALSE;
  *current = copy->second.stamp.attribute.empty() ? FALSE : TRUE;
  return TRUE;
}

BOOL CLDAPDirectory::ReleaseCacheFile(const std::string& dn, const std::string& localPath,
                                      BOOL writeBack, std::string* errorText) {
  if (localPath.empty()) {
    if (writeBack) ReportError(kLDAPParamError, TRUE, errorText);
    return FALSE;
  }
  BOOL current = FALSE;
  // A copy whose contents could not be stored is kept: it is the only one.
  if (writeBack && !StoreCacheFile(dn, localPath, &current, errorText)) return FALSE;
  DeleteFileA(localPath.c_str());
  fetched_.erase(localPath);
  return TRUE;
}

// ---------------------------------------------------------------------------
// Whole entries

BOOL CLDAPDirectory::FileExists(const std::string& dn, std::string* errorText) {
  OperationSession session(this, TRUE, errorText);
  if (!session.ok()) return FALSE;
  return Exists(dn, errorText);
}

BOOL CLDAPDirectory::IsWritable(const std::string& dn, std::string* errorText) {
  OperationSession session(this, TRUE, errorText);
  if (!session.ok()) return FALSE;
  if (Exists(dn, errorText)) return TRUE;
  // The probe entry goes again, the folders made for it stay: removing them
  // would race with another writer that is filling them, whose add would fail.
  const BOOL stored = StoreDataToDN(dn, std::string(), errorText);
  if (stored) DeleteEntry(dn, nullptr);
  return stored;
}

BOOL CLDAPDirectory::DeleteEntry(const std::string& dn, std::string* errorText) {
  if (SearchEntry(dn) != LDAP_SUCCESS) return FALSE;
  const ULONG code = api_.ldap_delete_sA(session_.get(), Text(dn));
  if (code == LDAP_NOT_ALLOWED_ON_NONLEAF) {
    ReportError(code, FALSE, errorText);
    return DeleteTree(dn, errorText);
  }
  return code == LDAP_SUCCESS ? TRUE : FALSE;
}

BOOL CLDAPDirectory::DeleteTree(const std::string& dn, std::string* errorText) {
  if (dn.empty() || !ApiReady()) return FailWith(kLDAPParamError, errorText);
  CLDAPItems children;
  ListChildren(dn, &children, nullptr);
  // Files first, then folders; a folder that is not empty is emptied first. The
  // listing knows each child's kind from its object class.
  for (int i = 0; i < children.GetCount(); ++i) {
    const CLDAPItem* child = children.GetAt(i);
    if (child->folder) continue;
    const ULONG code = api_.ldap_delete_sA(session_.get(), Text(child->name));
    if (code != LDAP_SUCCESS) ReportError(code, FALSE, errorText);
  }
  for (int i = 0; i < children.GetCount(); ++i) {
    const CLDAPItem* child = children.GetAt(i);
    if (!child->folder) continue;
    if (api_.ldap_delete_sA(session_.get(), Text(child->name)) != LDAP_SUCCESS)
      DeleteTree(child->name, nullptr);
  }
  return api_.ldap_delete_sA(session_.get(), Text(dn)) == LDAP_SUCCESS ? TRUE : FALSE;
}

BOOL CLDAPDirectory::RemoveEntry(const std::string& dn) {
  OperationSession session(this, TRUE, nullptr);
  if (!session.ok()) return FALSE;
  return DeleteEntry(dn, nullptr);
}

BOOL CLDAPDirectory::Rename(const std::string& oldDn, const std::string& newDn,
                            std::string* errorText) {
  std::vector<std::string> rdns;
  if (!ExplodeDN(newDn, &rdns)) return FALSE;
  std::string parent;
  for (std::size_t i = 1; i < rdns.size(); ++i) parent += (i == 1 ? "" : ",") + rdns[i];
  const ULONG code = api_.ldap_rename_ext_sA(
      session_.get(), Text(oldDn), Text(rdns.front()), Text(parent), 1, nullptr, nullptr);
  ReportError(code, FALSE, errorText);
  return code == LDAP_SUCCESS ? TRUE : FALSE;
}

BOOL CLDAPDirectory::RenameEntry(const std::string& oldDn, const std::string& newDn,
                                 std::string* errorText) {
  OperationSession session(this, TRUE, errorText);
  if (!session.ok()) return FALSE;
  if (!IsFolderDN(oldDn)) return Rename(oldDn, newDn, errorText);
  CLDAPItems children;
  ULONG code = LDAP_SUCCESS;
  ListChildrenChecked(oldDn, &children, nullptr, &code);
  if (code != LDAP_SUCCESS) return FailWith(code, errorText);
  if (children.GetCount() == 0) return Rename(oldDn, newDn, errorText);

  // A non-empty folder moves through a local copy, and its old tree is deleted
  // only after the copy succeeded. A target that is the folder itself (another
  // spelling) or lies inside it would be deleted with the old tree: the first is
  // left to the server's own rename, the second is refused.
  std::vector<std::string> oldRdns;
  std::vector<std::string> newRdns;
  if (!ExplodeDN(oldDn, &oldRdns) || !ExplodeDN(newDn, &newRdns))
    return FailWith(kLDAPParamError, errorText);
  if (newRdns.size() >= oldRdns.size()) {
    const std::size_t offset = newRdns.size() - oldRdns.size();
    bool inside = true;
    for (std::size_t i = 0; i < oldRdns.size() && inside; ++i)
      inside = EqualsIgnoreCase(oldRdns[i], newRdns[offset + i]);
    if (inside && offset == 0) return Rename(oldDn, newDn, errorText);
    if (inside) return FailWith(kLDAPParamError, errorText);
  }
  if (IsFolderDN(newDn) && !EnsureAncestors(newDn, FALSE, nullptr))
    return FailWith(kLDAPParamError, errorText);
  if (!CopyTreeViaTemp(oldDn, newDn, 1, FALSE, errorText)) return FALSE;
  return DeleteTree(oldDn, errorText);
}

// ---------------------------------------------------------------------------
// Copies

BOOL CLDAPDirectory::CopyToLocal(const std::string& dn, const std::string& localPath,
                                 std::string* errorText) {
  OperationSession session(this, TRUE, errorText, {&dn, &localPath});
  if (!session.ok()) return FALSE;
  DWORD folder = 0;
  if (!ParseDN(dn, nullptr, &folder)) return FailWith(LDAP_INVALID_DN_SYNTAX, errorText);
  if (folder) return CopyTreeToLocalRoot(dn, localPath, FALSE, errorText);
  return FetchToFile(dn, localPath, FALSE, errorText);
}

BOOL CLDAPDirectory::CopyTreeToLocal(const std::string& folderDn,
                                     const std::string& localFolder, BOOL manageSession,
                                     std::string* errorText) {
  OperationSession session(this, manageSession, errorText);
  if (!session.ok()) return FALSE;
  return CopyChildrenToLocal(folderDn, localFolder, FALSE, 0, errorText);
}

BOOL CLDAPDirectory::CopyTreeToLocalRoot(const std::string& folderDn,
                                         const std::string& localFolder,
                                         BOOL manageSession, std::string* errorText) {
  OperationSession session(this, manageSession, errorText);
  if (!session.ok()) return FALSE;
  return CopyChildrenToLocal(folderDn, localFolder, TRUE, 0, errorText);
}

// The children of `folderDn` into `localFolder`; with `folderIfEmpty` an empty
// folder stands for itself, so that it arrives as an empty subfolder.
BOOL CLDAPDirectory::CopyChildrenToLocal(const std::string& folderDn,
                                         const std::string& localFolder,
                                         BOOL folderIfEmpty, int depth,
                                         std::string* errorText) {
  if (depth > kMaxTreeDepth) return FALSE;
  CLDAPItems children;
  ULONG code = LDAP_SUCCESS;
  ListChildrenChecked(folderDn, &children, nullptr, &code);
  if (code != LDAP_SUCCESS) return FailWith(code, errorText);
  if (children.GetCount() == 0 && folderIfEmpty) {
    std::unique_ptr<CLDAPItem> self(new (std::nothrow)
                                        CLDAPItem(folderDn, IsFolderDN(folderDn)));
    if (self == nullptr || !children.Add(self.get(), FALSE)) return FALSE;
    self.release();
  }

  BOOL result = TRUE;
  const std::string folder = WithTrailingBackslash(localFolder);
  std::vector<std::pair<std::string, std::string>> subfolders;  // DN, local folder
  for (int i = 0; i < children.GetCount(); ++i) {
    const CLDAPItem* child = children.GetAt(i);
    std::string name;
    if (!ParseDN(child->name, &name, nullptr) || !IsSafeLocalName(name)) {
      ReportError(LDAP_INVALID_DN_SYNTAX, FALSE, errorText);
      result = FALSE;
      continue;
    }
    if (!MakeSureDirectoryPathExists(folder.c_str())) {
      result = FALSE;
      continue;
    }
    if (child->folder) {
      subfolders.emplace_back(child->name, WithTrailingBackslash(JoinName(folder, name)));
      continue;
    }
    if (!FetchToFile(child->name, JoinName(folder, name), FALSE, errorText))
      result = FALSE;
  }
  for (const auto& [dn, local] : subfolders) {
    if (!MakeSureDirectoryPathExists(local.c_str()) ||
        !CopyChildrenToLocal(dn, local, FALSE, depth + 1, errorText))
      result = FALSE;
  }
  return result;
}

BOOL CLDAPDirectory::UploadTree(const std::string& localFolder,
                                const std::string& parentDn, int mode, BOOL manageSession,
                                std::string* errorText) {
  OperationSession session(this, manageSession, errorText, {&localFolder, &parentDn});
  if (!session.ok()) return FALSE;
  std::string rootDn = parentDn;
  BOOL result = TRUE;
  if (mode == 2 && !CreateFolderUnder(localFolder, &rootDn, errorText, TRUE))
    result = FALSE;
  if (!UploadDirectory(StripTrailingBackslash(localFolder), rootDn, 0, errorText))
    result = FALSE;
  return result;
}

// Stores the files of one local folder below `dn` and creates its subfolders,
// then descends into them (directories in pre-order, as the search lists them).
BOOL CLDAPDirectory::UploadDirectory(const std::string& localFolder,
                                     const std::string& dn, int depth,
                                     std::string* errorText) {
  if (depth > kMaxTreeDepth) return FALSE;
  WIN32_FIND_DATAA data{};
  ScopedFind find =
      OpenedFind(FindFirstFileA(JoinName(localFolder, "*.*").c_str(), &data));
  if (find == nullptr) return FALSE;
  BOOL result = TRUE;
  std::vector<std::pair<std::string, std::string>> subfolders;  // local folder, DN
  do {
    const std::string name = BoundedText(data.cFileName, sizeof data.cFileName).data();
    if (name == "." || name == "..") continue;
    const std::string path = JoinName(localFolder, name);
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      std::string subfolderDn = dn;
      if (!CreateFolderUnder(path, &subfolderDn, errorText, TRUE)) result = FALSE;
      subfolders.emplace_back(path, subfolderDn);
      continue;
    }
    if (!StoreFileFromDisk(path, dn, FALSE, TRUE, errorText)) result = FALSE;
  } while (FindNextFileA(find.get(), &data));
  find.reset();
  for (const auto& [path, subfolderDn] : subfolders) {
    if (!UploadDirectory(path, subfolderDn, depth + 1, errorText)) result = FALSE;
  }
  return result;
}

BOOL CLDAPDirectory::CopyTreeViaTemp(const std::string& sourceDn,
                                     const std::string& targetDn, int mode,
                                     BOOL manageSession, std::string* errorText) {
  OperationSession session(this, manageSession, errorText);
  if (!session.ok()) return FALSE;
  std::string name;
  if (!ParseDN(sourceDn, &name, nullptr) || !IsSafeLocalName(name))
    return FailWith(LDAP_INVALID_DN_SYNTAX, errorText);
  const std::string temp = CreateTempDirectory();
  if (temp.empty()) return FALSE;
  const std::string localCopy = JoinName(temp, name);
  // The copy holds the source's contents, also when there are none, so that an
  // empty folder arrives as one folder and not as one inside another.
  BOOL result = MakeSureDirectoryPathExists(WithTrailingBackslash(localCopy).c_str()) &&
                CopyChildrenToLocal(sourceDn, localCopy, FALSE, 0, errorText) &&
                UploadTree(localCopy, targetDn, mode, FALSE, errorText);
  if (!DeleteContainingDirectory(localCopy)) result = FALSE;
  return result;
}

BOOL CLDAPDirectory::CopyWithin(const std::string& sourceDn, const std::string& targetDn,
                                std::string* errorText) {
  OperationSession session(this, TRUE, errorText, {&sourceDn, &targetDn});
  if (!session.ok()) return FALSE;
  std::string sourceName;
  DWORD sourceFolder = 0;
  if (!ParseDN(sourceDn, &sourceName, &sourceFolder))
    return FailWith(kLDAPParamError, errorText);
  if (sourceFolder) return CopyTreeViaTemp(sourceDn, targetDn, 2, FALSE, errorText);
  std::string bytes;
  if (!ReadContents(sourceDn, &bytes, nullptr)) return FALSE;
  std::string targetName;
  DWORD targetFolder = 0;
  if (!ParseDN(targetDn, &targetName, &targetFolder))
    return FailWith(kLDAPParamError, errorText);
  // Into a folder the file keeps its name; onto a file DN it takes that name.
  if (targetFolder) return StoreContents(targetDn, sourceName, bytes, TRUE, errorText);
  return StoreContents(targetDn, targetName, bytes, FALSE, errorText);
}

BOOL CLDAPDirectory::CopyFromLocal(const std::string& localPath, const std::string& dn,
                                   std::string* errorText) {
  OperationSession session(this, TRUE, errorText, {&localPath, &dn});
  if (!session.ok()) return FALSE;
  if (IsLocalDirectory(localPath)) return UploadTree(localPath, dn, 2, FALSE, errorText);
  return StoreFileFromDisk(localPath, dn, FALSE, IsFolderDN(dn), errorText);
}

}  // namespace kova
