// Hive versions from the platform stand-in's registry, which reads each hive
// file into memory and knows when it reads it anew.
#include "model/kova_definitions.h"

namespace kova {

bool QueryHiveVersion(HKEY hive, ULONGLONG* version) {
  return KovaRegGetHiveVersion(hive, version) == ERROR_SUCCESS;
}

}  // namespace kova
