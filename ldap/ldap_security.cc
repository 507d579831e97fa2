// Transport security of the LDAP back end: the session a path's Security value
// asks for, the TLS step before any bind, the report of a failed one, and the
// warning that a password is about to travel unencrypted.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/text.h"
#include "files/error_message.h"
#include "ldap/ldap_directory.h"

namespace kova {

namespace {

// The library's reason for a failure is shown up to this many bytes.
constexpr std::size_t kMaxReason = 512;

// One warning per process, whichever Kova connects first.
std::atomic<bool> g_plainPasswordWarned{false};

bool IsLoopbackName(std::string_view host) {
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  const std::string name = ToLowerAscii(host);
  const std::string_view suffix = ".localhost";
  if (name == "localhost" || name == "::1" || name == "0:0:0:0:0:0:0:1" ||
      name == "::ffff:127.0.0.1")
    return true;
  if (name.size() > suffix.size() &&
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
    return true;
  // 127.0.0.0/8 in dotted form: four decimal parts, the first 127.
  int parts = 0;
  std::size_t at = 0;
  while (at <= name.size()) {
    std::size_t end = name.find('.', at);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(at, end - at);
    if (part.empty() || part.size() > 3 ||
        !std::all_of(part.begin(), part.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
      return false;
    if (parts == 0 && part != "127") return false;
    ++parts;
    at = end + 1;
  }
  return parts == 4;
}

// Whether every host of a host text ("name", "name:port", "[v6]:port", several
// separated by spaces) is this machine by its spelling. Names are not resolved:
// one that resolves to a loopback address still counts as remote, which can only
// cause a warning too many. An empty text is the platform's default server.
bool IsLoopbackHostText(const std::string& text) {
  bool any = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string_view host(text.data() + at, end - at);
    at = end + 1;
    if (host.empty()) continue;
    any = true;
    if (host.front() == '[') {
      host = host.substr(1, host.find(']') - 1);
    } else if (host.find(':') == host.rfind(':') && host.find(':') != host.npos) {
      host = host.substr(0, host.find(':'));  // name:port; a bare IPv6 address stays
    }
    if (!IsLoopbackName(host)) return false;
  }
  return any;
}

std::string SecurityValueProblem(DWORD security) {
  if (security == kLDAPSecurityUnreadable)
    return "the path's Security value is not a REG_DWORD; it must be 0 (none), "
           "1 (StartTLS) or 2 (LDAP over TLS)";
  return "the path's Security value " + std::to_string(security) +
         " is not 0 (none), 1 (StartTLS) or 2 (LDAP over TLS)";
}

}  // namespace

LDAP* CLDAPDirectory::OpenSession() {
  std::string host = settings_->host;
  if (settings_->security == kLDAPSecurityLDAPS)
    return api_.ldap_sslinitA(host.data(), settings_->port, 1);
  return api_.ldap_initA(host.data(), settings_->port);
}

BOOL CLDAPDirectory::SecureSession(std::string* errorText) {
  const DWORD security = settings_->security;
  if (security != kLDAPSecurityStartTLS && security != kLDAPSecurityLDAPS) {
    ReportSecurityFailure(kLDAPParamError, SecurityValueProblem(security), errorText);
    return FALSE;
  }
  // The connection is made here, whatever the time-out: LDAP over TLS completes
  // its handshake, StartTLS gets an open connection, and a failure is reported as
  // the TLS failure it is before a bind could be tried.
  l_timeval timeout = {LONG(std::min<DWORD>(settings_->connectTimeout, DWORD(INT32_MAX))),
                       0};
  const bool ownTimeout = settings_->connectTimeout != kLDAPDefaultConnectTimeout;
  ULONG result = api_.ldap_connect(session_.get(), ownTimeout ? &timeout : nullptr);
  if (result == LDAP_SUCCESS && security == kLDAPSecurityStartTLS) {
    ULONG serverResult = 0;
    LDAPMessage* response = nullptr;
    result = api_.ldap_start_tls_sA(session_.get(), &serverResult, &response, nullptr,
                                    nullptr);
    if (response != nullptr) api_.ldap_msgfree(response);
  }
  if (result == LDAP_SUCCESS) return TRUE;
  ReportSecurityFailure(result, LibraryReason(), errorText);
  return FALSE;
}

std::string CLDAPDirectory::LibraryReason() {
  PCHAR text = nullptr;
  if (session_.get() == nullptr ||
      api_.ldap_get_option(session_.get(), LDAP_OPT_ERROR_STRING, &text) !=
          LDAP_SUCCESS ||
      text == nullptr)
    return std::string();
  std::string reason(BoundedText(text, kMaxReason));
  std::replace_if(
      reason.begin(), reason.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return reason;
}

void CLDAPDirectory::ReportSecurityFailure(ULONG code, const std::string& reason,
                                           std::string* errorText) {
  sharedInfo_.SetLastLDAPError(code);
  currentError_ = code;
  // The reason is the client library's (for a refused StartTLS it quotes the
  // server); an explanation kept from an earlier answer does not belong here.
  RecordServerReason(0);
  std::string message = GetErrorText();
  if (!reason.empty()) message += "Reason: " + reason + "\r\n";
  if (errorText != nullptr) *errorText = message;
  MessageBoxA(nullptr, message.c_str(), kMessageCaption, MB_OK | MB_ICONERROR);
}

void CLDAPDirectory::WarnOfPlainTextPassword() {
  if (settings_->security != kLDAPSecurityNone || IsLoopbackHostText(settings_->host))
    return;
  if (g_plainPasswordWarned.exchange(true)) return;
  const std::string message =
      "The password for " + settings_->userName + " is sent to the directory server " +
      ServerName() +
      " unencrypted: anyone on the network path can read it. Set the Kova path's "
      "Security value to 1 (StartTLS) or 2 (LDAP over TLS) to protect it.";
  MessageBoxA(nullptr, message.c_str(), kMessageCaption, MB_OK | MB_ICONWARNING);
}

}  // namespace kova
