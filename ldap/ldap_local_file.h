// Whole local files as bytes, for the transfer of contents.
#ifndef KOVA_LDAP_LDAP_LOCAL_FILE_H_
#define KOVA_LDAP_LDAP_LOCAL_FILE_H_

#include <string>

#include "windows.h"

namespace kova {

// The whole of a local file; false when it cannot be opened or read.
[[nodiscard]] bool ReadLocalFile(const std::string& path, std::string* bytes);
// Creates (or replaces) a local file holding `bytes` with `attributes` (a
// loaded file's copy is FILE_ATTRIBUTE_TEMPORARY); false when it cannot.
[[nodiscard]] bool WriteLocalFile(const std::string& path, const std::string& bytes,
                                  DWORD attributes = FILE_ATTRIBUTE_NORMAL);

}  // namespace kova

#endif  // KOVA_LDAP_LDAP_LOCAL_FILE_H_
