/*
 * Rewrites script-style by-reference arguments so ITypeInfo::Invoke binds them to typed
 * parameters. Prepare finds the member's FUNCDESC through FuncDesc, maps each VT_BYREF|VT_VARIANT
 * argument to its declared parameter and resolves that parameter's type with BaseType. It then
 * writes a retyped entry into args_, a shallow copy of rgvarg. Converted values that the caller
 * must not see live in copies_, and the destructor clears them, so the object must outlive the
 * Invoke that uses params().
 */
#include "api/server/byref_arguments.h"

#include "oleauto.h"

namespace kova::server {

namespace {

// The automation type a parameter's type stands for: aliases and enums are
// resolved (LONG_PTR, APP_TYPE); `*pointer` tells whether it is a reference.
VARTYPE BaseType(ITypeInfo* info, const TYPEDESC& desc, bool* pointer) {
  const TYPEDESC* type = &desc;
  *pointer = false;
  // Only one pointer level is stripped. A user-defined type is then looked up, and any failure
  // yields VT_EMPTY, which Prepare takes as "leave the argument alone".
  if (type->vt == VT_PTR && type->lptdesc != nullptr) {
    *pointer = true;
    type = type->lptdesc;
  }
  if (type->vt != VT_USERDEFINED) return type->vt;
  ITypeInfo* ref = nullptr;
  if (FAILED(info->GetRefTypeInfo(type->hreftype, &ref))) return VT_EMPTY;
  VARTYPE vt = VT_EMPTY;
  TYPEATTR* attr = nullptr;
  if (SUCCEEDED(ref->GetTypeAttr(&attr))) {
    if (attr->typekind == TKIND_ENUM) vt = VT_I4;
    if (attr->typekind == TKIND_ALIAS) vt = attr->tdescAlias.vt;
    ref->ReleaseTypeAttr(attr);
  }
  ref->Release();
  return vt;
}

// The location inside a VARIANT where a value of its type lives.
void* ValueLocation(VARIANT* v) { return &v->lVal; }

class FuncDesc {
 public:
  FuncDesc(ITypeInfo* info, DISPID id) : info_(info) {
    TYPEATTR* attr = nullptr;
    if (FAILED(info->GetTypeAttr(&attr))) return;
    const UINT count = attr->cFuncs;
    info->ReleaseTypeAttr(attr);
    // The loop ends with desc_ non-null only when a matching memid was found. Each non-matching
    // description is released before the next one is fetched.
    for (UINT i = 0; i < count && desc_ == nullptr; ++i) {
      if (FAILED(info->GetFuncDesc(i, &desc_))) return;
      if (desc_->memid == id) break;
      info->ReleaseFuncDesc(desc_);
      desc_ = nullptr;
    }
  }
  ~FuncDesc() {
    if (desc_ != nullptr) info_->ReleaseFuncDesc(desc_);
  }
  FuncDesc(const FuncDesc&) = delete;
  FuncDesc& operator=(const FuncDesc&) = delete;
  const FUNCDESC* get() const { return desc_; }

 private:
  ITypeInfo* info_;
  FUNCDESC* desc_ = nullptr;
};

}  // namespace

ByRefArguments::~ByRefArguments() {
  for (VARIANT& copy : copies_) VariantClear(&copy);
}

HRESULT ByRefArguments::Prepare(ITypeInfo* info, DISPID id, DISPPARAMS* params,
                                UINT* arg_err) {
  // This is set first so that every early return leaves params() pointing at the caller's own
  // arguments.
  params_ = params;
  if (params == nullptr || params->rgvarg == nullptr || params->cArgs == 0) return S_OK;
  bool any = false;
  for (UINT i = 0; i < params->cArgs; ++i) {
    any |= params->rgvarg[i].vt == (VT_BYREF | VT_VARIANT);
  }
  if (!any) return S_OK;
  const FuncDesc func(info, id);
  if (func.get() == nullptr) return S_OK;  // Invoke reports the unknown member

  args_.assign(params->rgvarg, params->rgvarg + params->cArgs);
  // Every copy is made before any pointer into copies_ is taken.
  copies_.resize(params->cArgs);
  for (VARIANT& copy : copies_) VariantInit(&copy);
  for (UINT i = 0; i < params->cArgs; ++i) {
    VARIANT& arg = args_[i];
    if (arg.vt != (VT_BYREF | VT_VARIANT) || arg.pvarVal == nullptr) continue;
    // Positional arguments come last to first; named ones say their position.
    const UINT position = i < params->cNamedArgs && params->rgdispidNamedArgs != nullptr
                              ? UINT(params->rgdispidNamedArgs[i])
                              : params->cArgs - 1 - i;
    // For example, with three positional arguments rgvarg[0] is parameter 2. A position beyond the
    // declared parameters is passed on unchanged.
    if (position >= UINT(func.get()->cParams)) continue;
    const ELEMDESC& elem = func.get()->lprgelemdescParam[position];
    bool pointer = false;
    const VARTYPE base = BaseType(info, elem.tdesc, &pointer);
    // VARIANT parameters already accept the reference, so only typed ones are rewritten.
    if (base == VT_EMPTY || base == VT_VARIANT) continue;
    const USHORT flags = elem.paramdesc.wParamFlags;
    VARIANT* inner = arg.pvarVal;
    HRESULT hr = S_OK;
    if (pointer && (flags & PARAMFLAG_FOUT) != 0) {
      if ((flags & PARAMFLAG_FIN) == 0) {
        hr = VariantClear(inner);
        // Zeroing the whole value after clearing gives an [out] BSTR or number a null or zero
        // starting value.
        inner->llVal = 0;
        if (SUCCEEDED(hr)) inner->vt = base;
      } else if (inner->vt != base) {
        hr = VariantChangeType(inner, inner, 0, base);
      }
      arg.vt = VARTYPE(VT_BYREF | base);
      // The union members share one address, so this points at whichever field base uses inside
      // the caller's VARIANT.
      arg.byref = ValueLocation(inner);
    } else {
      hr = VariantChangeType(&copies_[i], inner, 0, base);
      if (pointer) {
        arg.vt = VARTYPE(VT_BYREF | base);
        arg.byref = ValueLocation(&copies_[i]);
      } else {
        arg = copies_[i];  // a view: copies_ keeps ownership
      }
    }
    if (FAILED(hr)) {
      // The index i counts in rgvarg order, not in parameter order.
      if (arg_err != nullptr) *arg_err = i;
      return hr == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : hr;
    }
  }
  // The copy keeps the named-argument array and the counts, and only rgvarg is redirected to
  // args_. So args_ must not change before the call is made.
  rewritten_ = *params;
  rewritten_.rgvarg = args_.data();
  params_ = &rewritten_;
  return S_OK;
}

}  // namespace kova::server
