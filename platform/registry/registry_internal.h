// What the registry's units share. The registry functions of winreg.h over the
// hive files (doc/hive-format.md): registry_keys.cc holds the key calls,
// registry_values.cc the value calls, registry_hive.cc the hive cache, the view of
// a key over the two hives, the writing of a change and the hive versions.
//
// One mutex serialises every call in the process; a lock file serialises writers
// between processes. Handles are numbers from a table naming a root and a path,
// so a handle whose key was deleted meanwhile gives ERROR_KEY_DELETED.
//
// Deliberately unlike the platform, where an open key sees every change at once:
// an open of a root key (HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE) and every write
// look at the hive file and read it anew when it changed, while a key handle
// keeps the node it was opened on as long as the process holds the same content
// of its hive, so calls on it and opens below it look at no file. A change that
// another process made is therefore seen from the next open of a root key on;
// reading many values below one open key costs no look at the file each.
#ifndef KOVA_PLATFORM_REGISTRY_REGISTRY_INTERNAL_H_
#define KOVA_PLATFORM_REGISTRY_REGISTRY_INTERNAL_H_

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "registry/hive_file.h"
#include "registry/hive_format.h"
#include "winerror.h"
#include "winreg.h"

namespace kova::platform {

constexpr ULONG_PTR kFirstHandle = 0x1000;

enum class Root { kUser, kMachine, kClasses };

const std::vector<std::string>& ClassesPrefix();

std::vector<std::string> Concat(const std::vector<std::string>& a,
                                const std::vector<std::string>& b);

struct Hive {
  Hive(HiveId hive_id, const char* name) : id(hive_id), root_name(name) {}
  HiveId id;
  const char* root_name;
  std::string path;
  FileStamp stamp;
  bool loaded = false;
  DWORD status = ERROR_SUCCESS;
  std::string
      damage;  // "<file>: line <n>: <reason>" while status is ERROR_REGISTRY_CORRUPT
  std::unique_ptr<RegKey> root = std::make_unique<RegKey>("");
  std::uint64_t version = 0;  // changed with every new tree and every change of it
};

struct OpenKey {
  Root root = Root::kUser;
  std::vector<std::string> path;
  REGSAM access = KEY_ALL_ACCESS;
  // The key's node in its hive's tree while the hive's version is `version`
  // (HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE only); null when not known.
  RegKey* node = nullptr;
  std::uint64_t version = 0;
};

struct Registry {
  std::mutex mutex;
  Hive user{HiveId::kUser, "HKEY_CURRENT_USER"};
  Hive machine{HiveId::kMachine, "HKEY_LOCAL_MACHINE"};
  std::unordered_map<ULONG_PTR, OpenKey> handles;
  ULONG_PTR next_handle = kFirstHandle;
  std::set<std::string> reported_damage;
  // Damage found under the mutex, shown once it is released (a message-box handler
  // may itself call the registry).
  std::vector<std::string> pending_reports;
  std::uint64_t last_version = 0;
};

// The process's registry state; it lives until the process ends.
Registry& State();

// A key as the hives hold it: for HKEY_CLASSES_ROOT the current user's side and
// the machine's side, either of which may be missing.
struct Located {
  bool exists = false;
  RegKey* user = nullptr;
  RegKey* machine = nullptr;
  // HKEY_CLASSES_ROOT only: why a hive was left out of the view (damaged or
  // unreadable), ERROR_SUCCESS when both are in it. Reads use the view; changes
  // are refused, since where they belong depends on the hive that was left out.
  DWORD left_out = ERROR_SUCCESS;
};

// The key at `path` below `root` in hives brought up to date with their files.
[[nodiscard]] DWORD Locate(Registry& registry, Root root,
                           const std::vector<std::string>& path, Located* out);

// The merged view: the current user's values and subkeys win over the machine's.
std::vector<const RegValue*> MergedValues(const Located& key);
const RegValue* FindMergedValue(const Located& key, std::string_view name);
std::vector<const std::string*> MergedSubkeyNames(const Located& key);

// The key a handle stands for: a predefined root or an entry of the handle table.
[[nodiscard]] DWORD Resolve(Registry& registry, HKEY handle, OpenKey* out);

// The key behind an open handle, which must still exist and allow `need`.
[[nodiscard]] DWORD OpenExisting(Registry& registry, HKEY handle, REGSAM need,
                                 OpenKey* key, Located* located);

// An existing handle's key (`base`, allowing `need`, found at `located` when
// given) and the names of `sub_key` below it; a null sub_key names nothing.
[[nodiscard]] DWORD OpenBase(Registry& registry, HKEY handle, LPCSTR sub_key, REGSAM need,
                             OpenKey* base, std::vector<std::string>* names,
                             Located* located = nullptr);

// The key `names` below `base`, created with its missing parents when it does not
// exist; `disposition` tells which.
[[nodiscard]] DWORD CreatePath(Registry& registry, const OpenKey& base,
                               const std::vector<std::string>& names, OpenKey* out,
                               DWORD* disposition);

// One hive's copy of a key, as a write addresses it.
struct Side {
  Hive* hive;
  std::vector<std::string> path;
};

// Where a change of values goes. HKEY_CLASSES_ROOT follows the platform's rule:
// to the current user's Software\Classes when the key exists there, else to the
// machine's.
Side ValueTarget(Registry& registry, const OpenKey& key, const Located& located);

// Every hive that holds the key; a deletion through HKEY_CLASSES_ROOT removes it
// from both, so that it does not stay visible from the other side.
std::vector<Side> ExistingSides(Registry& registry, const OpenKey& key,
                                const Located& located);

using Change = std::function<DWORD(RegKey& root, bool* changed)>;

// Applies one change to a hive file under its lock, on the file's current content,
// and writes the result to a new file that replaces the old one. A damaged or
// read-only file is left as it is.
[[nodiscard]] DWORD Modify(Registry& registry, Hive& hive, const Change& change);

// Copies a name and its NUL out; ERROR_MORE_DATA when they do not fit.
[[nodiscard]] DWORD CopyName(const std::string& name, LPSTR buffer, LPDWORD count);

// Shows the damage a call found, after the registry's mutex is released.
void ShowDamageReports(std::vector<std::string> reports);

// Runs one call under the registry's mutex; an exception becomes an error code.
template <typename F>
LSTATUS Guarded(F&& body) {
  std::vector<std::string> reports;
  LSTATUS status;
  try {
    Registry& registry = State();
    std::lock_guard<std::mutex> lock(registry.mutex);
    status = static_cast<LSTATUS>(body(registry));
    reports.swap(registry.pending_reports);
  } catch (const std::bad_alloc&) {
    status = ERROR_NOT_ENOUGH_MEMORY;
  } catch (...) {
    status = ERROR_INVALID_FUNCTION;
  }
  try {
    ShowDamageReports(std::move(reports));
  } catch (...) {
  }
  return status;
}

}  // namespace kova::platform

#endif  // KOVA_PLATFORM_REGISTRY_REGISTRY_INTERNAL_H_
