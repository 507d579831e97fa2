// The platform's registrar, which applies the library's registry scripts (100:
// the application identifier, 101: the class) with their replacements. On
// Windows it is the system's registrar class and the scripts are REGISTRY
// resources of the library (win32/registrar.cc); on Linux the stand-in's
// registrar applies the scripts kept as data (registrar.cc,
// registry_scripts.cc).
#ifndef KOVA_API_SERVER_REGISTRAR_H_
#define KOVA_API_SERVER_REGISTRAR_H_

#include <memory>
#include <string>

#include "windows.h"

namespace kova::server {

class Registrar {
 public:
  Registrar();
  ~Registrar();
  Registrar(const Registrar&) = delete;
  Registrar& operator=(const Registrar&) = delete;

  // Adds (or replaces) the text of %key%.
  [[nodiscard]] HRESULT AddReplacement(LPCSTR key, LPCSTR item);
  // Applies script `id` of the library file `module_path` in register or
  // unregister mode; the registrar's result.
  [[nodiscard]] HRESULT Apply(int id, const std::string& module_path, bool do_register);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kova::server

#endif  // KOVA_API_SERVER_REGISTRAR_H_
