// The platform's registry keeps no version of a hive that a process could ask
// for cheaply, so on Windows every collection reads its definitions itself.
#include "model/kova_definitions.h"

namespace kova {

bool QueryHiveVersion(HKEY, ULONGLONG*) { return false; }

}  // namespace kova
