// The reference of the component's 22 operations as kovactl shows it
// (`kovactl help [OPERATION]`): parameters with their directions, the call
// shape in kovactl's line syntax, and what S_OK and S_FALSE mean. kovactl(1)
// carries the same text; a test holds the table against the type library.
#ifndef KOVA_TOOLS_KOVACTL_OPERATIONS_H_
#define KOVA_TOOLS_KOVACTL_OPERATIONS_H_

#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kova::kovactl {

struct Parameter {
  // As the type library declares them: kNone is a by-value parameter without
  // a direction attribute.
  enum class Direction { kIn, kOut, kInOut, kRetval, kNone };
  const char* name;
  const char* type;
  Direction direction;
  const char* meaning;
};

struct Operation {
  const char* name;
  int dispatch_id;
  std::span<const Parameter> parameters;
  const char* summary;  // one line
  const char* details;  // may be empty
  const char* ok;       // when S_OK (0) comes back
  const char* s_false;  // when S_FALSE (1) comes back
};

// All 22, in dispatch-identifier order.
[[nodiscard]] std::span<const Operation> Operations();

// Looks a name up ignoring case, as GetIDsOfNames does; null when none.
[[nodiscard]] const Operation* FindOperation(std::string_view name);

// The one of `names` nearest to `typed` (ignoring case), or empty when none is
// near enough to be a plausible typing error.
[[nodiscard]] std::string NearestName(std::string_view typed,
                                      const std::vector<std::string>& names);

// The call in kovactl's line syntax, e.g.
// `$h = KovaLoadFile $h "PATH"`.
[[nodiscard]] std::string CallShape(const Operation& operation);

void PrintOperationList(std::ostream& out);
void PrintOperation(std::ostream& out, const Operation& operation);
// The same reference as the OPERATIONS section of kovactl(1), in roff.
void PrintOperationsRoff(std::ostream& out);

}  // namespace kova::kovactl

#endif  // KOVA_TOOLS_KOVACTL_OPERATIONS_H_
