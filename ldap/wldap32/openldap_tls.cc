// TLS on the OpenLDAP side: certificate verification that the machine's or the
// user's ldap.conf cannot switch off, and the reason a TLS step failed, which
// libldap reports as "(unknown error code)" for an untrusted certificate and for a
// host name mismatch alike.
#include <arpa/inet.h>
#include <ldap.h>
#include <strings.h>

#include <atomic>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "ldap/wldap32/openldap_client.h"

// See openldap_client.cc: these names are also exports of this library.
__asm__(".symver ldap_set_option,ldap_set_option@OPENLDAP_2.5");
__asm__(".symver ldap_get_option,ldap_get_option@OPENLDAP_2.5");
__asm__(".symver ldap_connect,ldap_connect@OPENLDAP_2.5");

namespace kova::wldap::ol {
namespace {

::LDAP* Raw(Session* session) { return reinterpret_cast<::LDAP*>(session); }

// Result codes up to this one come from the server (LDAP_OTHER); the client's own
// start at LDAP_SERVER_DOWN.
constexpr int kLastServerCode = 0x50;

// The diagnostic second connection gives up after this long.
constexpr timeval kProbeTimeout{10, 0};

std::string TakeText(char* text) {
  std::string copy = text != nullptr ? text : "";
  ldap_memfree(text);
  return copy;
}

std::string GlobalText(int option) {
  char* text = nullptr;
  if (ldap_get_option(nullptr, option, &text) != LDAP_OPT_SUCCESS) return std::string();
  return TakeText(text);
}

// Set while the configured trust store cannot be loaded.
std::atomic<bool> g_trust_store_unusable{false};

// Where the trusted certificates come from, for messages.
std::string TrustStoreText() {
  const std::string file = GlobalText(LDAP_OPT_X_TLS_CACERTFILE);
  const std::string dir = GlobalText(LDAP_OPT_X_TLS_CACERTDIR);
  if (file.empty() && dir.empty())
    return "no trusted certificates are configured (TLS_CACERT in ldap.conf, or "
           "LDAPTLS_CACERT)";
  std::string text = g_trust_store_unusable ? "the trusted certificates could not be "
                                              "loaded from "
                                            : "trusted certificates from ";
  if (!file.empty()) text += file;
  if (!file.empty() && !dir.empty()) text += " and ";
  if (!dir.empty()) text += dir;
  return text;
}

// A TLS context for the handshake of `ld`: verifying against the configured trust
// store, or (verify false) accepting any certificate, for the diagnosis only.
bool NewContext(::LDAP* ld, bool verify) {
  if (verify) {
    for (int option : {LDAP_OPT_X_TLS_CACERTFILE, LDAP_OPT_X_TLS_CACERTDIR,
                       LDAP_OPT_X_TLS_CRLFILE, LDAP_OPT_X_TLS_CIPHER_SUITE}) {
      const std::string value = GlobalText(option);
      if (!value.empty() &&
          ldap_set_option(ld, option, value.c_str()) != LDAP_OPT_SUCCESS)
        return false;
    }
  }
  const int require = verify ? LDAP_OPT_X_TLS_HARD : LDAP_OPT_X_TLS_ALLOW;
  const int is_server = 0;
  return ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &require) == LDAP_OPT_SUCCESS &&
         ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &is_server) == LDAP_OPT_SUCCESS;
}

// --- The names and validity of a certificate (DER) ---

// One DER element at the start of `in`, which then moves past it.
bool NextElement(std::string_view* in, unsigned char* tag, std::string_view* value) {
  if (in->size() < 2) return false;
  *tag = static_cast<unsigned char>((*in)[0]);
  size_t length = static_cast<unsigned char>((*in)[1]);
  size_t header = 2;
  if (length & 0x80) {
    const size_t bytes = length & 0x7f;
    if (bytes == 0 || bytes > 4 || in->size() < 2 + bytes) return false;
    length = 0;
    for (size_t i = 0; i < bytes; ++i)
      length = (length << 8) | static_cast<unsigned char>((*in)[2 + i]);
    header += bytes;
  }
  if (length > in->size() - header) return false;
  *value = in->substr(header, length);
  in->remove_prefix(header + length);
  return true;
}

