// The hive cache and versions: each hive's tree as last read from its file, read
// anew when the file changed; a key's view over the two hives; one change written
// to a hive file; the hive's version and damage for the system's own callers.
// Tests: platform/registry/registry_file_test.cc (the files, other processes) and
// registry_version_test.cc.
#include "winreg.h"

#include <string>
#include <utility>
#include <vector>

#include "base/os_path.h"
#include "registry/registry_internal.h"
#include "winerror.h"
#include "winuser.h"

namespace kova::platform {
namespace {

// Applies the statements in file order, so a later statement overrides an earlier one. Only a
// statement under another root fails, filling error with its line. A key statement creates the
// whole path; a value statement creates its key too. Deleting a key or value whose key is missing
// does nothing.
[[nodiscard]] bool BuildTree(const std::vector<RegStatement>& statements, Hive& hive,
                             RegTextError* error) {
  for (const RegStatement& s : statements) {
    // The comparison ignores letter case: the hand-written test's hkey_local_machine passes. A
    // section for HKEY_LOCAL_MACHINE in user.reg stops here.
    if (!RegNamesEqual(s.root, hive.root_name)) {
      error->line = s.line;
      error->reason = std::string("a key outside ") + hive.root_name;
      return false;
    }
    switch (s.kind) {
      case RegStatement::Kind::kKey:
        hive.root->AddPath(s.path);
        break;
      case RegStatement::Kind::kDeleteKey:
        // An empty path names the root itself: its subkeys and values go, but the root node stays.
        if (s.path.empty()) {
          hive.root->RemoveAllSubkeys();
          hive.root->RemoveAllValues();
        } else if (RegKey* parent = hive.root->FindPath(
                       std::vector<std::string>(s.path.begin(), s.path.end() - 1))) {
          parent->RemoveSubkey(s.path.back());
        }
        break;
      case RegStatement::Kind::kValue:
        hive.root->AddPath(s.path)->SetValue(s.name, s.type, s.data);
        break;
      case RegStatement::Kind::kDeleteValue:
        if (RegKey* key = hive.root->FindPath(s.path)) key->RemoveValue(s.name);
        break;
    }
  }
  return true;
}

// Brings the cached tree up to date with the file: it is read again when the file
// is another one than the cached (written by another process, or the environment
// names another file). A damaged file gives ERROR_REGISTRY_CORRUPT and an empty
// tree, and is reported once per process and file content through the
// message-box sink (standard error unless a log or a handler takes the boxes).
[[nodiscard]] DWORD Load(Registry& registry, Hive& hive) {
  // The path is worked out on each call, since the environment can name another file between
  // calls.
  std::string path = HiveFilePath(hive.id);
  FileStamp now;
  // Returns the cached status when the stamp matches. A damaged file was read successfully, so
  // loaded is true and its ERROR_REGISTRY_CORRUPT comes back with no new parse and no new report.
  if (StampFile(path, &now) == ERROR_SUCCESS && hive.loaded && path == hive.path &&
      now == hive.stamp)
    return hive.status;
  std::string bytes;
  FileStamp stamp;
  DWORD status = ReadWholeFile(path, &bytes, &stamp);
  hive.path = path;
  hive.stamp = stamp;
  // Every new read gets a new version, even when the bytes are unchanged.
  hive.version = ++registry.last_version;
  // The old tree's nodes are freed here. An OpenKey's node is used only while its version matches,
  // and the increment above ends that match.
  hive.root = std::make_unique<RegKey>("");
  hive.damage.clear();
  hive.status = status;
  hive.loaded = status == ERROR_SUCCESS;  // an unreadable file is tried again next time
  if (status != ERROR_SUCCESS) return status;
  std::vector<RegStatement> statements;
  RegTextError error;
  // Either step fills error with the failing line and reason.
  if (ParseRegText(bytes, &statements, &error) && BuildTree(statements, hive, &error))
    return ERROR_SUCCESS;
  // Anything BuildTree added before failing is dropped, so a damaged hive shows no keys at all.
  hive.root = std::make_unique<RegKey>("");
  hive.status = ERROR_REGISTRY_CORRUPT;
  hive.damage = path + ": line " + std::to_string(error.line) + ": " + error.reason;
  // Path, inode, size and modification time identify the content. Rereading the same damaged file
  // is not reported again, while each rewrite (first junk, then second junk) is.
  std::string content = path + "\n" + std::to_string(stamp.inode) + "\n" +
                        std::to_string(stamp.size) + "\n" +
                        std::to_string(stamp.mtime_ns);
  // Reports are only queued here; Guarded shows them once the mutex is released.
  if (registry.reported_damage.insert(content).second)
    registry.pending_reports.push_back(
        hive.damage + "; the hive is not used until the file is repaired.");
  return hive.status;
}

}  // namespace

const std::vector<std::string>& ClassesPrefix() {
  // HKEY_CLASSES_ROOT paths live below Software\Classes in each hive.
  static const std::vector<std::string> prefix{"Software", "Classes"};
  return prefix;
}

std::vector<std::string> Concat(const std::vector<std::string>& a,
                                const std::vector<std::string>& b) {
  // For example, the prefix plus {"CLSID"} gives Software, Classes, CLSID.
  std::vector<std::string> out(a);
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

Registry& State() {
  // Allocated and never freed, so no destructor runs for it at exit.
  static Registry* registry = new Registry;  // lives until the process ends
  return *registry;
}

[[nodiscard]] DWORD Locate(Registry& registry, Root root,
                           const std::vector<std::string>& path, Located* out) {
  *out = Located();
  DWORD user_status = ERROR_SUCCESS, machine_status = ERROR_SUCCESS;
  // Each root loads only the hive or hives it reads: both for HKEY_CLASSES_ROOT.
  if (root != Root::kMachine) user_status = Load(registry, registry.user);
  if (root != Root::kUser) machine_status = Load(registry, registry.machine);
  // For the user and machine roots, a failed load is returned at once. For classes, an error comes
  // back only when both hives fail, and then the user's error. A hive that was not loaded keeps
  // ERROR_SUCCESS.
  if (root != Root::kClasses ||
      (user_status != ERROR_SUCCESS && machine_status != ERROR_SUCCESS)) {
    if (user_status != ERROR_SUCCESS) return user_status;
    if (machine_status != ERROR_SUCCESS) return machine_status;
  }
  // One hive that cannot be used must not hide the classes of the other: the
  // merged view then holds the other hive alone.
  out->left_out = user_status != ERROR_SUCCESS ? user_status : machine_status;
  switch (root) {
    case Root::kUser:
      out->user = registry.user.root->FindPath(path);
      break;
    case Root::kMachine:
      out->machine = registry.machine.root->FindPath(path);
      break;
    case Root::kClasses: {
      std::vector<std::string> full = Concat(ClassesPrefix(), path);
      // A hive left out keeps a null side, which the merged readers below skip.
      if (user_status == ERROR_SUCCESS) out->user = registry.user.root->FindPath(full);
      if (machine_status == ERROR_SUCCESS)
        out->machine = registry.machine.root->FindPath(full);
      break;
    }
  }
  // HKEY_CLASSES_ROOT exists even when neither hive has Software\Classes yet.
  out->exists = out->user != nullptr || out->machine != nullptr || path.empty();
  return ERROR_SUCCESS;
}

// The user's values come first, in their order, then the machine values whose names the user
// lacks. For example, user {A} and machine {A, B} give the user's A, then the machine's B.
std::vector<const RegValue*> MergedValues(const Located& key) {
  std::vector<const RegValue*> values;
  if (key.user != nullptr)
    for (const RegValue& value : key.user->values()) values.push_back(&value);
  if (key.machine != nullptr) {
    for (const RegValue& value : key.machine->values())
      if (key.user == nullptr || key.user->FindValue(value.name) == nullptr)
        values.push_back(&value);
  }
  return values;
}

const RegValue* FindMergedValue(const Located& key, std::string_view name) {
  // The user's value hides a machine value of the same name.
  if (key.user != nullptr)
    if (const RegValue* value = key.user->FindValue(name)) return value;
  return key.machine != nullptr ? key.machine->FindValue(name) : nullptr;
}

std::vector<const std::string*> MergedSubkeyNames(const Located& key) {
  std::vector<const std::string*> names;
  // An empty list that stands in for a missing side.
  static const std::vector<std::unique_ptr<RegKey>> kNone;
  const auto& a = key.user != nullptr ? key.user->subkeys() : kNone;
  const auto& b = key.machine != nullptr ? key.machine->subkeys() : kNone;
  std::size_t i = 0, j = 0;
  // A merge of two lists, which drops duplicates only when both lists are in CompareRegNames
  // order. For example, user {A, C} and machine {B, C} give A, B, C, with the user's C.
  while (i < a.size() || j < b.size()) {
    // An exhausted user list makes the machine take the turn, and an exhausted machine list makes
    // the user take it.
    int order = i == a.size()   ? 1
                : j == b.size() ? -1
                                : CompareRegNames(a[i]->name(), b[j]->name());
    if (order <= 0) {
      names.push_back(&a[i]->name());
      ++i;
      // For equal names the user's spelling is kept and the machine's entry is passed over.
      if (order == 0) ++j;
    } else {
      names.push_back(&b[j]->name());
      ++j;
    }
  }
  return names;
}

Side ValueTarget(Registry& registry, const OpenKey& key, const Located& located) {
  if (key.root == Root::kUser) return {&registry.user, key.path};
  if (key.root == Root::kMachine) return {&registry.machine, key.path};
  // When the key is absent on both sides, the change goes to the machine hive.
  Hive* hive = located.user != nullptr ? &registry.user : &registry.machine;
  return {hive, Concat(ClassesPrefix(), key.path)};
}

std::vector<Side> ExistingSides(Registry& registry, const OpenKey& key,
                                const Located& located) {
  std::vector<Side> sides;
  // Only the sides where the key exists are listed; a key that exists on neither side gives an
  // empty list.
  if (key.root == Root::kClasses) {
    if (located.user != nullptr)
      sides.push_back({&registry.user, Concat(ClassesPrefix(), key.path)});
    if (located.machine != nullptr)
      sides.push_back({&registry.machine, Concat(ClassesPrefix(), key.path)});
    return sides;
  }
  // For the user and machine roots there is always one side, whatever located holds.
  sides.push_back(ValueTarget(registry, key, located));
  return sides;
}

[[nodiscard]] DWORD Modify(Registry& registry, Hive& hive, const Change& change) {
  std::string path = HiveFilePath(hive.id);
  HiveWriteLock lock;
  // The lock is taken before the load, so the change applies to the file as other processes left
  // it. That is why the concurrent writers lose nothing.
  DWORD status = lock.Acquire(path, hive.id);
  if (status != ERROR_SUCCESS) return status;
  status = Load(registry, hive);
  if (status != ERROR_SUCCESS) return status;
  bool changed = false;
  // The change edits the tree in place and reports through `changed` whether it altered anything.
  status = change(*hive.root, &changed);
  if (changed) hive.version = ++registry.last_version;
  // Without a change, the file is not rewritten.
  if (status != ERROR_SUCCESS || !changed) return status;
  // The whole tree is formatted and replaces the file. The new stamp is kept, so the next Load
  // sees this process's own write as current and does not parse it again.
  status = ReplaceFileAtomically(path, FormatRegText(*hive.root, hive.root_name, false),
                                 hive.id, &hive.stamp);
  if (status != ERROR_SUCCESS)
    hive.loaded = false;  // the tree holds what the file does not
  return status;
}

void ShowDamageReports(std::vector<std::string> reports) {
  // One box per report, with the caption and the MB_OK | MB_ICONERROR type that the damage test
  // expects as 16.
  for (const std::string& text : reports)
    MessageBoxA(nullptr, text.c_str(), "Registry", MB_OK | MB_ICONERROR);
}

}  // namespace kova::platform

using kova::platform::Guarded;
using kova::platform::Registry;

// Pinned by
// RegistryFileTest.DamagedHiveIsAnErrorNamingFileAndLine.
extern "C" DWORD WINAPI KovaRegGetHiveDamage(HKEY hKey, LPSTR lpText, DWORD cchText) {
  DWORD length = 0;
  LSTATUS status = Guarded([&](Registry& r) -> DWORD {
    kova::platform::OpenKey key;
    // A handle that cannot be resolved reports no damage.
    if (kova::platform::Resolve(r, hKey, &key) != ERROR_SUCCESS) return 0;
    kova::platform::Located located;
    (void)kova::platform::Locate(r, key.root, key.path, &located);
    for (kova::platform::Hive* hive : {&r.user, &r.machine}) {
      // HKEY_CLASSES_ROOT looks at both hives, the user's first; the other roots look at their own
      // hive only.
      bool involved = key.root == kova::platform::Root::kClasses ||
                      (hive == &r.user) == (key.root == kova::platform::Root::kUser);
      if (involved && !hive->damage.empty()) {
        // With too small a buffer, the return is the needed size including the NUL, as the test's
        // 3-character buffer shows.
        length = static_cast<DWORD>(
            kova::platform::CopyOutWithNeededSize(hive->damage, lpText, cchText));
        break;
      }
    }
    return ERROR_SUCCESS;
  });
  // A failure inside Guarded, such as a thrown exception, gives 0 as well.
  return status == ERROR_SUCCESS ? length : 0;
}

extern "C" LSTATUS WINAPI KovaRegGetHiveVersion(HKEY hKey, ULONGLONG* lpVersion) {
  if (lpVersion == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&](Registry& r) -> DWORD {
    kova::platform::OpenKey key;
    DWORD status = kova::platform::Resolve(r, hKey, &key);
    if (status != ERROR_SUCCESS) return status;
    // HKEY_CLASSES_ROOT spans two hives, so it has no single version.
    if (key.root == kova::platform::Root::kClasses) return ERROR_INVALID_HANDLE;
    kova::platform::Hive& hive =
        key.root == kova::platform::Root::kUser ? r.user : r.machine;
    // Load assigns the version before it can return a read error, so *lpVersion is set even when
    // the status is an error.
    status = kova::platform::Load(r, hive);
    *lpVersion = hive.version;
    return status;
  });
}
