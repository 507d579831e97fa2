// The box text the directory shows for an LDAP failure, as the tests expect it.
#ifndef KOVA_LDAP_TESTING_LDAP_ERROR_TEXT_H_
#define KOVA_LDAP_TESTING_LDAP_ERROR_TEXT_H_

#include <string>

#include "files/error_message.h"
#include "ldap/ldap_api.h"
#include "ldap/ldap_settings.h"

namespace kova::test {

// "LDAP: ", the system text for an LDAP result code, the line naming the
// server of `settings` and, when there is one, the server's reason.
inline std::string LdapErrorText(const LDAPApi& api, ULONG ldapCode,
                                 const LDAPSettings& settings,
                                 const std::string& reason = "") {
  std::string text;
  ComposeErrorMessage(api.LdapMapErrorToWin32(ldapCode), nullptr, kMessageCaption, &text);
  const std::string host = settings.host.empty() ? "(default host)" : settings.host;
  text = "LDAP: " + text + "Server: " + host + ":" +
         std::to_string(settings.port != 0 ? settings.port : 389) + " (LDAP result " +
         std::to_string(ldapCode) + ")\r\n";
  if (!reason.empty()) text += "Reason given by the server: " + reason + "\r\n";
  return text;
}

}  // namespace kova::test

#endif  // KOVA_LDAP_TESTING_LDAP_ERROR_TEXT_H_