constexpr std::string_view kCommonNameOid("\x55\x04\x03", 3);
constexpr std::string_view kSubjectAltNameOid("\x55\x1d\x11", 3);

struct CertificateFacts {
  std::vector<std::string> dns_names;
  std::vector<std::string> addresses;  // 4 or 16 bytes each
  std::vector<std::string> common_names;
  time_t not_before = 0;
  time_t not_after = 0;
  bool self_issued = false;
};

// UTCTime (YYMMDDHHMMSSZ) or GeneralizedTime (YYYYMMDDHHMMSSZ); 0 when unreadable.
time_t CertificateTime(unsigned char tag, std::string_view text) {
  if (text.empty() || text.back() != 'Z') return 0;
  std::string digits(text.substr(0, text.size() - 1));
  if (tag == 0x17 && digits.size() == 12)
    digits = (digits.compare(0, 2, "50") >= 0 ? "19" : "20") + digits;
  if (digits.size() != 14) return 0;
  for (char c : digits)
    if (c < '0' || c > '9') return 0;
  auto number = [&digits](size_t at, size_t n) {
    return std::stoi(digits.substr(at, n));
  };
  std::tm parts{};
  parts.tm_year = number(0, 4) - 1900;
  parts.tm_mon = number(4, 2) - 1;
  parts.tm_mday = number(6, 2);
  parts.tm_hour = number(8, 2);
  parts.tm_min = number(10, 2);
  parts.tm_sec = number(12, 2);
  return timegm(&parts);
}

void ReadCommonNames(std::string_view name, CertificateFacts* facts) {
  unsigned char tag = 0;
  std::string_view rdn, pair;
  while (NextElement(&name, &tag, &rdn)) {
    while (NextElement(&rdn, &tag, &pair)) {
      std::string_view oid, value;
      if (NextElement(&pair, &tag, &oid) && oid == kCommonNameOid &&
          NextElement(&pair, &tag, &value))
        facts->common_names.emplace_back(value);
    }
  }
}

void ReadAltNames(std::string_view extensions, CertificateFacts* facts) {
  unsigned char tag = 0;
  std::string_view list, extension;
  if (!NextElement(&extensions, &tag, &list)) return;
  while (NextElement(&list, &tag, &extension)) {
    std::string_view oid, value;
    if (!NextElement(&extension, &tag, &oid) || oid != kSubjectAltNameOid) continue;
    // After the optional critical flag, the OCTET STRING that holds the names.
    bool found = false;
    while (!found && NextElement(&extension, &tag, &value)) found = tag == 0x04;
    std::string_view names, name;
    if (!found || !NextElement(&value, &tag, &names)) return;
    while (NextElement(&names, &tag, &name)) {
      if (tag == 0x82) facts->dns_names.emplace_back(name);
      if (tag == 0x87) facts->addresses.emplace_back(name);
    }
  }
}

