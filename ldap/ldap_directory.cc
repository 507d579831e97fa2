// Construction, the connect-and-bind sequence with its credentials step, and
// error reporting of the LDAP back end.
#include "ldap/ldap_directory.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "common/bstr_convert.h"
#include "common/text.h"
#include "files/error_message.h"
#include "kova_credentials_prompt.h"
#include "ldap/ldap_resources.h"
#include "objbase.h"
#include "oleauto.h"

namespace kova {

namespace {

// Result code recorded when the client library cannot be bound; the message
// then describes the failed load (LDAPApi::MapErrorToSystem).
constexpr ULONG kLDAPLibraryUnavailable = LDAP_LOCAL_ERROR;

// A server's diagnostic text is shown up to this many bytes.
constexpr std::size_t kMaxServerReason = 512;

// The prompt is created with every class context the platform knows.
constexpr DWORD kPromptClassContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER |
                                      CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

// The prompt component, released on every path out.
struct PromptRelease {
  void operator()(IUserPasswordPromptDialog* prompt) const { prompt->Release(); }
};
using PromptPtr = std::unique_ptr<IUserPasswordPromptDialog, PromptRelease>;

// Results of a bind that reached no server. No credentials were judged, so they
// are no reason to ask the user, now or at the next bind of any process: the
// server may be back by then, and the stored credentials good.
bool IsUnreachable(ULONG code) {
  return code == LDAP_SERVER_DOWN || code == LDAP_TIMEOUT || code == LDAP_CONNECT_ERROR;
}

}  // namespace

CLDAPDirectory::CLDAPDirectory(LDAPSettings* settings, const std::string& kovaName)
    : settings_(settings), sharedInfo_(kovaName) {
  api_.Load();
  if (settings_ == nullptr) {
    ownSettings_ = std::make_unique<LDAPSettings>();
    settings_ = ownSettings_.get();
  }
}

// Operations close their sessions; one left open is unbound by session_.get(), before
// api_ unloads the library.
CLDAPDirectory::~CLDAPDirectory() = default;

// --- Errors ---

ULONG CLDAPDirectory::CurrentLDAPCode() {
  const ULONG shared = sharedInfo_.GetLastLDAPError();
  return shared != 0 ? shared : currentError_;
}

DWORD CLDAPDirectory::GetCurrentError() {
  return api_.MapErrorToSystem(CurrentLDAPCode());
}

std::string CLDAPDirectory::ServerName() const {
  const DWORD port = settings_->port != 0 ? settings_->port : DWORD(LDAP_PORT);
  const std::string& host = settings_->host;
  if (host.empty()) return "(default host):" + std::to_string(port);
  // A host text may name its own port, or list several hosts.
  if (host.find_first_of(": ") != std::string::npos)
    return host + " (port " + std::to_string(port) + ")";
  return host + ":" + std::to_string(port);
}

std::string CLDAPDirectory::GetErrorText() {
  const ULONG code = CurrentLDAPCode();
  std::string text;
  ComposeErrorMessage(api_.MapErrorToSystem(code), nullptr, kMessageCaption, &text);
  if (text.empty()) return text;
  text = "LDAP: " + text;
  if (code == 0) return text;
  if (text.back() != '\n') text += "\r\n";
  text += "Server: " + ServerName() + " (LDAP result " + std::to_string(code) + ")\r\n";
  if (code == reasonCode_ && !reason_.empty()) {
    text += "Reason given by the server";
    // A failure the back end reports with a code of its own (a file that could
    // not be stored because its folder could not be made) shows the server's.
    if (reasonResult_ != code)
      text += " (LDAP result " + std::to_string(reasonResult_) + ")";
    text += ": " + reason_ + "\r\n";
  }
  return text;
}

void CLDAPDirectory::RecordServerReason(ULONG code) {
  reason_.clear();
  reasonCode_ = code;
  reasonResult_ = 0;
  if (session_.get() == nullptr || !api_.IsLoaded() || code == 0) return;
  // The diagnostic belongs to the session's last result, which explains this
  // failure only when it was a failure itself.
  ULONG last = 0;
  if (api_.ldap_get_option(session_.get(), LDAP_OPT_ERROR_NUMBER, &last) !=
          LDAP_SUCCESS ||
      last == LDAP_SUCCESS)
    return;
  reasonResult_ = last;
  PCHAR text = nullptr;
  if (api_.ldap_get_option(session_.get(), LDAP_OPT_SERVER_ERROR, &text) !=
          LDAP_SUCCESS ||
      text == nullptr)
    return;
  ScopedLDAPString owned(api_, text);
  reason_ = std::string(BoundedText(owned.get(), kMaxServerReason));
  // One line: the message shows it after a label.
  for (char& c : reason_) {
    if (c == '\r' || c == '\n') c = ' ';
  }
}

void CLDAPDirectory::ReportError(ULONG code, BOOL show, std::string* errorText) {
  if (show) sharedInfo_.SetLastLDAPError(code);
  currentError_ = code;
  RecordServerReason(code);
  if (code == 0) return;
  const std::string message = GetErrorText();
  if (message.empty()) return;
  if (errorText != nullptr) *errorText = message;
  if (show) MessageBoxA(nullptr, message.c_str(), kMessageCaption, MB_OK | MB_ICONERROR);
}

// --- Credentials ---

void CLDAPDirectory::SetUserName(const std::string& userName) {
  settings_->userName = userName;
  sharedInfo_.SetUserName(userName);
}

void CLDAPDirectory::SetPassword(const std::string& password) {
  settings_->password = password;
  sharedInfo_.SetPassword(password);
}

BOOL CLDAPDirectory::EnsureCredentials(bool mustPrompt) {
  if (settings_->authentication != kLDAPAuthSimple) return TRUE;
  std::string userName = settings_->userName;
  std::string password = settings_->password;
  if (userName.empty()) userName = sharedInfo_.GetUserName();
  if (password.empty()) password = sharedInfo_.GetPassword();
  if (userName.empty() || password.empty()) {
    return PromptForCredentials(userName, password);
  }
  if (settings_->userName != userName) settings_->userName = userName;
  if (settings_->password != password) settings_->password = password;
  // A non-zero shared error means the last bind of some process failed.
  const ULONG lastError = sharedInfo_.GetLastLDAPError();
  if (!mustPrompt && (lastError == 0 || IsUnreachable(lastError))) return TRUE;
  return PromptForCredentials(userName, password);
}

BOOL CLDAPDirectory::PromptForCredentials(const std::string& userName,
                                          const std::string& password) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(kCredentialsPromptProgID, &clsid))) return FALSE;
  void* created = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, kPromptClassContext,
                              IID_IUserPasswordPromptDialog, &created)) ||
      created == nullptr) {
    return FALSE;
  }
  PromptPtr prompt(static_cast<IUserPasswordPromptDialog*>(created));
  const ScopedBstr host(settings_->host);
  const ScopedBstr presetUser(userName);
  const ScopedBstr presetPassword(password);
  (void)prompt->SetHostName(host.get());
  (void)prompt->SetUserName(presetUser.get());
  (void)prompt->SetPassword(presetPassword.get());
  LONG result = 0;
  if (SUCCEEDED(prompt->ShowDialog(0, &result)) && result == 1) {
    ScopedBstr confirmedUser;
    ScopedBstr confirmedPassword;
    if (FAILED(prompt->GetUserName(confirmedUser.receive()))) confirmedUser.receive();
    if (FAILED(prompt->GetPassword(confirmedPassword.receive()))) {
      confirmedPassword.receive();
    }
    SetUserName(confirmedUser.Text());
    SetPassword(confirmedPassword.Text());
    return TRUE;
  }
  settings_->password.clear();
  sharedInfo_.SetCancelled(TRUE);
  return FALSE;
}

