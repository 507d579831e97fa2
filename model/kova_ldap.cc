/*
 * Connects the model's paths to the LDAP back end. CreateLDAPDirectory builds a back end from a
 * path's LDAP settings and the name of the Kova that owns the path, then sets its base DN from the
 * path's expanded text. IsLDAPPathAvailable tests that base DN either through a back end the
 * caller supplies or through a temporary one that is destroyed on return. The other functions each
 * forward one call to CLDAPDirectory, so callers never need its full type. LDAPListChildren also
 * copies the back end's item list into plain LDAPChild records.
 */
#include "model/kova_ldap.h"

#include <memory>
#include <new>

#include "ldap/ldap_directory.h"
#include "ldap/ldap_items.h"
#include "model/kova.h"
#include "model/kova_path.h"

namespace kova {

namespace {

// The registry key name of the Kova that owns `path`; empty without one.
std::string OwningKovaName(const CKovaPath& path) {
  // Both links of the chain path → CKovaPaths → CKova are checked, so a path outside any
  // collection, or a collection without a Kova, yields an empty name rather than dereferencing
  // null.
  if (path.owner() == nullptr || path.owner()->owner() == nullptr) return std::string();
  return path.owner()->owner()->name();
}

}  // namespace

BOOL IsLDAPPathAvailable(CKovaPath& path, CLDAPDirectory* directory,
                         std::string* errorText) {
  // This holds a back end only when the caller passed none, and it is destroyed on return, so its
  // session lasts for this one test only.
  LDAPDirectoryPtr temporary;
  if (directory == nullptr) {
    temporary = CreateLDAPDirectory(path);
    // When no back end can be built, the path counts as unavailable and errorText is left
    // untouched.
    if (temporary == nullptr) return FALSE;
    directory = temporary.get();
  }
  // The path text is the base DN; a trailing backslash is not part of it.
  return directory->FileExists(directory->PathToDN(path.GetExpandedPath()), errorText);
}

LDAPDirectoryPtr CreateLDAPDirectory(CKovaPath& path) {
  try {
    // nothrow new gives null if the object cannot be allocated, while the catch covers bad_alloc
    // thrown when building the owner name or by the constructor; in both cases the caller sees
    // null.
    LDAPDirectoryPtr directory(
        new (std::nothrow) CLDAPDirectory(&path.ldapSettings(), OwningKovaName(path)));
    if (directory != nullptr)
      directory->SetBaseDN(directory->PathToDN(path.GetExpandedPath()));
    return directory;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// This is defined here, where CLDAPDirectory is complete, so LDAPDirectoryPtr can be destroyed in
// code that sees only the forward declaration.
void LDAPDirectoryDeleter::operator()(CLDAPDirectory* directory) const {
  delete directory;
}

void LDAPHoldSession(CLDAPDirectory& directory, BOOL hold) {
  directory.HoldSession(hold);
}

std::string LDAPPathToDN(CLDAPDirectory& directory, const std::string& pathText) {
  return directory.PathToDN(pathText);
}

std::string LDAPFetchToTempFile(CLDAPDirectory& directory, const std::string& dn,
                                BOOL* stored) {
  return directory.FetchToTempFile(dn, stored);
}

BOOL LDAPStoreCacheFile(CLDAPDirectory& directory, const std::string& dn,
                        const std::string& localPath, BOOL* current,
                        std::string* errorText) {
  return directory.StoreCacheFile(dn, localPath, current, errorText);
}

BOOL LDAPReleaseCacheFile(CLDAPDirectory& directory, const std::string& dn,
                          const std::string& localPath, BOOL writeBack,
                          std::string* errorText) {
  return directory.ReleaseCacheFile(dn, localPath, writeBack, errorText);
}

BOOL LDAPFileExists(CLDAPDirectory& directory, const std::string& dn,
                    std::string* errorText) {
  return directory.FileExists(dn, errorText);
}

BOOL LDAPIsWritable(CLDAPDirectory& directory, const std::string& dn,
                    std::string* errorText) {
  return directory.IsWritable(dn, errorText);
}

BOOL LDAPRemoveEntry(CLDAPDirectory& directory, const std::string& dn) {
  return directory.RemoveEntry(dn);
}

BOOL LDAPRenameEntry(CLDAPDirectory& directory, const std::string& oldDn,
                     const std::string& newDn, std::string* errorText) {
  return directory.RenameEntry(oldDn, newDn, errorText);
}

BOOL LDAPCopyToLocal(CLDAPDirectory& directory, const std::string& dn,
                     const std::string& localPath, std::string* errorText) {
  return directory.CopyToLocal(dn, localPath, errorText);
}

BOOL LDAPCopyWithin(CLDAPDirectory& directory, const std::string& sourceDn,
                    const std::string& targetDn, std::string* errorText) {
  return directory.CopyWithin(sourceDn, targetDn, errorText);
}

BOOL LDAPCopyFromLocal(CLDAPDirectory& directory, const std::string& localPath,
                       const std::string& dn, std::string* errorText) {
  return directory.CopyFromLocal(localPath, dn, errorText);
}

DWORD LDAPGetCurrentError(CLDAPDirectory& directory) {
  return directory.GetCurrentError();
}

int LDAPListChildren(CLDAPDirectory& directory, const std::string& dn,
                     const std::string& displayPrefix, std::vector<LDAPChild>* children) {
  // A null output vector gives 0 without touching the directory.
  if (children == nullptr) return 0;
  children->clear();
  CLDAPItems items;
  directory.ListChildrenConnected(dn, &items, &displayPrefix);
  for (int i = 0; i < items.GetCount(); ++i) {
    const CLDAPItem* item = items.GetAt(i);
    // A child lists as a folder only when the item's folder field is exactly 1; any other value
    // lists as a file.
    children->push_back(LDAPChild{item->name, item->folder == 1});
  }
  return static_cast<int>(children->size());
}

}  // namespace kova
