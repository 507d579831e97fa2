// The Kova definitions of a process, read once and shared by its collections.
#ifndef KOVA_MODEL_KOVA_DEFINITIONS_H_
#define KOVA_MODEL_KOVA_DEFINITIONS_H_

#include <memory>
#include <string>
#include <vector>

#include "model/kova.h"
#include "windows.h"

namespace kova {

// What a collection's definitions were read from: the Kovas key, the content of
// both hive files (a version that the registry changes whenever it reads a hive
// file anew or writes it) and the user-interface language of the display names.
struct DefinitionSource {
  std::string keyPath;
  std::string language;
  ULONGLONG userHive = 0;
  ULONGLONG machineHive = 0;
  bool operator==(const DefinitionSource&) const = default;
};

// The usable definitions of a source, in collection order.
using KovaDefinitionList = std::vector<std::shared_ptr<const KovaDefinition>>;

// The source as it is now: each hive file is looked at once, so a change made by
// another process is seen here. false when a hive's version cannot be had (a
// hive that cannot be read, or a platform without versions); the definitions
// are then read afresh and not shared.
[[nodiscard]] bool CurrentDefinitionSource(const char* keyPath,
                                           const std::string& language,
                                           DefinitionSource* source);

// The definitions last published for exactly `source`, or null. Thread-safe.
std::shared_ptr<const KovaDefinitionList> FindSharedDefinitions(
    const DefinitionSource& source);

// Makes `definitions` the shared ones, in place of any published before (a
// collection that still uses those keeps them). Thread-safe.
void PublishDefinitions(const DefinitionSource& source,
                        std::shared_ptr<const KovaDefinitionList> definitions);

// The version of the content of `hive` (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE),
// after a look at its file; false when there is none. One implementation per
// platform.
[[nodiscard]] bool QueryHiveVersion(HKEY hive, ULONGLONG* version);

}  // namespace kova

#endif  // KOVA_MODEL_KOVA_DEFINITIONS_H_
