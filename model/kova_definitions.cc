#include "model/kova_definitions.h"

#include <mutex>
#include <utility>

namespace kova {
namespace {

// One published set: the process works with one Kovas key, in one language at a
// time, so the latest set is all there is to keep.
struct SharedSet {
  std::mutex mutex;
  DefinitionSource source;
  std::shared_ptr<const KovaDefinitionList> definitions;
};

SharedSet& Shared() {
  // Released with the library, so that unloading the component leaves nothing
  // behind; collections still holding definitions keep them.
  static SharedSet shared;
  return shared;
}

}  // namespace

bool CurrentDefinitionSource(const char* keyPath, const std::string& language,
                             DefinitionSource* source) {
  if (keyPath == nullptr) return false;
  source->keyPath = keyPath;
  source->language = language;
  return QueryHiveVersion(HKEY_CURRENT_USER, &source->userHive) &&
         QueryHiveVersion(HKEY_LOCAL_MACHINE, &source->machineHive);
}

std::shared_ptr<const KovaDefinitionList> FindSharedDefinitions(
    const DefinitionSource& source) {
  SharedSet& shared = Shared();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.definitions == nullptr || !(shared.source == source)) return nullptr;
  return shared.definitions;
}

void PublishDefinitions(const DefinitionSource& source,
                        std::shared_ptr<const KovaDefinitionList> definitions) {
  SharedSet& shared = Shared();
  std::shared_ptr<const KovaDefinitionList> previous;
  std::lock_guard<std::mutex> lock(shared.mutex);
  shared.source = source;
  previous = std::exchange(shared.definitions, std::move(definitions));
}

}  // namespace kova
