// Storing a kept unsaved copy (files/unsaved_copies.h) into the Kova it belongs
// to, once the reason it could not be stored is gone.
#ifndef KOVA_MODEL_UNSAVED_STORE_H_
#define KOVA_MODEL_UNSAVED_STORE_H_

#include <string>

#include "files/unsaved_copies.h"
#include "windows.h"

namespace kova {

class CKovas;

// Stores `copy` whole as the file its Kova path names, in the Kova of that name
// in `kovas` (its active path, which must be an LDAP path: a copy is kept only
// for those), replacing what is stored there. On success the copy and its
// metadata are gone. Otherwise the copy stays, its metadata records the time and
// the reason, and `errorText` (may be null) receives the reason.
BOOL StoreUnsavedCopy(CKovas& kovas, const UnsavedCopy& copy, std::string* errorText);

}  // namespace kova

#endif  // KOVA_MODEL_UNSAVED_STORE_H_
