// The exported part of the in-process server support (area: com): the module
// path, and registration of a module's registry script (with %MODULE% standing
// for the module's own path) and of its type library. The building blocks of a
// server that use them (lock count, class object, automation object, module)
// are header-only and live in common/inproc_server.h.
#ifndef KOVA_PLATFORM_KOVA_INPROC_SERVER_H_
#define KOVA_PLATFORM_KOVA_INPROC_SERVER_H_

#include <string>

#include "oaidl.h"
#include "unknwn.h"

namespace kova::com {

// The type information of `iid` from the type library of the module that
// contains `address`. The caller holds a reference, which keeps the module
// loaded.
__attribute__((visibility("default"))) HRESULT KovaLoadModuleTypeInfo(const void* address,
                                                                      REFIID iid,
                                                                      ITypeInfo** info);

// The full path of the module that contains `address`, as GetModuleFileNameA
// gives it. A failure HRESULT when the address lies in no module.
__attribute__((visibility("default"))) HRESULT KovaModulePathOf(const void* address,
                                                                std::string* path);

// Registers (or unregisters) the registry script of the module that contains
// `address`, with %MODULE% replaced by that module's path; the registrar's
// results (kova_registrar.h).
__attribute__((visibility("default"))) HRESULT KovaApplyModuleScript(const void* address,
                                                                     const char* script,
                                                                     bool doRegister);

// Registers the type library the module that contains `address` carries
// (kova_typelib_1) with the module's path, or removes the registration of
// `libid` at the given version.
__attribute__((visibility("default"))) HRESULT KovaApplyModuleTypeLib(
    const void* address, bool doRegister, REFGUID libid, WORD major, WORD minor);

// Registers the module's class (its registry script) and then its type
// library; the first failure.
inline HRESULT KovaRegisterModule(const void* address, const char* script, REFGUID libid,
                                  WORD major, WORD minor) {
  const HRESULT hr = KovaApplyModuleScript(address, script, true);
  if (FAILED(hr)) return hr;
  return KovaApplyModuleTypeLib(address, true, libid, major, minor);
}

// Removes both registrations. A type library that is no longer registered is no
// reason to keep the class, so only the script's result counts.
inline HRESULT KovaUnregisterModule(const void* address, const char* script,
                                    REFGUID libid, WORD major, WORD minor) {
  (void)KovaApplyModuleTypeLib(address, false, libid, major, minor);
  return KovaApplyModuleScript(address, script, false);
}

}  // namespace kova::com

#endif  // KOVA_PLATFORM_KOVA_INPROC_SERVER_H_