bool ReadCertificate(std::string_view der, CertificateFacts* facts) {
  unsigned char tag = 0;
  std::string_view certificate, tbs, field;
  if (!NextElement(&der, &tag, &certificate) || !NextElement(&certificate, &tag, &tbs))
    return false;
  std::vector<std::pair<unsigned char, std::string_view>> fields;
  while (NextElement(&tbs, &tag, &field)) fields.emplace_back(tag, field);
  // version [0] is optional; then serial, signature, issuer, validity, subject, key.
  size_t at = !fields.empty() && fields[0].first == 0xa0 ? 1 : 0;
  if (fields.size() < at + 6) return false;
  const std::string_view issuer = fields[at + 2].second;
  std::string_view validity = fields[at + 3].second, when;
  const std::string_view subject = fields[at + 4].second;
  facts->self_issued = issuer == subject;
  if (NextElement(&validity, &tag, &when)) facts->not_before = CertificateTime(tag, when);
  if (NextElement(&validity, &tag, &when)) facts->not_after = CertificateTime(tag, when);
  ReadCommonNames(subject, facts);
  for (size_t i = at + 6; i < fields.size(); ++i)
    if (fields[i].first == 0xa3) ReadAltNames(fields[i].second, facts);
  return true;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A certificate name for `host`: exact, or "*.rest" for a host "label.rest".
bool NameFits(std::string_view pattern, std::string_view host) {
  if (SameText(pattern, host)) return true;
  const size_t dot = host.find('.');
  return pattern.size() > 2 && pattern.substr(0, 2) == "*." &&
         dot != std::string_view::npos && SameText(pattern.substr(1), host.substr(dot));
}

// libldap's test: the alternative names of the host's kind, then the common names.
bool CertificateNames(const CertificateFacts& facts, const std::string& host) {
  unsigned char address[16];
  const bool v4 = inet_pton(AF_INET, host.c_str(), address) == 1;
  const bool v6 = !v4 && inet_pton(AF_INET6, host.c_str(), address) == 1;
  if (v4 || v6) {
    const std::string_view wanted(reinterpret_cast<char*>(address), v4 ? 4 : 16);
    for (const std::string& a : facts.addresses)
      if (a == wanted) return true;
  } else {
    for (const std::string& name : facts.dns_names)
      if (NameFits(name, host)) return true;
  }
  for (const std::string& name : facts.common_names)
    if (NameFits(name, host)) return true;
  return false;
}

std::string NameList(const CertificateFacts& facts) {
  std::string list;
  auto add = [&list](const std::string& name) {
    list += list.empty() ? "" : ", ";
    list += name;
  };
  for (const std::string& name : facts.dns_names) add(name);
  for (const std::string& a : facts.addresses) {
    char text[INET6_ADDRSTRLEN] = "";
    if (inet_ntop(a.size() == 4 ? AF_INET : AF_INET6, a.data(), text, sizeof text))
      add(text);
  }
  if (list.empty())
    for (const std::string& name : facts.common_names) add(name);
  return list.empty() ? "no host" : list;
}

std::string Day(time_t when) {
  std::tm parts{};
  gmtime_r(&when, &parts);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
  return text;
}

// Why a certificate that libldap refused is refused; `der` came from a handshake
// that did not verify it.
std::string CertificateReason(const std::string& der, const std::string& host) {
  CertificateFacts facts;
  if (!ReadCertificate(der, &facts))
    return "the server's certificate could not be verified (" + TrustStoreText() + ")";
  if (!CertificateNames(facts, host))
    return "the server's certificate does not name " + host + " (it names " +
           NameList(facts) + ")";
  const time_t now = std::time(nullptr);
  if (facts.not_after != 0 && facts.not_after < now)
    return "the server's certificate expired on " + Day(facts.not_after);
  if (facts.not_before > now)
    return "the server's certificate is valid only from " + Day(facts.not_before);
  return std::string(
             "the server's certificate is not signed by a trusted certificate "
             "authority") +
         (facts.self_issued ? " (it is self-signed)" : "") + "; " + TrustStoreText();
}

std::string FirstUriHost(Session* session, std::string* uri) {
  char* uris = nullptr;
  if (ldap_get_option(Raw(session), LDAP_OPT_URI, &uris) != LDAP_OPT_SUCCESS) return "";
  *uri = TakeText(uris);
  const size_t space = uri->find(' ');
  if (space != std::string::npos) uri->resize(space);
  LDAPURLDesc* parts = nullptr;
  if (ldap_url_parse(uri->c_str(), &parts) != LDAP_URL_SUCCESS) return "";
  std::string host = parts->lud_host != nullptr ? parts->lud_host : "";
  ldap_free_urldesc(parts);
  return host;
}

// A second handshake with the first server of `session` that accepts any
// certificate, to learn why the real one failed. It sends nothing but the StartTLS
// request (for StartTLS) and an unbind.
std::string ProbeHandshake(Session* session, bool start_tls) {
  std::string uri;
  const std::string host = FirstUriHost(session, &uri);
  ::LDAP* probe = nullptr;
  if (host.empty() || ldap_initialize(&probe, uri.c_str()) != LDAP_SUCCESS)
    return "no TLS session could be established";
  const int version = LDAP_VERSION3;
  std::string reason;
  if (ldap_set_option(probe, LDAP_OPT_PROTOCOL_VERSION, &version) != LDAP_OPT_SUCCESS ||
      ldap_set_option(probe, LDAP_OPT_NETWORK_TIMEOUT, &kProbeTimeout) !=
          LDAP_OPT_SUCCESS ||
      ldap_set_option(probe, LDAP_OPT_TIMEOUT, &kProbeTimeout) != LDAP_OPT_SUCCESS ||
      !NewContext(probe, false)) {
    reason = "no TLS session could be established";
  } else if (int rc = start_tls ? ldap_start_tls_s(probe, nullptr, nullptr)
                                : ldap_connect(probe);
             rc != LDAP_SUCCESS) {
    char* detail = nullptr;
    ldap_get_option(probe, LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail);
    std::string text = TakeText(detail);
    if (text.empty()) text = ldap_err2string(rc);
    reason = "no TLS session could be established: " + text;
  } else {
    berval der{};
    if (ldap_get_option(probe, LDAP_OPT_X_TLS_PEERCERT, &der) == LDAP_OPT_SUCCESS &&
        der.bv_val != nullptr) {
      reason = CertificateReason(std::string(der.bv_val, der.bv_len), host);
      ldap_memfree(der.bv_val);
    } else {
      reason =
          "the server's certificate could not be verified (" + TrustStoreText() + ")";
    }
  }
  ldap_unbind_ext(probe, nullptr, nullptr);
  return reason;
}

}  // namespace

