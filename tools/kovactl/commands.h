// kovactl's everyday subcommands (kovas, ls, cat, get, set, cp, mv, rm, exists,
// convert). All but kovas call the registered component through IDispatch, as
// the line syntax does; kovas reads the Kova definitions with the component's
// own code in this process, since no operation lists the Kovas.
#ifndef KOVA_TOOLS_KOVACTL_COMMANDS_H_
#define KOVA_TOOLS_KOVACTL_COMMANDS_H_

#include <ostream>
#include <string>
#include <vector>

namespace kova::kovactl {

[[nodiscard]] bool IsCommand(const std::string& name);

// Runs one subcommand. Exit status: 0 done (exists: the file exists), 1 the
// operation failed or the component could not be created, 2 usage.
[[nodiscard]] int RunCommand(const std::string& name,
                             const std::vector<std::string>& args,
                             const std::string& progid, std::ostream& out,
                             std::ostream& err);

// A Kova path as typed: slashes become backslashes and a bare root "<Work>"
// gets its backslash. Other paths are left as they are.
[[nodiscard]] std::string NormalizeKovaPath(const std::string& path);

}  // namespace kova::kovactl

#endif  // KOVA_TOOLS_KOVACTL_COMMANDS_H_
