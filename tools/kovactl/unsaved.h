// kovactl's commands on the changed copies whose write-back failed
// (files/unsaved_copies.h): list them, store one again into its Kova, discard
// one. They use the component's own code in this process, as a session of the
// interface would, not the registered component.
#ifndef KOVA_TOOLS_KOVACTL_UNSAVED_H_
#define KOVA_TOOLS_KOVACTL_UNSAVED_H_

#include <ostream>
#include <string>
#include <vector>

namespace kova::kovactl {

// `args` follow "unsaved": none or "list", "store NAME...", "discard NAME...".
// Returns the exit status: 0 when every copy named was handled, 1 when one was
// not (missing, or not stored: it stays), 2 for a usage error.
int RunUnsaved(const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err);

}  // namespace kova::kovactl

#endif  // KOVA_TOOLS_KOVACTL_UNSAVED_H_
