// Windows: the system's registrar class applies the REGISTRY resources of the
// library. Its interface is declared here, as the platform documents it, since
// the toolchain's headers do not carry it.
#include "api/server/registrar.h"

#include <string>

#include "objbase.h"

namespace {

// {44EC053A-400F-11D0-9DCD-00A0C90391D3}
const CLSID kClsidRegistrar = {
    0x44ec053a, 0x400f, 0x11d0, {0x9d, 0xcd, 0x00, 0xa0, 0xc9, 0x03, 0x91, 0xd3}};
// {44EC053B-400F-11D0-9DCD-00A0C90391D3}
const IID kIidRegistrar = {
    0x44ec053b, 0x400f, 0x11d0, {0x9d, 0xcd, 0x00, 0xa0, 0xc9, 0x03, 0x91, 0xd3}};


std::wstring Wide(LPCSTR text) {
  std::wstring wide;
  const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
  if (needed <= 0) return wide;
  wide.resize(std::size_t(needed));
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
  wide.resize(std::size_t(needed - 1));
  return wide;
}

}  // namespace

namespace kova::server {

// Outside the anonymous namespace: no class here implements it, and the compiler
// must not conclude that its methods can never be called.
struct IRegistrar : public IUnknown {
  STDMETHOD(AddReplacement)(LPCOLESTR key, LPCOLESTR item) PURE;
  STDMETHOD(ClearReplacements)() PURE;
  STDMETHOD(ResourceRegisterSz)(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType) PURE;
  STDMETHOD(ResourceUnregisterSz)(LPCOLESTR resFileName, LPCOLESTR szID,
                                  LPCOLESTR szType) PURE;
  STDMETHOD(FileRegister)(LPCOLESTR fileName) PURE;
  STDMETHOD(FileUnregister)(LPCOLESTR fileName) PURE;
  STDMETHOD(StringRegister)(LPCOLESTR data) PURE;
  STDMETHOD(StringUnregister)(LPCOLESTR data) PURE;
  STDMETHOD(ResourceRegister)(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) PURE;
  STDMETHOD(ResourceUnregister)(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType) PURE;
};


// regsvr32 need not have initialised COM on the calling thread.
struct Registrar::Impl {
  ~Impl() {
    if (registrar != nullptr) registrar->Release();
    if (SUCCEEDED(initialized)) CoUninitialize();
  }
  HRESULT initialized = CoInitialize(nullptr);
  IRegistrar* registrar = nullptr;
  HRESULT created = E_UNEXPECTED;
};

Registrar::Registrar() : impl_(new Impl) {
  impl_->created = CoCreateInstance(kClsidRegistrar, nullptr, CLSCTX_INPROC_SERVER,
                                    kIidRegistrar,
                                    reinterpret_cast<void**>(&impl_->registrar));
}

Registrar::~Registrar() = default;

HRESULT Registrar::AddReplacement(LPCSTR key, LPCSTR item) {
  if (FAILED(impl_->created)) return impl_->created;
  return impl_->registrar->AddReplacement(Wide(key).c_str(), Wide(item).c_str());
}

HRESULT Registrar::Apply(int id, const std::string& module_path, bool do_register) {
  if (FAILED(impl_->created)) return impl_->created;
  const std::wstring path = Wide(module_path.c_str());
  return do_register ? impl_->registrar->ResourceRegister(path.c_str(), UINT(id), L"REGISTRY")
                     : impl_->registrar->ResourceUnregister(path.c_str(), UINT(id), L"REGISTRY");
}

}  // namespace kova::server
