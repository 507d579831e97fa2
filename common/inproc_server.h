// Building blocks of a small in-process COM server: the module's lock count, a
// class object for one class, an automation object over the module's type
// library, and the module itself, registered through the platform's exported
// support (kova_inproc_server.h).
//
// An instance class T used with KovaClassFactory<T> is created with
// `new (std::nothrow) T(locks)`, starts with one reference, takes one lock on
// `locks` for its lifetime and deletes itself on its last Release, as
// KovaDualObject does.
#ifndef KOVA_COMMON_INPROC_SERVER_H_
#define KOVA_COMMON_INPROC_SERVER_H_

#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "common/com_query.h"
#include "kova_inproc_server.h"
#include "oaidl.h"
#include "synchapi.h"
#include "unknwn.h"

namespace kova::com {

// Every live instance, every LockServer(TRUE) and every client reference to a
// class object holds one lock; the module may unload at zero.
class KovaServerLocks {
 public:
  LONG Lock() { return InterlockedIncrement(&count_); }
  LONG Unlock() { return InterlockedDecrement(&count_); }
  // What DllCanUnloadNow answers.
  HRESULT CanUnloadNow() const { return count_ == 0 ? S_OK : S_FALSE; }

 private:
  volatile LONG count_ = 0;
};

// The IUnknown of an automation object with one dual interface I (identified by
// `iid`): answers IUnknown, IDispatch and I, starts with one reference, deletes
// itself on its last Release and holds one lock on the module meanwhile.
template <class I, const IID& iid>
class KovaDualObject : public I {
 public:
  explicit KovaDualObject(KovaServerLocks* locks) : locks_(locks) { locks_->Lock(); }
  virtual ~KovaDualObject() { locks_->Unlock(); }
  KovaDualObject(const KovaDualObject&) = delete;
  KovaDualObject& operator=(const KovaDualObject&) = delete;

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryInterfaceAs(static_cast<I*>(this), riid, ppv, {&IID_IDispatch, &iid});
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(InterlockedIncrement(&refs_)); }
  STDMETHODIMP_(ULONG) Release() override {
    const LONG left = InterlockedDecrement(&refs_);
    if (left == 0) delete this;
    return ULONG(left);
  }

 private:
  KovaServerLocks* locks_;
  volatile LONG refs_ = 1;
};

// A KovaDualObject whose IDispatch is served by the type information of `iid`
// in the type library of the module that holds `locks` (its kova_typelib_1),
// loaded on first use and kept for the object's life.
template <class I, const IID& iid>
class KovaAutomationObject : public KovaDualObject<I, iid> {
 public:
  explicit KovaAutomationObject(KovaServerLocks* locks)
      : KovaDualObject<I, iid>(locks), module_(locks) {}
  ~KovaAutomationObject() override {
    if (typeInfo_ != nullptr) typeInfo_->Release();
  }

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 1;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    if (index != 0) return DISP_E_BADINDEX;
    const HRESULT hr = EnsureTypeInfo();
    if (FAILED(hr)) return hr;
    typeInfo_->AddRef();
    *info = typeInfo_;
    return S_OK;
  }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID,
                             DISPID* ids) override {
    const HRESULT hr = EnsureTypeInfo();
    if (FAILED(hr)) return hr;
    return typeInfo_->GetIDsOfNames(names, count, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
    const HRESULT hr = EnsureTypeInfo();
    if (FAILED(hr)) return hr;
    return typeInfo_->Invoke(static_cast<I*>(this), id, flags, params, result, excep,
                             argErr);
  }

 private:
  HRESULT EnsureTypeInfo() {
    if (typeInfo_ != nullptr) return S_OK;
    return KovaLoadModuleTypeInfo(module_, iid, &typeInfo_);
  }

  const void* module_;
  ITypeInfo* typeInfo_ = nullptr;
};

// A class object that lives as long as the module (a static object): its
// references are the clients' locks on the module.
template <class T>
class KovaClassFactory final : public IClassFactory {
 public:
  explicit KovaClassFactory(KovaServerLocks* locks) : locks_(locks) {}

  STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
    return QueryInterfaceAs(static_cast<IClassFactory*>(this), riid, ppv,
                            {&IID_IClassFactory});
  }
  STDMETHODIMP_(ULONG) AddRef() override { return ULONG(locks_->Lock()); }
  STDMETHODIMP_(ULONG) Release() override { return ULONG(locks_->Unlock()); }

  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    T* instance = new (std::nothrow) T(locks_);
    if (instance == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = instance->QueryInterface(riid, ppv);
    instance->Release();
    return hr;
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      locks_->Lock();
    } else {
      locks_->Unlock();
    }
    return S_OK;
  }

 private:
  KovaServerLocks* locks_;
};

// Runs `body` (returning an HRESULT) so that nothing it throws, such as a text's
// allocation failure, crosses an interface: that becomes E_OUTOFMEMORY.
template <class F>
HRESULT KovaGuarded(F body) noexcept {
  try {
    return body();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// `guid` in the registry's form, "{0A36DA4B-D84B-4ADE-9803-C7A7E721B8B6}".
inline std::string KovaGuidText(REFGUID guid) {
  char text[39];
  std::snprintf(text, sizeof text, "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned long>(guid.Data1), unsigned(guid.Data2),
                unsigned(guid.Data3), unsigned(guid.Data4[0]), unsigned(guid.Data4[1]),
                unsigned(guid.Data4[2]), unsigned(guid.Data4[3]), unsigned(guid.Data4[4]),
                unsigned(guid.Data4[5]), unsigned(guid.Data4[6]),
                unsigned(guid.Data4[7]));
  return text;
}

// The registry script of a module with one apartment-threaded class `clsid`,
// created by the ProgID `progId`, named `className`, and described by the type
// library `libid`. Unregistration keeps the CLSID key and replaces the class's.
inline std::string KovaOneClassScript(REFCLSID clsid, const char* progId,
                                      const char* className, REFGUID libid) {
  // The <...> fields are filled in here; %MODULE% is the registrar's.
  std::string script = R"(HKCR
{
	'<ProgID>' = s '<Class>'
	{
		CLSID = s '<CLSID>'
	}
	NoRemove CLSID
	{
		ForceRemove '<CLSID>' = s '<Class>'
		{
			ProgID = s '<ProgID>'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			'TypeLib' = s '<LIBID>'
		}
	}
}
)";
  const std::pair<const char*, std::string> fields[] = {{"<ProgID>", progId},
                                                        {"<Class>", className},
                                                        {"<CLSID>", KovaGuidText(clsid)},
                                                        {"<LIBID>", KovaGuidText(libid)}};
  for (const auto& [field, value] : fields) {
    for (std::size_t at = script.find(field); at != std::string::npos;
         at = script.find(field, at + value.size()))
      script.replace(at, std::string::traits_type::length(field), value);
  }
  return script;
}

// The module of a server with one class T (created as KovaClassFactory<T>
// creates it) under `clsid`: its locks and its class object, and what its entry
// points answer. A static object of the module, like the class object it holds.
template <class T>
class KovaServerModule {
 public:
  explicit KovaServerModule(const CLSID& clsid) : clsid_(&clsid) {}
  KovaServerModule(const KovaServerModule&) = delete;
  KovaServerModule& operator=(const KovaServerModule&) = delete;

  // DllGetClassObject: the class object for the module's one class.
  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (clsid != *clsid_) return CLASS_E_CLASSNOTAVAILABLE;
    return factory_.QueryInterface(riid, ppv);
  }
  // DllCanUnloadNow.
  HRESULT CanUnloadNow() const { return locks_.CanUnloadNow(); }
  // DllRegisterServer and DllUnregisterServer: the class under the ProgID
  // `progId` with the name `className` (KovaOneClassScript), and the type
  // library `libid` 1.0 that the module carries.
  HRESULT Register(const char* progId, const char* className, REFGUID libid) {
    return KovaGuarded([&] {
      const std::string script = KovaOneClassScript(*clsid_, progId, className, libid);
      return KovaRegisterModule(&locks_, script.c_str(), libid, 1, 0);
    });
  }
  HRESULT Unregister(const char* progId, const char* className, REFGUID libid) {
    return KovaGuarded([&] {
      const std::string script = KovaOneClassScript(*clsid_, progId, className, libid);
      return KovaUnregisterModule(&locks_, script.c_str(), libid, 1, 0);
    });
  }

 private:
  const CLSID* clsid_;
  KovaServerLocks locks_;
  KovaClassFactory<T> factory_{&locks_};
};

}  // namespace kova::com

#endif  // KOVA_COMMON_INPROC_SERVER_H_
