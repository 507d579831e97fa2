// HRESULTs as a person reads them: "0x8002000E DISP_E_BADPARAMCOUNT: wrong
// number of arguments".
#ifndef KOVA_TOOLS_KOVACTL_ERRORS_H_
#define KOVA_TOOLS_KOVACTL_ERRORS_H_

#include <string>

#include "winerror.h"

namespace kova::kovactl {

// The code in hexadecimal, then its name and meaning where known.
[[nodiscard]] std::string DescribeHresult(HRESULT hr);

}  // namespace kova::kovactl

#endif  // KOVA_TOOLS_KOVACTL_ERRORS_H_
