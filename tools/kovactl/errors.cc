/*
 * Turns an HRESULT into readable text for error messages. A fixed table pairs codes with their
 * macro names and a short meaning. DescribeHresult prefixes the code in eight hex digits, appends
 * the table entry if there is one, shows only the low 16 bits of a Win32-facility code, and
 * otherwise returns the hex alone.
 */
#include "tools/kovactl/errors.h"

#include <cstdio>

namespace kova::kovactl {

namespace {

struct Known {
  HRESULT code;
  const char* name;
  const char* text;
};

// #name turns the macro name into text, so the printed name cannot drift from the code it labels.
#define KOVA_CODE(name, text) \
  { name, #name, text }
// Searched linearly; the first entry with an equal code wins.
const Known kKnown[] = {
    KOVA_CODE(S_OK, "success"),
    KOVA_CODE(S_FALSE, "the operation failed (see kovactl help OPERATION)"),
    KOVA_CODE(E_UNEXPECTED, "unexpected failure"),
    KOVA_CODE(E_NOTIMPL, "not implemented"),
    KOVA_CODE(E_NOINTERFACE, "no such interface"),
    KOVA_CODE(E_POINTER, "invalid pointer"),
    KOVA_CODE(E_ABORT, "aborted"),
    KOVA_CODE(E_FAIL, "unspecified failure"),
    KOVA_CODE(E_ACCESSDENIED, "access denied"),
    KOVA_CODE(E_HANDLE, "invalid handle"),
    KOVA_CODE(E_OUTOFMEMORY, "out of memory"),
    KOVA_CODE(E_INVALIDARG, "invalid argument"),
    KOVA_CODE(CLASS_E_NOAGGREGATION, "the class cannot be aggregated"),
    KOVA_CODE(CLASS_E_CLASSNOTAVAILABLE, "the library does not provide the class"),
    KOVA_CODE(REGDB_E_READREGDB, "the registry could not be read"),
    KOVA_CODE(REGDB_E_WRITEREGDB, "the registry could not be written"),
    KOVA_CODE(REGDB_E_KEYMISSING, "a registry key is missing"),
    KOVA_CODE(REGDB_E_INVALIDVALUE, "a registry value is invalid"),
    KOVA_CODE(REGDB_E_CLASSNOTREG, "class not registered (run kovactl register)"),
    KOVA_CODE(REGDB_E_IIDNOTREG, "interface not registered"),
    KOVA_CODE(CO_E_NOTINITIALIZED, "COM is not initialized"),
    KOVA_CODE(CO_E_ALREADYINITIALIZED, "COM is already initialized"),
    KOVA_CODE(CO_E_CLASSSTRING, "no such ProgID (is the component registered?)"),
    KOVA_CODE(CO_E_DLLNOTFOUND, "the component's library was not found"),
    KOVA_CODE(CO_E_ERRORINDLL, "the component's library could not be loaded"),
    KOVA_CODE(CO_E_OBJNOTREG, "object not registered"),
    KOVA_CODE(RPC_E_CHANGED_MODE, "the thread is in another apartment mode"),
    KOVA_CODE(DISP_E_UNKNOWNINTERFACE, "unknown interface"),
    KOVA_CODE(DISP_E_MEMBERNOTFOUND, "member not found"),
    KOVA_CODE(DISP_E_PARAMNOTFOUND, "parameter not found"),
    KOVA_CODE(DISP_E_TYPEMISMATCH, "an argument has the wrong type"),
    KOVA_CODE(DISP_E_UNKNOWNNAME, "unknown name"),
    KOVA_CODE(DISP_E_NONAMEDARGS, "named arguments are not supported"),
    KOVA_CODE(DISP_E_BADVARTYPE, "bad variant type"),
    KOVA_CODE(DISP_E_EXCEPTION, "the operation raised an exception"),
    KOVA_CODE(DISP_E_OVERFLOW, "an argument is out of range for its type"),
    KOVA_CODE(DISP_E_BADINDEX, "bad index"),
    KOVA_CODE(DISP_E_UNKNOWNLCID, "unknown locale"),
    KOVA_CODE(DISP_E_ARRAYISLOCKED, "array is locked"),
    KOVA_CODE(DISP_E_BADPARAMCOUNT, "wrong number of arguments"),
    KOVA_CODE(DISP_E_PARAMNOTOPTIONAL, "a required argument is missing"),
    KOVA_CODE(TYPE_E_REGISTRYACCESS, "the type library's registration cannot be read"),
    KOVA_CODE(TYPE_E_LIBNOTREGISTERED, "type library not registered"),
    KOVA_CODE(TYPE_E_ELEMENTNOTFOUND, "element not found in the type library"),
    KOVA_CODE(TYPE_E_CANTLOADLIBRARY, "the type library cannot be loaded"),
};
#undef KOVA_CODE

}  // namespace

std::string DescribeHresult(HRESULT hr) {
  char hex[16];
  // "0x" plus eight digits and the terminator fit easily in 16 bytes. The cast makes failure codes
  // print as 0x8…, e.g. "0x8002000E DISP_E_BADPARAMCOUNT: wrong number of arguments".
  std::snprintf(hex, sizeof hex, "0x%08X", unsigned(hr));
  for (const Known& known : kKnown) {
    if (known.code == hr) return std::string(hex) + " " + known.name + ": " + known.text;
  }
  // A system error code carried in an HRESULT (facility 7).
  if ((unsigned(hr) & 0xFFFF0000u) == 0x80070000u) {
    // For example, 0x80070002 is not in the table, so it gives "0x80070002 HRESULT_FROM_WIN32(2)".
    // 0x80070005 is matched first by E_ACCESSDENIED.
    return std::string(hex) + " HRESULT_FROM_WIN32(" +
           std::to_string(unsigned(hr) & 0xFFFF) + ")";
  }
  // Any other code, e.g. a success code other than S_OK or S_FALSE, shows as hex alone.
  return hex;
}

}  // namespace kova::kovactl
