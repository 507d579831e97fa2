// Handles closed when they go out of scope: a kernel object's with CloseHandle,
// a file search's with FindClose. The platform marks a failed open with
// INVALID_HANDLE_VALUE, not null; the Opened functions turn it into an empty
// holder, so that a holder is either a live handle or nothing.
#ifndef KOVA_COMMON_SCOPED_HANDLE_H_
#define KOVA_COMMON_SCOPED_HANDLE_H_

#include <memory>
#include <type_traits>

#include "windows.h"

namespace kova {

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using ScopedHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

struct FindCloser {
  void operator()(HANDLE handle) const { FindClose(handle); }
};
using ScopedFind = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindCloser>;

inline ScopedHandle OpenedHandle(HANDLE handle) {
  return ScopedHandle(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

inline ScopedFind OpenedFind(HANDLE handle) {
  return ScopedFind(handle == INVALID_HANDLE_VALUE ? nullptr : handle);
}

}  // namespace kova

#endif  // KOVA_COMMON_SCOPED_HANDLE_H_
