// kovareg check: validates hive files and reports every problem with its file
// and line.
#ifndef KOVA_TOOLS_KOVAREG_CHECK_H_
#define KOVA_TOOLS_KOVAREG_CHECK_H_

#include <ostream>
#include <string>
#include <vector>

namespace kova::kovareg {

// `args`: nothing (both hives), HKCU / HKLM (or the long names), or FILES. A
// file named user.reg or system.reg is checked as that hive; any other file
// as an import file. Returns 0 when everything is clean, 1 when a problem was
// found or a file could not be read.
[[nodiscard]] int Check(const std::vector<std::string>& args, std::ostream& out,
                        std::ostream& err);

}  // namespace kova::kovareg

#endif  // KOVA_TOOLS_KOVAREG_CHECK_H_
