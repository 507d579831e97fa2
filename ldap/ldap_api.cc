#include "ldap/ldap_api.h"

namespace kova {

BOOL LDAPApi::Load() {
  Unload();
  module_.reset(LoadLibraryA("wldap32.dll"));
  if (module_ == nullptr) {
    loadError_ = ERROR_MOD_NOT_FOUND;
    return FALSE;
  }
  bool all = true;
  // Every name is resolved even after a miss, so that the table shows which ones
  // the library has; only a complete table counts as loaded.
#define KOVA_LDAP_RESOLVE_ENTRY(entry)                                    \
  entry = ProcAs<decltype(entry)>(GetProcAddress(module_.get(), #entry)); \
  all = all && entry != nullptr;
  KOVA_LDAP_ENTRY_POINTS(KOVA_LDAP_RESOLVE_ENTRY)
#undef KOVA_LDAP_RESOLVE_ENTRY
#define KOVA_LDAP_RESOLVE_OPTIONAL(entry) \
  entry = ProcAs<decltype(entry)>(GetProcAddress(module_.get(), #entry));
  KOVA_LDAP_OPTIONAL_ENTRY_POINTS(KOVA_LDAP_RESOLVE_OPTIONAL)
#undef KOVA_LDAP_RESOLVE_OPTIONAL
  loadError_ = all ? ERROR_SUCCESS : ERROR_PROC_NOT_FOUND;
  loaded_ = all ? TRUE : FALSE;
  return loaded_;
}

void LDAPApi::Unload() {
  module_.reset();
  loaded_ = FALSE;
  loadError_ = ERROR_MOD_NOT_FOUND;
#define KOVA_LDAP_CLEAR_ENTRY(entry) entry = nullptr;
  KOVA_LDAP_ENTRY_POINTS(KOVA_LDAP_CLEAR_ENTRY)
  KOVA_LDAP_OPTIONAL_ENTRY_POINTS(KOVA_LDAP_CLEAR_ENTRY)
#undef KOVA_LDAP_CLEAR_ENTRY
}

DWORD LDAPApi::MapErrorToSystem(ULONG ldapCode) const {
  if (!loaded_) return loadError_;
  return LdapMapErrorToWin32(ldapCode);
}

}  // namespace kova