void RequireVerifiedTls(Session* session) {
  // A context of the session's own, freed with it. Sharing one between sessions
  // would save loading the trust store each time (about 15 ms for the system
  // bundle), but libldap offers no public call that drops the reference a shared
  // context would keep, and this library may be unloaded and loaded many times.
  ::LDAP* ld = Raw(session);
  const bool usable = NewContext(ld, true);
  g_trust_store_unusable = !usable;
  if (usable) return;
  // No usable trust store: a context without trusted certificates, so that every
  // handshake fails (the reason then names the trust store) instead of falling
  // back to the process's default context, which ldap.conf may have relaxed.
  for (int option : {LDAP_OPT_X_TLS_CACERTFILE, LDAP_OPT_X_TLS_CACERTDIR,
                     LDAP_OPT_X_TLS_CRLFILE, LDAP_OPT_X_TLS_CIPHER_SUITE})
    (void)ldap_set_option(ld, option, nullptr);
  const int hard = LDAP_OPT_X_TLS_HARD;
  const int is_server = 0;
  (void)ldap_set_option(ld, LDAP_OPT_X_TLS_REQUIRE_CERT, &hard);
  (void)ldap_set_option(ld, LDAP_OPT_X_TLS_NEWCTX, &is_server);
}

void ClearDiagnostic(Session* session) {
  (void)ldap_set_option(Raw(session), LDAP_OPT_DIAGNOSTIC_MESSAGE, nullptr);
}

std::string TlsFailureReason(Session* session, bool start_tls, int code) {
  char* detail = nullptr;
  ldap_get_option(Raw(session), LDAP_OPT_DIAGNOSTIC_MESSAGE, &detail);
  const std::string diagnostic = TakeText(detail);
  // A result code from the server: it answered the StartTLS request with a refusal.
  if (start_tls && code > 0 && code <= kLastServerCode) {
    return "the server refused StartTLS: " +
           (diagnostic.empty() ? std::string(ldap_err2string(code)) : diagnostic);
  }
  // libldap leaves a diagnostic after a failed handshake, none after a failed TCP
  // connect, which is no TLS matter.
  if (diagnostic.empty()) return std::string();
  return ProbeHandshake(session, start_tls);
}

}  // namespace kova::wldap::ol
