#include "model/kova_item.h"

#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "model/kova.h"
#include "model/kova_ldap.h"
#include "model/profile_type.h"

namespace kova {
namespace {

struct FindCloser {
  void operator()(HANDLE handle) const { FindClose(handle); }
};
using FindHandle = std::unique_ptr<void, FindCloser>;

// `pattern` is lower-cased already. ".*" passes everything; otherwise the
// entry's extension (the whole name when it has no dot) must occur in the
// pattern, so one pattern may list several extensions.
bool PassesEntryTest(std::string_view pattern, std::string_view name) {
  if (pattern == ".*") return true;
  const std::string_view::size_type dot = name.rfind('.');
  if (dot != std::string_view::npos) name.remove_prefix(dot);
  return FindIgnoreCase(pattern, name) != std::string_view::npos;
}

// Appends a new item for one entry, its path converted by `kova` or, with
// `isKovaPath`, taken as it is; an item that cannot be made or appended is
// skipped.
bool AppendEntry(CKovaItems& items, std::string path, CKova* kova, DWORD kind,
                 bool isKovaPath = false) {
  CKovaItem* item = new (std::nothrow) CKovaItem;
  if (item == nullptr) return false;
  if (isKovaPath) {
    item->Bind(std::move(path), kova);
  } else {
    item->Set(path, kova);
  }
  item->SetKind(kind);
  if (items.Add(item, FALSE)) return true;
  delete item;
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// CKovaItem

CKovaItem* CKovaItem::Clone() const {
  CKovaItem* copy = new (std::nothrow) CKovaItem;
  if (copy != nullptr) copy->CopyFrom(*this);
  return copy;
}

void CKovaItem::CopyFrom(const CKovaItem& other) {
  if (&other == this) return;
  path_ = other.path_;
  kova_ = other.kova_;
  kind_ = other.kind_;
}

void CKovaItem::Set(const std::string& path, CKova* kova) {
  path_ = kova != nullptr ? kova->ToKovaPath(path) : path;
  kova_ = kova;
}

std::string CKovaItem::GetPath(BOOL resolved) const {
  if (resolved && kova_ != nullptr) return kova_->ToResolvedPath(path_);
  return path_;
}

std::string CKovaItem::GetName(BOOL keepExtension) const {
  std::string name = FileNameOf(path_);
  if (keepExtension || kind_ == kKovaItemFolder) return name;
  return StripExtension(name);
}

LONG CKovaItem::GetTypeCode() const {
  if (kova_ == nullptr) return 0;
  return ProfileTypeOf(path_);
}

BOOL CKovaItem::IsFileSystemItem() const {
  if (kova_ == nullptr) return FALSE;
  return kova_->IsActivePathLDAP() ? FALSE : TRUE;
}

BOOL CKovaItem::CopyTo(const CKovaItem& destination, BOOL failIfExists) const {
  if (kova_ == nullptr) return FALSE;
  return kova_->CopyFile(path_, destination.GetPath(FALSE), destination.kova(),
                         failIfExists);
}

// ---------------------------------------------------------------------------
// CKovaItems

CKovaItems::~CKovaItems() {
  delete ownKovas_;
  RemoveAll(ownsElements_);
}

BOOL CKovaItems::AddPath(const std::string& path, CKovas* kovas) {
  if (kovas == nullptr) {
    if (ownKovas_ == nullptr) ownKovas_ = new (std::nothrow) CKovas(kKovasKeyPath);
    if (ownKovas_ == nullptr) return FALSE;
    kovas = ownKovas_;
  }
  CKovaItem* item = new (std::nothrow) CKovaItem;
  if (item == nullptr) return FALSE;
  kovas->ResolveItem(path, item);
  if (Add(item, FALSE)) return TRUE;
  delete item;
  return FALSE;
}

BOOL CKovaItems::Add(CKovaItem* item, BOOL clone) {
  if (item == nullptr) return FALSE;
  if (!clone) return items_.Append(item) ? TRUE : FALSE;
  CKovaItem* copy = item->Clone();
  if (copy == nullptr) return FALSE;
  if (items_.Append(copy)) return TRUE;
  delete copy;
  return FALSE;
}

BOOL CKovaItems::AppendClones(const CKovaItems& other) {
  // Counted once, so that appending a list to itself copies each item once.
  const int count = other.GetCount();
  BOOL all = TRUE;
  for (int i = 0; i < count; ++i) {
    CKovaItem* item = other.GetAt(i);
    if (item != nullptr && !Add(item, TRUE)) all = FALSE;
  }
  return all;
}

void CKovaItems::RemoveAll(BOOL deleteElements) { items_.Clear(deleteElements != FALSE); }

BOOL CKovaItems::RemoveByPath(const std::string& path) {
  for (int i = 0; i < items_.count(); ++i) {
    if (EqualsIgnoreCase(items_.at(i)->GetPath(FALSE), path)) return Remove(items_.at(i));
  }
  return FALSE;
}

BOOL CKovaItems::Remove(CKovaItem* item) {
  const int index = items_.IndexOf(item);
  if (index < 0) return FALSE;
  items_.RemoveAt(index);
  if (ownsElements_) delete item;
  return TRUE;
}

int CKovaItems::Enumerate(const CKovaItem* folderItem, const std::string& filter) {
  if (folderItem == nullptr) return 0;
  // Without a Kova the folder cannot be resolved against anything.
  CKova* kova = folderItem->kova();
  if (kova == nullptr) return 0;

  const std::string path = folderItem->GetPath(FALSE);
  std::string pattern = filter;
  std::string folder = path;
  if (filter.empty()) {
    pattern = FileNameOf(path);
    folder = CutAtLastBackslash(path);
  }
  if (folder.empty()) return 0;
  // A bare "<name>" (as cutting "<name>\*.ext" leaves it) is the Kova's root,
  // as ContainsPath takes it; the root's replacement needs the backslash.
  if (folder.find('\\') == std::string::npos) folder += '\\';
  pattern = ToLowerAscii(pattern);
  const std::string target = kova->ToResolvedPath(folder);

  if (kova->IsActivePathLDAP()) {
    CLDAPDirectory* directory = kova->GetLDAPDirectory();
    if (directory == nullptr) return 0;
    std::vector<LDAPChild> children;
    LDAPListChildren(*directory, target, folder, &children);
    for (const LDAPChild& child : children) {
      if (child.folder) {
        AppendEntry(*this, child.name, kova, kKovaItemFolder);
        continue;
      }
      if (!PassesEntryTest(pattern, FileNameOf(child.name))) continue;
      AppendEntry(*this, child.name, kova, 0);
    }
    return GetCount();
  }

  // Names and the folder bit are all the entries need: the basic search spares a
  // look-up of sizes and times per entry.
  WIN32_FIND_DATAA data;
  const HANDLE first =
      FindFirstFileExA(JoinName(target, "*.*").c_str(), FindExInfoBasic, &data,
                       FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (first == INVALID_HANDLE_VALUE) return 0;
  const FindHandle find(first);
  // The folder's Kova path is made once. The conversion swaps the active path,
  // which ends in a backslash, so it only ever changes the folder part: an
  // entry's Kova path is the folder's and the name, unless the name itself holds
  // a backslash (a POSIX name may), which takes the whole conversion.
  const std::string folderPath = JoinName(target, "");
  const std::string kovaFolder = kova->ToKovaPath(folderPath);
  int appended = 0;
  do {
    const std::string_view name = BoundedText(data.cFileName, sizeof(data.cFileName));
    if (name == "." || name == "..") continue;
    const bool isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (!isFolder && !PassesEntryTest(pattern, name)) continue;
    const DWORD kind = isFolder ? kKovaItemFolder : 0;
    // The name stays whole: "x:y.lms" or "name " are names of this folder.
    const bool plainName = name.find('\\') == std::string_view::npos;
    std::string path;
    path.reserve((plainName ? kovaFolder.size() : folderPath.size()) + name.size());
    path.append(plainName ? kovaFolder : folderPath).append(name);
    if (AppendEntry(*this, std::move(path), kova, kind, plainName)) ++appended;
  } while (FindNextFileA(find.get(), &data));
  return appended;
}

}  // namespace kova
