// Whole local files as bytes, for the transfer of contents, and the words for a
// transfer that failed.
#ifndef KOVA_LDAP_LDAP_LOCAL_FILE_H_
#define KOVA_LDAP_LDAP_LOCAL_FILE_H_

#include <cstddef>
#include <string>

#include "windows.h"

namespace kova {

// The whole of a local file; false when it cannot be opened or read.
[[nodiscard]] bool ReadLocalFile(const std::string& path, std::string* bytes);
// Creates (or replaces) a local file holding `bytes` with `attributes` (a
// loaded file's copy is FILE_ATTRIBUTE_TEMPORARY); false when it cannot.
[[nodiscard]] bool WriteLocalFile(const std::string& path, const std::string& bytes,
                                  DWORD attributes = FILE_ATTRIBUTE_NORMAL);

// Explains the last error of a failed ReadLocalFile or WriteLocalFile of `path`
// in `errorText` (when given), in the system's message for it. FALSE, for the
// failed operation to return.
BOOL ExplainLocalFileFailure(const std::string& path, std::string* errorText);

// After a store of `size` bytes that ended with LDAP_SERVER_DOWN: adds to
// `errorText` (when given) that a server closes the connection on a request
// larger than it accepts, which it says nothing else about.
void ExplainClosedConnection(std::size_t size, std::string* errorText);

}  // namespace kova

#endif  // KOVA_LDAP_LDAP_LOCAL_FILE_H_
