// The arguments of a late-bound call as ITypeInfo::Invoke takes them.
//
// A script engine passes every variable as a reference to a VARIANT
// (VT_BYREF | VT_VARIANT). The platform's ITypeInfo::Invoke binds that to a
// VARIANT parameter only and refuses it for a BSTR* or LONG* parameter (type
// mismatch), so a script could pass no variable to an operation of
// IKovaIntrApi. Prepare rewrites such arguments before the call:
// - a pointer parameter that returns a value ([out] or [in, out]) gets a
//   reference into the caller's own VARIANT, which is first converted to the
//   parameter's type (an [out]-only one is emptied instead), so the operation
//   writes its result into the caller's variable, whatever it returns;
// - an [in]-only pointer parameter gets a reference to a converted copy, and a
//   value parameter the dereferenced value, so the caller's variable is left
//   as it was.
// Every other argument is passed on unchanged.
#ifndef KOVA_API_SERVER_BYREF_ARGUMENTS_H_
#define KOVA_API_SERVER_BYREF_ARGUMENTS_H_

#include <vector>

#include "oaidl.h"

namespace kova::server {

class ByRefArguments {
 public:
  ByRefArguments() = default;
  ~ByRefArguments();
  ByRefArguments(const ByRefArguments&) = delete;
  ByRefArguments& operator=(const ByRefArguments&) = delete;

  // `info` describes the method `id`. On success params() is what to invoke
  // with: `params` itself when nothing needed rewriting. A failure is the
  // conversion's (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW, ...), and `*arg_err`
  // (when not null) then names the argument.
  [[nodiscard]] HRESULT Prepare(ITypeInfo* info, DISPID id, DISPPARAMS* params,
                                UINT* arg_err);
  DISPPARAMS* params() { return params_; }

 private:
  DISPPARAMS* params_ = nullptr;
  DISPPARAMS rewritten_{};
  std::vector<VARIANT> args_;
  std::vector<VARIANT> copies_;  // owned values behind the rewritten arguments
};

}  // namespace kova::server

#endif  // KOVA_API_SERVER_BYREF_ARGUMENTS_H_
