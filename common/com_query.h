// QueryInterface for an object that is one interface under several IIDs.
#ifndef KOVA_COMMON_COM_QUERY_H_
#define KOVA_COMMON_COM_QUERY_H_

#include <initializer_list>

#include "unknwn.h"

namespace kova::com {

// Hands out `object` (with a reference) when `riid` is IUnknown or one of
// `iids`; otherwise clears `*ppv`. E_POINTER for a null `ppv`.
template <class Interface>
HRESULT QueryInterfaceAs(Interface* object, REFIID riid, void** ppv,
                         std::initializer_list<const IID*> iids) {
  if (ppv == nullptr) return E_POINTER;
  bool offered = riid == IID_IUnknown;
  for (const IID* iid : iids) offered = offered || riid == *iid;
  if (!offered) {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  *ppv = object;
  object->AddRef();
  return S_OK;
}

}  // namespace kova::com

#endif  // KOVA_COMMON_COM_QUERY_H_
