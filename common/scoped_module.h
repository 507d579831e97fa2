// A module loaded with LoadLibraryA and freed when it goes out of scope, and the
// cast of an exported function to its real type.
#ifndef KOVA_COMMON_SCOPED_MODULE_H_
#define KOVA_COMMON_SCOPED_MODULE_H_

#include <memory>
#include <type_traits>

#include "windows.h"

namespace kova {

struct ModuleCloser {
  void operator()(HMODULE module) const { FreeLibrary(module); }
};

// Null when the load failed; the module stays loaded while this holds it.
using ScopedModule = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleCloser>;

// An exported function as its real type, through void(*)(): the generic function
// pointer type that any function pointer converts to and from.
template <class F>
F ProcAs(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

}  // namespace kova

#endif  // KOVA_COMMON_SCOPED_MODULE_H_