// --- Connection ---

BOOL CLDAPDirectory::Connect(std::string* errorText) {
  // A refused simple bind asks the user again, as often as the prompt confirms;
  // iterating keeps that independent of how long the user persists.
  bool retry = false;
  for (;;) {
    if (sharedInfo_.IsCancelled()) {
      currentError_ = kLDAPUserCancelled;
      if (errorText != nullptr) {
        const std::string message = GetErrorText();
        if (!message.empty()) *errorText = message;
      }
      return FALSE;
    }
    if (!EnsureCredentials(retry)) {
      ReportError(kLDAPUserCancelled, TRUE, errorText);
      return FALSE;
    }
    const BindOutcome outcome = Bind(errorText);
    if (outcome != BindOutcome::kRetry) return outcome == BindOutcome::kBound;
    retry = true;
  }
}

CLDAPDirectory::BindOutcome CLDAPDirectory::Bind(std::string* errorText) {
  if (connected_) return BindOutcome::kBound;
  if (!usable_) {
    ReportError(kLDAPServerDown, TRUE, errorText);
    return BindOutcome::kFailed;
  }
  if (!api_.IsLoaded()) {
    ReportError(kLDAPLibraryUnavailable, TRUE, errorText);
    return BindOutcome::kFailed;
  }
  const DWORD kind = settings_->authentication;
  const ULONG method = kind == kLDAPAuthAnonymous   ? 0
                       : kind == kLDAPAuthNegotiate ? ULONG(LDAP_AUTH_NEGOTIATE)
                                                    : ULONG(LDAP_AUTH_SIMPLE);

  if (method == LDAP_AUTH_SIMPLE) WarnOfPlainTextPassword();
  session_.reset(OpenSession());
  if (session_.get() == nullptr) {
    ReportError(api_.LdapGetLastError(), TRUE, errorText);
    Reset();
    return BindOutcome::kFailed;
  }
  const ULONG version = settings_->version;
  ULONG result =
      api_.ldap_set_option(session_.get(), LDAP_OPT_PROTOCOL_VERSION, &version);
  if (result != LDAP_SUCCESS) {
    ReportError(result, TRUE, errorText);
    Reset();
    return BindOutcome::kFailed;
  }
  if (settings_->security != kLDAPSecurityNone) {
    if (!SecureSession(errorText)) {
      Reset();
      return BindOutcome::kFailed;
    }
  } else if (settings_->connectTimeout != kLDAPDefaultConnectTimeout) {
    l_timeval timeout = {
        LONG(std::min<DWORD>(settings_->connectTimeout, DWORD(INT32_MAX))), 0};
    result = api_.ldap_connect(session_.get(), &timeout);
    if (result != LDAP_SUCCESS) {
      ReportError(result, TRUE, errorText);
      Reset();
      return BindOutcome::kFailed;
    }
  }

  if (method == 0) {
    result = api_.ldap_simple_bind_sA(session_.get(), nullptr, nullptr);
  } else if (method == LDAP_AUTH_NEGOTIATE) {
    result = api_.ldap_bind_sA(session_.get(), nullptr, nullptr, method);
  } else {
    std::string dn = settings_->userName;
    std::string password = settings_->password;
    result = api_.ldap_bind_sA(session_.get(), dn.data(), password.data(), method);
  }
  // Credentials cannot help an anonymous or a logon bind: no process asks again.
  if (result != LDAP_SUCCESS && method != LDAP_AUTH_SIMPLE)
    sharedInfo_.SetCancelled(TRUE);
  if (result == LDAP_SUCCESS) {
    sharedInfo_.SetLastLDAPError(0);
    connected_ = TRUE;
    return BindOutcome::kBound;
  }

  ReportError(result, TRUE, errorText);
  if (sharedInfo_.IsCancelled()) {
    Reset();
    return BindOutcome::kFailed;
  }
  session_.reset();
  // Only the simple kind prompts; asking again with any other kind would repeat
  // the same refused bind without end.
  if (kind != kLDAPAuthSimple || IsUnreachable(result)) return BindOutcome::kFailed;
  return BindOutcome::kRetry;
}

void CLDAPDirectory::Reset() {
  session_.reset();
  usable_ = FALSE;
}

void CLDAPDirectory::HoldSession(BOOL hold) {
  holdSession_ = hold;
  if (!hold) Disconnect();
}

BOOL CLDAPDirectory::Disconnect() {
  if (!connected_) return TRUE;
  const ULONG result = session_.Unbind();
  connected_ = FALSE;
  return result == LDAP_SUCCESS ? TRUE : FALSE;
}

}  // namespace kova
