// Type-library registration under HKEY_CLASSES_ROOT\TypeLib and \Interface, and
// the look-up that LoadRegTypeLib makes. Pinned by type_library_test.cc.
#include <cstdio>
#include <string>

#include "com_registry.h"
#include "com_text.h"
#include "oleauto.h"
#include "winnls.h"

namespace kova::com {

namespace {

// The platform's automation marshaler, the proxy/stub of every dual interface.
constexpr char kPSOAInterface[] = "{00020424-0000-0000-C000-000000000046}";

// Writes lowercase hexadecimal with no prefix and no leading zeros, so 10 becomes "a" and a locale
// of 0x409 becomes "409". Sixteen bytes hold the up to eight digits of a 32-bit value plus the
// terminator.
std::string Hex(unsigned value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", value);
  return text;
}

// Registration, look-up and removal all build version keys here, so their names match exactly. For
// example, major 1 and minor 10 give "TypeLib\\<guid>\\1.a".
std::string VersionKey(REFGUID libid, WORD major, WORD minor) {
  return "TypeLib\\" + GuidToText(libid) + "\\" + Hex(major) + "." + Hex(minor);
}

// Any value other than SYS_WIN64 is filed under "win32".
const char* SysName(SYSKIND syskind) { return syskind == SYS_WIN64 ? "win64" : "win32"; }

// The pointer size picks the system subkey that QueryPathOfRegTypeLib tries first.
SYSKIND NativeSys() { return sizeof(void*) == 8 ? SYS_WIN64 : SYS_WIN32; }

// Accepts dispinterfaces, and interfaces flagged dual or oleautomation. *iid is set whenever the
// attributes were read, even for a rejected type. *name stays unchanged if GetDocumentation fails.
bool IsRegisteredInterface(ITypeInfo* info, GUID* iid, std::string* name) {
  TYPEATTR* attr = nullptr;
  if (FAILED(info->GetTypeAttr(&attr))) return false;
  const bool wanted =
      attr->typekind == TKIND_DISPATCH ||
      (attr->typekind == TKIND_INTERFACE &&
       (attr->wTypeFlags & (TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION)) != 0);
  *iid = attr->guid;
  // The GUID and the verdict are copied out first, so the attributes can be released on both the
  // accept and the reject path.
  info->ReleaseTypeAttr(attr);
  if (!wanted) return false;
  BSTR bstr = nullptr;
  if (SUCCEEDED(info->GetDocumentation(MEMBERID_NIL, &bstr, nullptr, nullptr, nullptr))) {
    *name = Narrow(OleView(bstr));
    SysFreeString(bstr);
  }
  return true;
}

// The version key under TypeLib\{libid} that serves major.minor: that version, or
// the highest minor version above it with the same major.
bool FindVersion(REFGUID libid, WORD major, WORD minor, std::string* key) {
  // An exact version key wins before any scan of the sibling versions.
  const std::string exact = VersionKey(libid, major, minor);
  ScopedKey probe;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, exact.c_str(), 0, KEY_READ, probe.receive()) ==
      ERROR_SUCCESS) {
    *key = exact;
    return true;
  }
  const std::string lib_key = "TypeLib\\" + GuidToText(libid);
  ScopedKey lib;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, lib_key.c_str(), 0, KEY_READ, lib.receive()) !=
      ERROR_SUCCESS) {
    return false;
  }
  // -1 means no candidate yet. Minor versions are never negative, so any match beats it.
  long best = -1;
  for (DWORD i = 0;; ++i) {
    char name[64];
    DWORD size = sizeof name;
    if (RegEnumKeyExA(lib.get(), i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
        ERROR_SUCCESS) {
      break;
    }
    unsigned found_major = 0, found_minor = 0;
    // Subkeys that do not parse as two hex numbers separated by a dot are ignored.
    if (std::sscanf(name, "%x.%x", &found_major, &found_minor) != 2) continue;
    // Asking for 1.2 when the subkeys are 1.0, 1.3, 1.5 and 2.0 skips 1.0 (minor too low) and 2.0
    // (other major), then keeps the higher of 3 and 5, so the result is 1.5.
    if (found_major == major && found_minor >= minor && long(found_minor) > best) {
      best = long(found_minor);
    }
  }
  if (best < 0) return false;
  *key = VersionKey(libid, major, WORD(best));
  return true;
}

