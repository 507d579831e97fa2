// Linux: the stand-in's registrar over the scripts kept as data.
#include "api/server/registrar.h"

#include "api/server/kova_module.h"
#include "kova_registrar.h"

namespace kova::server {

struct Registrar::Impl {
  kova::com::CRegObject registrar;
};

Registrar::Registrar() : impl_(new Impl) {}
Registrar::~Registrar() = default;

HRESULT Registrar::AddReplacement(LPCSTR key, LPCSTR item) {
  return impl_->registrar.AddReplacement(key, item);
}

HRESULT Registrar::Apply(int id, const std::string& /*module_path*/, bool do_register) {
  const char* script = RegistryScript(id);
  // An id without script text fails with E_UNEXPECTED before the registrar is touched; otherwise
  // do_register picks between registering and removing that same text.
  if (script == nullptr) return E_UNEXPECTED;
  return do_register ? impl_->registrar.StringRegister(script)
                     : impl_->registrar.StringUnregister(script);
}

}  // namespace kova::server
