#include "model/unsaved_store.h"

#include "model/kova.h"
#include "model/kova_ldap.h"

namespace kova {

BOOL StoreUnsavedCopy(CKovas& kovas, const UnsavedCopy& copy, std::string* errorText) {
  std::string reason;
  CKova* kova = kovas.FindKova(copy.kovaPath, FALSE);
  CLDAPDirectory* directory = kova != nullptr ? kova->GetLDAPDirectory() : nullptr;
  if (kova == nullptr) {
    reason = "No Kova holds " + copy.kovaPath + ".";
  } else if (directory == nullptr) {
    // Its first path is unreachable and a folder stands in, or the definition
    // changed: the copy would land somewhere its readers do not look.
    reason = "The Kova " + kova->name() + " is not stored in an LDAP directory now.";
  } else if (LDAPReleaseCacheFile(*directory, kova->ToResolvedPath(copy.kovaPath),
                                  copy.path, TRUE, &reason)) {
    // The store removed the copy; its metadata follows.
    DiscardUnsavedCopy(copy);
    return TRUE;
  }
  if (reason.empty()) reason = "The copy could not be stored.";
  RecordUnsavedCopyFailure(copy, reason);
  if (errorText != nullptr) *errorText = reason;
  return FALSE;
}

}  // namespace kova