// Calls visit(name, key) with the name and Interface key of each interface of `lib`
// that registration lists, in library order, while visit returns true.
template <typename Visit>
void ForEachRegisteredInterface(ITypeLib* lib, Visit&& visit) {
  const UINT count = lib->GetTypeInfoCount();
  for (UINT i = 0; i < count; ++i) {
    ITypeInfo* info = nullptr;
    // A type that cannot be fetched is skipped silently, and the walk goes on.
    if (FAILED(lib->GetTypeInfo(i, &info))) continue;
    GUID iid;
    std::string name;
    const bool wanted = IsRegisteredInterface(info, &iid, &name);
    // The type info is released before visit runs, so a visitor that stops the walk leaks nothing.
    info->Release();
    // Only a false from visit ends the walk early.
    if (wanted && !visit(name, "Interface\\" + GuidToText(iid))) return;
  }
}

}  // namespace

}  // namespace kova::com

using kova::com::GuidToText;
using kova::com::ReadText;
using kova::com::ScopedKey;

extern "C" {

HRESULT WINAPI QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid,
                                     BSTR* lpbstrPathName) {
  // The output is cleared first, so every failure return leaves it null.
  if (lpbstrPathName == nullptr) return E_INVALIDARG;
  *lpbstrPathName = nullptr;
  std::string version;
  if (!kova::com::FindVersion(guid, wMaj, wMin, &version)) return TYPE_E_LIBNOTREGISTERED;
  // The locale itself, then its language, then the neutral registration.
  const std::string locales[] = {
      kova::com::Hex(lcid), kova::com::Hex(PRIMARYLANGID(LANGIDFROMLCID(lcid))), "0"};
  // With lcid 0x409 on a 64-bit build, the order tried is 409\win64, 409\win32, 9\win64, 9\win32,
  // 0\win64, 0\win32. On a 32-bit build each locale reads win32 twice.
  const char* systems[] = {kova::com::SysName(kova::com::NativeSys()), "win32"};
  for (const std::string& locale : locales) {
    for (const char* sys : systems) {
      std::string path;
      // An empty registered path counts as absent, and the search moves on.
      if (ReadText(HKEY_CLASSES_ROOT, version + "\\" + locale + "\\" + sys, nullptr,
                   &path) &&
          !path.empty()) {
        *lpbstrPathName = kova::com::AllocBstr(std::string_view(path));
        // A failed string allocation is reported as E_OUTOFMEMORY rather than as a missing
        // library.
        return *lpbstrPathName != nullptr ? S_OK : E_OUTOFMEMORY;
      }
    }
  }
  return TYPE_E_LIBNOTREGISTERED;
}

HRESULT WINAPI LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                              ITypeLib** pptlib) {
  if (pptlib == nullptr) return E_INVALIDARG;
  *pptlib = nullptr;
  BSTR path = nullptr;
  HRESULT hr = QueryPathOfRegTypeLib(rguid, wVerMajor, wVerMinor, lcid, &path);
  if (FAILED(hr)) return hr;
  // The path string is freed whether or not the load succeeds, and the load's result is returned
  // unchanged.
  hr = LoadTypeLib(path, pptlib);
  SysFreeString(path);
  return hr;
}

HRESULT WINAPI RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath,
                               LPCOLESTR szHelpDir) {
  if (ptlib == nullptr || szFullPath == nullptr) return E_INVALIDARG;
  TLIBATTR* attr = nullptr;
  HRESULT hr = ptlib->GetLibAttr(&attr);
  if (FAILED(hr)) return hr;
  // The attributes are copied by value so they can be released right away, before any other call
  // can fail and return.
  const TLIBATTR lib = *attr;
  ptlib->ReleaseTLibAttr(attr);

  BSTR name = nullptr, doc = nullptr;
  // Member id -1 asks for the library's own name and doc string.
  hr = ptlib->GetDocumentation(-1, &name, &doc, nullptr, nullptr);
  if (FAILED(hr)) return hr;
  // The doc string is preferred, and the name is used when the doc string is empty. SysStringLen
  // counts a null BSTR as empty.
  const std::string title =
      kova::com::Narrow(kova::com::OleView(SysStringLen(doc) > 0 ? doc : name));
  SysFreeString(name);
  SysFreeString(doc);

  const std::string path = kova::com::NarrowOle(szFullPath);
  std::string help_dir;
  if (szHelpDir != nullptr) {
    help_dir = kova::com::NarrowOle(szHelpDir);
  } else {
    // Without a help folder, the folder of the path is used: "C:\libs\x.tlb" gives "C:\libs", and
    // a path with no backslash gives an empty string.
    const std::size_t slash = path.find_last_of('\\');
    help_dir = slash == std::string::npos ? std::string() : path.substr(0, slash);
  }
  const std::string version =
      kova::com::VersionKey(lib.guid, lib.wMajorVerNum, lib.wMinorVerNum);
  const std::string lib_text = GuidToText(lib.guid);
  const std::string version_text =
      kova::com::Hex(lib.wMajorVerNum) + "." + kova::com::Hex(lib.wMinorVerNum);
  // The writes stop at the first failure, and any keys already written stay in place. The flags
  // are written in decimal, while the version and locale keys use hex.
  bool ok =
      kova::com::WriteText(HKEY_CLASSES_ROOT, version, nullptr, title) == ERROR_SUCCESS &&
      kova::com::WriteText(HKEY_CLASSES_ROOT,
                           version + "\\" + kova::com::Hex(lib.lcid) + "\\" +
                               kova::com::SysName(lib.syskind),
                           nullptr, path) == ERROR_SUCCESS &&
      kova::com::WriteText(HKEY_CLASSES_ROOT, version + "\\FLAGS", nullptr,
                           std::to_string(lib.wLibFlags)) == ERROR_SUCCESS &&
      kova::com::WriteText(HKEY_CLASSES_ROOT, version + "\\HELPDIR", nullptr, help_dir) ==
          ERROR_SUCCESS;
  if (!ok) return TYPE_E_REGISTRYACCESS;
  // Each qualifying interface is routed to the automation marshaler under both proxy/stub keys and
  // points back to this library and version.
  kova::com::ForEachRegisteredInterface(ptlib, [&](const std::string& iface_name,
                                                   const std::string& key) {
    ok = kova::com::WriteText(HKEY_CLASSES_ROOT, key, nullptr, iface_name) ==
             ERROR_SUCCESS &&
         kova::com::WriteText(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid", nullptr,
                              kova::com::kPSOAInterface) == ERROR_SUCCESS &&
         kova::com::WriteText(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", nullptr,
                              kova::com::kPSOAInterface) == ERROR_SUCCESS &&
         kova::com::WriteText(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, lib_text) ==
             ERROR_SUCCESS &&
         kova::com::WriteText(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version",
                              version_text) == ERROR_SUCCESS;
    // Returning the running result ends the walk at the first failed write.
    return ok;
  });
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}

