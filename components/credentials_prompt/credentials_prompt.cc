// The credentials prompt component: "KovaBrowser.UserPasswordPromptDialog", an
// in-process server whose one class asks on the controlling terminal.
#include <string>

#include "common/bstr_convert.h"
#include "common/inproc_server.h"
#include "kova_credentials_prompt.h"
#include "kova_typelib.h"
#include "oleauto.h"
#include "terminal_prompt.h"

namespace {

// Each table gives the parameter name, variant type and direction flags. ShowDialog takes the
// parent window and returns its result as the return value; each getter returns a string by
// reference and each setter takes one string.
constexpr KOVA_PARAM_DATA kShowDialog[] = {
    {"parentWindow", VT_I4, PARAMFLAG_FIN, nullptr},
    {"result", VT_I4 | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, nullptr}};
constexpr KOVA_PARAM_DATA kGetUserName[] = {
    {"userName", VT_BSTR | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, nullptr}};
constexpr KOVA_PARAM_DATA kSetUserName[] = {
    {"userName", VT_BSTR, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kGetPassword[] = {
    {"password", VT_BSTR | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, nullptr}};
constexpr KOVA_PARAM_DATA kSetPassword[] = {
    {"password", VT_BSTR, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kSetHostName[] = {
    {"hostName", VT_BSTR, PARAMFLAG_FIN, nullptr}};

// The six operations follow the seven slots of IUnknown and IDispatch.
constexpr KOVA_FUNC_DATA kFuncs[] = {
    KovaFunc<&IUserPasswordPromptDialog::ShowDialog>(
        1, "ShowDialog", "asks for the credentials", 7, kShowDialog),
    KovaFunc<&IUserPasswordPromptDialog::GetUserName>(2, "GetUserName", "the user name",
                                                      8, kGetUserName),
    KovaFunc<&IUserPasswordPromptDialog::SetUserName>(
        3, "SetUserName", "presets the user name", 9, kSetUserName),
    KovaFunc<&IUserPasswordPromptDialog::GetPassword>(4, "GetPassword", "the password",
                                                      10, kGetPassword),
    KovaFunc<&IUserPasswordPromptDialog::SetPassword>(
        5, "SetPassword", "presets the password", 11, kSetPassword),
    KovaFunc<&IUserPasswordPromptDialog::SetHostName>(
        6, "SetHostName", "the host the credentials are for", 12, kSetHostName),
};

// Describes two types: the dual dispatch interface with its six functions, and a creatable coclass
// whose last field names that interface.
constexpr KOVA_TYPE_DATA kTypes[] = {
    {TKIND_DISPATCH, "IUserPasswordPromptDialog", "credentials prompt",
     IID_IUserPasswordPromptDialog,
     TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION, 6, kFuncs, 0,
     nullptr, VT_EMPTY, nullptr},
    {TKIND_COCLASS, "UserPasswordPromptDialog", "UserPasswordPromptDialog Class",
     CLSID_UserPasswordPromptDialog, TYPEFLAG_FCANCREATE, 0, nullptr, 0, nullptr,
     VT_EMPTY, "IUserPasswordPromptDialog"},
};

}  // namespace

// Exported with C linkage and default visibility so the record can be found under this symbol
// name; it describes the two types in kTypes.
extern "C" __attribute__((visibility("default")))
const KOVA_TYPELIB_DATA kova_typelib_1 = {
    KOVA_TYPELIB_MAGIC,      LIBID_UserPasswordPromptLib,           1, 0,     0, 0,
    "UserPasswordPromptLib", "Credentials prompt 1.0 Type Library", 2, kTypes};

namespace {

// What registration writes besides the CLSID and the type library.
constexpr char kProgID[] = "KovaBrowser.UserPasswordPromptDialog";
constexpr char kClassName[] = "UserPasswordPromptDialog Class";

using kova::com::KovaGuarded;

class CUserPasswordPromptDialog final
    : public kova::com::KovaAutomationObject<IUserPasswordPromptDialog,
                                             IID_IUserPasswordPromptDialog> {
 public:
  explicit CUserPasswordPromptDialog(kova::com::KovaServerLocks* locks)
      : KovaAutomationObject(locks) {}

  // The parent window argument is ignored. The prompt gets the stored host and the addresses of
  // the stored name and password, which GetUserName and GetPassword hand out afterwards, so
  // presets go in through the setters before ShowDialog. result is 1 when AskOnTerminal returns
  // true, otherwise 0.
  STDMETHODIMP ShowDialog(LONG, LONG* result) override {
    if (result == nullptr) return E_POINTER;
    return KovaGuarded([&] {
      *result = kova::prompt::AskOnTerminal(host_, &userName_, &password_) ? 1 : 0;
      return S_OK;
    });
  }
  STDMETHODIMP GetUserName(BSTR* userName) override { return Hand(userName_, userName); }
  STDMETHODIMP SetUserName(BSTR userName) override { return Take(userName, &userName_); }
  STDMETHODIMP GetPassword(BSTR* password) override { return Hand(password_, password); }
  STDMETHODIMP SetPassword(BSTR password) override { return Take(password, &password_); }
  STDMETHODIMP SetHostName(BSTR hostName) override { return Take(hostName, &host_); }

 private:
  // *out is cleared before conversion so a failed call returns no stale pointer; a null conversion
  // result is reported as E_OUTOFMEMORY.
  static HRESULT Hand(const std::string& value, BSTR* out) {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    return KovaGuarded([&] {
      *out = kova::BstrFromAnsi(value);
      return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    });
  }
  // Each call replaces the stored string with the converted value.
  static HRESULT Take(BSTR value, std::string* into) {
    return KovaGuarded([&] {
      *into = kova::AnsiFromBstr(value);
      return S_OK;
    });
  }

  std::string host_;
  std::string userName_;
  std::string password_;
};

// One module object serves the single class for the exported entry points below.
kova::com::KovaServerModule<CUserPasswordPromptDialog> g_module(
    CLSID_UserPasswordPromptDialog);

}  // namespace

// Class object requests go to g_module, which was built with the one CLSID.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return g_module.GetClassObject(clsid, riid, ppv);
}
STDAPI DllCanUnloadNow() { return g_module.CanUnloadNow(); }
// Registration and unregistration pass the same ProgID, class name and library id.
STDAPI DllRegisterServer() {
  return g_module.Register(kProgID, kClassName, LIBID_UserPasswordPromptLib);
}
STDAPI DllUnregisterServer() {
  return g_module.Unregister(kProgID, kClassName, LIBID_UserPasswordPromptLib);
}
