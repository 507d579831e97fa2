// The browse dialog component: "KovaBrowser.BrowseDialog", an in-process server
// whose one class shows the Kovas, their folders and files on the controlling
// terminal and hands back the chosen Kova paths.
#include <string>
#include <vector>

#include "browse_screen.h"
#include "common/bstr_convert.h"
#include "common/inproc_server.h"
#include "kova_browse_dialog.h"
#include "kova_catalog.h"
#include "kova_typelib.h"
#include "oleauto.h"
#include "tty_terminal.h"

namespace {

// Out parameters are by-reference retvals flagged FOUT|FRETVAL, so a late-bound caller gets them
// as the Invoke result, as GetPath's VARIANT in the test shows. In parameters are passed by value.
constexpr KOVA_PARAM_DATA kShow[] = {
    {"result", VT_I4 | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, nullptr}};
constexpr KOVA_PARAM_DATA kPathOut[] = {
    {"path", VT_BSTR | VT_BYREF, PARAMFLAG_FOUT | PARAMFLAG_FRETVAL, nullptr}};
constexpr KOVA_PARAM_DATA kPathIn[] = {{"path", VT_BSTR, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kMode[] = {{"mode", VT_I4, PARAMFLAG_FIN, nullptr}};
// Shared by SetEditAllowed, SetFileOpsAllowed and SetMultipleSelection.
constexpr KOVA_PARAM_DATA kAllowed[] = {{"allowed", VT_I4, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kCode[] = {{"code", VT_I4, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kFolder[] = {{"folder", VT_BSTR, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kTopic[] = {{"topic", VT_UI4, PARAMFLAG_FIN, nullptr}};
constexpr KOVA_PARAM_DATA kWindow[] = {{"window", VT_I4, PARAMFLAG_FIN, nullptr}};

// Dispatch identifiers follow the interfaces' order; IKovaBrowseDialog has the
// first ten, IKovaBrowseDialog2 all. GetPaths (identifier 5, slot 11) is served
// through the vtable only: the type library has no array type.
constexpr KOVA_FUNC_DATA kFuncs[] = {
    KovaFunc<&IKovaBrowseDialog::Show>(
        1, "Show", "shows the dialog; result 1 when a file was chosen, 0 when cancelled",
        7, kShow),
    KovaFunc<&IKovaBrowseDialog::SetMode>(2, "SetMode", "the dialog mode", 8, kMode),
    KovaFunc<&IKovaBrowseDialog::GetPath>(3, "GetPath", "the (first) chosen Kova path", 9,
                                          kPathOut),
    KovaFunc<&IKovaBrowseDialog::SetPath>(4, "SetPath", "the path to preselect", 10,
                                          kPathIn),
    KovaFunc<&IKovaBrowseDialog::SetEditAllowed>(
        6, "SetEditAllowed", "whether names may be typed", 12, kAllowed),
    KovaFunc<&IKovaBrowseDialog::SetFileOpsAllowed>(
        7, "SetFileOpsAllowed", "whether files may be renamed and deleted", 13, kAllowed),
    KovaFunc<&IKovaBrowseDialog::SetFileTypeCode>(
        8, "SetFileTypeCode", "the profile type of the files offered", 14, kCode),
    KovaFunc<&IKovaBrowseDialog::SetUserFileDir>(9, "SetUserFileDir",
                                                 "the user-file folder", 15, kFolder),
    KovaFunc<&IKovaBrowseDialog::SetHelpTopic>(10, "SetHelpTopic", "the help topic", 16,
                                               kTopic),
    KovaFunc<&IKovaBrowseDialog::SetParentWindow>(11, "SetParentWindow",
                                                  "the owner window", 17, kWindow),
    KovaFunc<&IKovaBrowseDialog2::SetMultipleSelection>(
        12, "SetMultipleSelection", "whether several files may be chosen", 18, kAllowed),
};
// Only the first ten entries of kFuncs belong to IKovaBrowseDialog, while the second interface
// takes the whole array. SetMultipleSelection must therefore stay last, and the first interface's
// entries must stay before it.
constexpr SHORT kFirstInterfaceFuncs = 10;

// The count of 3 in kova_typelib_1 must equal the number of entries here: the two dual interfaces
// sharing kFuncs at different lengths, and the creatable class whose last field names
// IKovaBrowseDialog2.
constexpr KOVA_TYPE_DATA kTypes[] = {
    {TKIND_DISPATCH, "IKovaBrowseDialog", "browse dialog", IID_IKovaBrowseDialog,
     TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
     kFirstInterfaceFuncs, kFuncs, 0, nullptr, VT_EMPTY, nullptr},
    {TKIND_DISPATCH, "IKovaBrowseDialog2", "browse dialog with multiple selection",
     IID_IKovaBrowseDialog2,
     TYPEFLAG_FDUAL | TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FOLEAUTOMATION,
     sizeof kFuncs / sizeof kFuncs[0], kFuncs, 0, nullptr, VT_EMPTY, nullptr},
    {TKIND_COCLASS, "BrowseDialog", "BrowseDialog Class", CLSID_KovaBrowseDialog,
     TYPEFLAG_FCANCREATE, 0, nullptr, 0, nullptr, VT_EMPTY, "IKovaBrowseDialog2"},
};

}  // namespace

// C linkage and default visibility keep this symbol's plain name visible outside the library.
extern "C" __attribute__((visibility("default")))
const KOVA_TYPELIB_DATA kova_typelib_1 = {
    KOVA_TYPELIB_MAGIC,    LIBID_KovaBrowseDialogLib,        1, 0,     0, 0,
    "KovaBrowseDialogLib", "Browse dialog 1.0 Type Library", 3, kTypes};

namespace {

// What registration writes besides the CLSID and the type library.
constexpr char kProgID[] = "KovaBrowser.BrowseDialog";
// Both registration and unregistration use this name together with kProgID, so the two calls write
// and remove the same entries.
constexpr char kClassName[] = "BrowseDialog Class";

using kova::com::KovaGuarded;

// The Set methods fill settings_, Show runs the terminal browse from those settings and fills
// chosen_, and GetPath and GetPaths read chosen_ afterwards. A path is therefore only available
// after a Show in which something was picked.
class CBrowseDialog final
    : public kova::com::KovaAutomationObject<IKovaBrowseDialog2, IID_IKovaBrowseDialog2> {
 public:
  explicit CBrowseDialog(kova::com::KovaServerLocks* locks)
      : KovaAutomationObject(locks) {}

  // Also the first interface, which the system creates the dialog for.
  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    // The base class is given only IKovaBrowseDialog2, so the first interface is answered here:
    // the object itself, converted, with one reference added for the caller. A null ppv falls
    // through to the base.
    if (ppv != nullptr && riid == IID_IKovaBrowseDialog) {
      *ppv = static_cast<IKovaBrowseDialog*>(this);
      AddRef();
      return S_OK;
    }
    return KovaAutomationObject::QueryInterface(riid, ppv);
  }

  // Without a controlling terminal, or without the KovaIntr component to list
  // the Kovas, the dialog is cancelled at once.
  STDMETHODIMP Show(LONG* result) override {
    if (result == nullptr) return E_POINTER;
    return KovaGuarded([&] {
      *result = 0;
      chosen_.clear();
      kova::browse::TtyTerminal terminal;
      // A missing terminal counts as a cancel, not an error: S_OK with result 0.
      if (!terminal.ok()) return S_OK;
      kova::browse::KovaCatalog catalog;
      if (!catalog.Open()) {
        terminal.Write(
            "The Kovas cannot be listed: the KovaIntr component is missing.\n");
        return S_OK;
      }
      // An empty list from the screen counts as cancelled and gives result 0.
      chosen_ = kova::browse::RunBrowseScreen(settings_, &catalog, &terminal);
      *result = chosen_.empty() ? 0 : 1;
      return S_OK;
    });
  }
  STDMETHODIMP SetMode(LONG mode) override {
    settings_.mode = mode;
    return S_OK;
  }
  STDMETHODIMP GetPath(BSTR* path) override {
    // The out value is nulled before the guarded part so that it is defined whatever that part
    // returns.
    if (path == nullptr) return E_POINTER;
    *path = nullptr;
    return KovaGuarded([&] {
      *path = kova::BstrFromAnsi(chosen_.empty() ? std::string() : chosen_.front());
      return *path != nullptr ? S_OK : E_OUTOFMEMORY;
    });
  }
  STDMETHODIMP SetPath(BSTR path) override {
    return KovaGuarded([&] {
      settings_.preselected = kova::AnsiFromBstr(path);
      return S_OK;
    });
  }
  STDMETHODIMP GetPaths(SAFEARRAY** paths) override {
    if (paths == nullptr) return E_POINTER;
    *paths = nullptr;
    // A null array with S_FALSE means nothing was chosen, and the test checks that the caller's
    // pointer is overwritten with null.
    if (chosen_.empty()) return S_FALSE;
    return KovaGuarded([&] { return HandOutPaths(paths); });
  }
  STDMETHODIMP SetEditAllowed(LONG allowed) override {
    // Any non-zero value counts as allowed.
    settings_.editAllowed = allowed != 0;
    return S_OK;
  }
  STDMETHODIMP SetFileOpsAllowed(LONG allowed) override {
    settings_.fileOpsAllowed = allowed != 0;
    return S_OK;
  }
  STDMETHODIMP SetFileTypeCode(LONG code) override {
    settings_.fileTypeCode = code;
    return S_OK;
  }
  STDMETHODIMP SetUserFileDir(BSTR folder) override {
    return KovaGuarded([&] {
      settings_.userFileDir = kova::AnsiFromBstr(folder);
      return S_OK;
    });
  }
  STDMETHODIMP SetHelpTopic(ULONG topic) override {
    settings_.helpTopic = topic;
    return S_OK;
  }
  // There are no windows on a terminal; the owner is not used.
  STDMETHODIMP SetParentWindow(KOVA_LONG_PTR) override { return S_OK; }
  STDMETHODIMP SetMultipleSelection(LONG allowed) override {
    settings_.multipleSelection = allowed != 0;
    return S_OK;
  }

 private:
  HRESULT HandOutPaths(SAFEARRAY** paths) {
    // A zero-based vector with one BSTR slot per chosen path; two paths, for example, take indices
    // 0 and 1.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 0, ULONG(chosen_.size()));
    if (array == nullptr) return E_OUTOFMEMORY;
    for (LONG i = 0; i < LONG(chosen_.size()); ++i) {
      // SafeArrayPutElement stores its own copy of a BSTR, so the temporary is freed at the end of
      // each step.
      const kova::ScopedBstr element(chosen_[std::size_t(i)]);
      const HRESULT hr = SafeArrayPutElement(array, &i, element.get());
      // On a failed element the half-filled array is destroyed and *paths stays null.
      if (FAILED(hr)) {
        SafeArrayDestroy(array);
        return hr;
      }
    }
    *paths = array;
    return S_OK;
  }

  // Collected by the Set methods and read by each Show; it persists from one Show to the next.
  kova::browse::BrowseSettings settings_;
  // The Kova paths of the last Show in the order the screen returned them; GetPath hands out the
  // first.
  std::vector<std::string> chosen_;
};

// Serves the four exported entry points below for CLSID_KovaBrowseDialog.
kova::com::KovaServerModule<CBrowseDialog> g_module(CLSID_KovaBrowseDialog);

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* ppv) {
  return g_module.GetClassObject(clsid, riid, ppv);
}
STDAPI DllCanUnloadNow() { return g_module.CanUnloadNow(); }
// After DllUnregisterServer removes these entries again, CLSIDFromProgID and CoCreateInstance
// fail, as the test checks.
STDAPI DllRegisterServer() {
  return g_module.Register(kProgID, kClassName, LIBID_KovaBrowseDialogLib);
}
STDAPI DllUnregisterServer() {
  return g_module.Unregister(kProgID, kClassName, LIBID_KovaBrowseDialogLib);
}