// Interface keys are removed only where they still name this library.
HRESULT WINAPI UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                                 SYSKIND syskind) {
  const std::string version = kova::com::VersionKey(libID, wVerMajor, wVerMinor);
  const std::string locale = version + "\\" + kova::com::Hex(lcid);
  const std::string sys = locale + "\\" + kova::com::SysName(syskind);
  std::string path;
  // Without a registered path for this exact version, locale and system, the call fails and
  // nothing is deleted.
  if (!ReadText(HKEY_CLASSES_ROOT, sys, nullptr, &path)) return TYPE_E_REGISTRYACCESS;

  const std::string lib_text = GuidToText(libID);
  ITypeLib* lib = nullptr;
  // The library is loaded from its registered path only to list its interfaces. If the path is
  // empty or the load fails, interface keys stay and only the TypeLib keys are removed.
  if (!path.empty() && SUCCEEDED(LoadTypeLib(kova::com::Widen(path).c_str(), &lib))) {
    kova::com::ForEachRegisteredInterface(lib, [&](const std::string&,
                                                   const std::string& key) {
      std::string owner;
      // The owner is compared without regard to case, and an interface now owned by another
      // library is kept.
      if (ReadText(HKEY_CLASSES_ROOT, key + "\\TypeLib", nullptr, &owner) &&
          kova::com::EqualsNoCase(owner, lib_text)) {
        RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
      }
      // Always returns true, so every interface is checked even after a deletion.
      return true;
    });
    lib->Release();
  }
  if (RegDeleteTreeA(HKEY_CLASSES_ROOT, sys.c_str()) != ERROR_SUCCESS) {
    return TYPE_E_REGISTRYACCESS;
  }
  // The locale key goes only if no other system subkey remains under it.
  kova::com::DeleteIfEmpty(HKEY_CLASSES_ROOT, locale);
  // FLAGS and HELPDIR go with the last locale of the version.
  ScopedKey probe;
  bool other_locales = false;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, version.c_str(), 0, KEY_READ, probe.receive()) ==
      ERROR_SUCCESS) {
    for (DWORD i = 0;; ++i) {
      char name[64];
      DWORD size = sizeof name;
      if (RegEnumKeyExA(probe.get(), i, name, &size, nullptr, nullptr, nullptr,
                        nullptr) != ERROR_SUCCESS) {
        break;
      }
      // Any subkey other than FLAGS or HELPDIR counts as a remaining locale.
      if (!kova::com::EqualsNoCase(name, "FLAGS") &&
          !kova::com::EqualsNoCase(name, "HELPDIR")) {
        other_locales = true;
      }
    }
  }
  // The probe key is closed before the version tree is deleted.
  probe.Reset();
  if (!other_locales) {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, version.c_str());
  }
  // The library key is removed once it has no versions left.
  kova::com::DeleteIfEmpty(HKEY_CLASSES_ROOT, "TypeLib\\" + lib_text);
  return S_OK;
}

}  // extern "C"
