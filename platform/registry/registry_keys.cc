// The key calls: opening, creating and closing keys, enumerating subkeys, key
// information and deleting keys. Tests: platform/registry/registry_test.cc (calls),
// registry_file_test.cc (the files, other processes).
#include "winreg.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "registry/registry_internal.h"
#include "winerror.h"

namespace kova::platform {
namespace {

constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;

// Generic rights and MAXIMUM_ALLOWED mapped to the key rights they stand for.
REGSAM MapAccess(REGSAM sam) {
  REGSAM access = sam & (KEY_ALL_ACCESS | kDelete);
  if (sam & (kMaximumAllowed | kGenericAll)) access |= KEY_ALL_ACCESS;
  if (sam & kGenericRead) access |= KEY_READ;
  if (sam & kGenericWrite) access |= KEY_WRITE;
  if (sam & kGenericExecute) access |= KEY_EXECUTE;
  return access;
}

const FileStamp& StampOf(Registry& registry, Root root, const Located& key) {
  if (root == Root::kUser || (root == Root::kClasses && key.user != nullptr))
    return registry.user.stamp;
  return registry.machine.stamp;
}

Hive& HiveOf(Registry& registry, Root root) {
  return root == Root::kMachine ? registry.machine : registry.user;
}

// The node a handle keeps, while its hive holds the content it was found in.
[[nodiscard]] bool KeptNode(Registry& registry, const OpenKey& key, Located* located) {
  if (key.node == nullptr || key.root == Root::kClasses) return false;
  const Hive& hive = HiveOf(registry, key.root);
  if (hive.version != key.version || !hive.loaded || hive.status != ERROR_SUCCESS)
    return false;
  *located = Located();
  located->exists = true;
  (key.root == Root::kUser ? located->user : located->machine) = key.node;
  return true;
}

// Sets `key`'s node from where it was located in its hive.
void KeepNode(Registry& registry, const Located& located, OpenKey* key) {
  if (key->root == Root::kClasses) return;
  key->node = key->root == Root::kUser ? located.user : located.machine;
  key->version = HiveOf(registry, key->root).version;
}

HKEY NewHandle(Registry& registry, OpenKey key) {
  ULONG_PTR value = registry.next_handle;
  registry.next_handle += 4;
  registry.handles.emplace(value, std::move(key));
  return reinterpret_cast<HKEY>(value);
}

}  // namespace

[[nodiscard]] DWORD Resolve(Registry& registry, HKEY handle, OpenKey* out) {
  *out = OpenKey();
  if (handle == HKEY_CURRENT_USER) return ERROR_SUCCESS;
  if (handle == HKEY_LOCAL_MACHINE) {
    out->root = Root::kMachine;
    return ERROR_SUCCESS;
  }
  if (handle == HKEY_CLASSES_ROOT) {
    out->root = Root::kClasses;
    return ERROR_SUCCESS;
  }
  // HKEY_USERS and the other predefined keys have no hive here.
  auto it = registry.handles.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it == registry.handles.end()) return ERROR_INVALID_HANDLE;
  *out = it->second;
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD OpenExisting(Registry& registry, HKEY handle, REGSAM need,
                                 OpenKey* key, Located* located) {
  DWORD status = Resolve(registry, handle, key);
  if (status != ERROR_SUCCESS) return status;
  if ((key->access & need) != need) return ERROR_ACCESS_DENIED;
  if (KeptNode(registry, *key, located)) return ERROR_SUCCESS;
  status = Locate(registry, key->root, key->path, located);
  if (status != ERROR_SUCCESS) return status;
  if (!located->exists) return ERROR_KEY_DELETED;
  auto it = registry.handles.find(reinterpret_cast<ULONG_PTR>(handle));
  if (it != registry.handles.end()) KeepNode(registry, *located, &it->second);
  return ERROR_SUCCESS;
}

// An existing handle's key (`base`, allowing `need`, found at `located` when
// given) and the names of `sub_key` below it; a null sub_key names nothing.
[[nodiscard]] DWORD OpenBase(Registry& registry, HKEY handle, LPCSTR sub_key, REGSAM need,
                             OpenKey* base, std::vector<std::string>* names,
                             Located* located) {
  DWORD status = SplitSubKey(sub_key != nullptr ? sub_key : "", names);
  if (status != ERROR_SUCCESS) return status;
  Located base_located;
  return OpenExisting(registry, handle, need, base,
                      located != nullptr ? located : &base_located);
}

[[nodiscard]] DWORD CreatePath(Registry& registry, const OpenKey& base,
                               const std::vector<std::string>& names, OpenKey* out,
                               DWORD* disposition) {
  *out = OpenKey{base.root, Concat(base.path, names), KEY_ALL_ACCESS};
  Located located;
  DWORD status = Locate(registry, out->root, out->path, &located);
  if (status != ERROR_SUCCESS) return status;
  *disposition = REG_OPENED_EXISTING_KEY;
  if (located.exists) return ERROR_SUCCESS;
  if ((base.access & KEY_CREATE_SUB_KEY) == 0) return ERROR_ACCESS_DENIED;
  if (located.left_out != ERROR_SUCCESS) return located.left_out;
  // A new key under HKEY_CLASSES_ROOT goes to the machine's Software\Classes.
  Side side = ValueTarget(registry, *out, located);
  return Modify(registry, *side.hive, [&](RegKey& root, bool* changed) {
    if (root.FindPath(side.path) != nullptr) return DWORD(ERROR_SUCCESS);
    root.AddPath(side.path);
    *changed = true;
    *disposition = REG_CREATED_NEW_KEY;
    return DWORD(ERROR_SUCCESS);
  });
}

[[nodiscard]] DWORD CopyName(const std::string& name, LPSTR buffer, LPDWORD count) {
  if (name.size() + 1 > *count) return ERROR_MORE_DATA;
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  *count = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

namespace {

[[nodiscard]] DWORD OpenImpl(Registry& registry, HKEY handle, LPCSTR sub_key, REGSAM sam,
                             PHKEY result) {
  OpenKey base;
  std::vector<std::string> names;
  Located base_located;
  DWORD status = OpenBase(registry, handle, sub_key, 0, &base, &names, &base_located);
  if (status != ERROR_SUCCESS) return status;
  OpenKey key{base.root, Concat(base.path, names), MapAccess(sam)};
  Located located;
  if (key.root == Root::kClasses) {
    status = Locate(registry, key.root, key.path, &located);
    if (status != ERROR_SUCCESS) return status;
  } else {
    // Below the base's node, in the content the base was found in.
    const RegKey* parent =
        key.root == Root::kUser ? base_located.user : base_located.machine;
    RegKey* node = parent != nullptr ? parent->FindPath(names) : nullptr;
    (key.root == Root::kUser ? located.user : located.machine) = node;
    located.exists = node != nullptr;
  }
  if (!located.exists) return ERROR_FILE_NOT_FOUND;
  KeepNode(registry, located, &key);
  *result = NewHandle(registry, std::move(key));
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD CreateImpl(Registry& registry, HKEY handle, LPCSTR sub_key,
                               REGSAM sam, PHKEY result, LPDWORD disposition) {
  OpenKey base;
  std::vector<std::string> names;
  DWORD status = OpenBase(registry, handle, sub_key, 0, &base, &names);
  if (status != ERROR_SUCCESS) return status;
  OpenKey key;
  DWORD how = REG_OPENED_EXISTING_KEY;
  status = CreatePath(registry, base, names, &key, &how);
  if (status != ERROR_SUCCESS) return status;
  key.access = MapAccess(sam);
  *result = NewHandle(registry, std::move(key));
  if (disposition != nullptr) *disposition = how;
  return ERROR_SUCCESS;
}

// Removes the key at `key` from every hive that holds it. With `only_if_leaf`,
// a key that has subkeys is refused with ERROR_ACCESS_DENIED, as the platform does.
[[nodiscard]] DWORD RemoveKey(Registry& registry, const OpenKey& key, bool only_if_leaf) {
  if (key.path.empty()) return ERROR_ACCESS_DENIED;  // a root is never deleted
  Located located;
  DWORD status = Locate(registry, key.root, key.path, &located);
  if (status != ERROR_SUCCESS) return status;
  if (!located.exists) return ERROR_FILE_NOT_FOUND;
  if (only_if_leaf && !MergedSubkeyNames(located).empty()) return ERROR_ACCESS_DENIED;
  if (located.left_out != ERROR_SUCCESS) return located.left_out;
  for (const Side& side : ExistingSides(registry, key, located)) {
    status = Modify(registry, *side.hive, [&](RegKey& root, bool* changed) {
      std::vector<std::string> parent_path(side.path.begin(), side.path.end() - 1);
      RegKey* parent = root.FindPath(parent_path);
      RegKey* target = parent != nullptr ? parent->FindSubkey(side.path.back()) : nullptr;
      if (target == nullptr) return DWORD(ERROR_SUCCESS);
      if (only_if_leaf && !target->subkeys().empty()) return DWORD(ERROR_ACCESS_DENIED);
      *changed = parent->RemoveSubkey(side.path.back());
      return DWORD(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD DeleteKeyImpl(Registry& registry, HKEY handle, LPCSTR sub_key) {
  if (sub_key == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey base;
  std::vector<std::string> names;
  DWORD status = OpenBase(registry, handle, sub_key, 0, &base, &names);
  if (status != ERROR_SUCCESS) return status;
  return RemoveKey(registry, OpenKey{base.root, Concat(base.path, names), base.access},
                   true);
}

[[nodiscard]] DWORD DeleteTreeImpl(Registry& registry, HKEY handle, LPCSTR sub_key) {
  // The platform asks for DELETE as well; KEY_WRITE handles lack it, and callers
  // commonly open with KEY_READ | KEY_WRITE, so it is not required here.
  REGSAM need = KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | (sub_key ? 0 : KEY_SET_VALUE);
  OpenKey base;
  std::vector<std::string> names;
  DWORD status = OpenBase(registry, handle, sub_key, need, &base, &names);
  if (status != ERROR_SUCCESS) return status;
  if (sub_key != nullptr)
    return RemoveKey(registry, OpenKey{base.root, Concat(base.path, names), base.access},
                     false);
  Located located;
  status = Locate(registry, base.root, base.path, &located);
  if (status != ERROR_SUCCESS) return status;
  if (located.left_out != ERROR_SUCCESS) return located.left_out;
  for (const Side& side : ExistingSides(registry, base, located)) {
    status = Modify(registry, *side.hive, [&](RegKey& root, bool* changed) {
      RegKey* target = root.FindPath(side.path);
      if (target == nullptr) return DWORD(ERROR_SUCCESS);
      *changed = !target->subkeys().empty() || !target->values().empty();
      target->RemoveAllSubkeys();
      target->RemoveAllValues();
      return DWORD(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD EnumKeyImpl(Registry& registry, HKEY handle, DWORD index, LPSTR name,
                                LPDWORD name_size, LPSTR class_name, LPDWORD class_size,
                                PFILETIME last_write) {
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey key;
  Located located;
  DWORD status = OpenExisting(registry, handle, KEY_ENUMERATE_SUB_KEYS, &key, &located);
  if (status != ERROR_SUCCESS) return status;
  // One hive's key is enumerated in place; HKEY_CLASSES_ROOT merges two.
  const std::string* found = nullptr;
  Located subkey;
  if (key.root != Root::kClasses) {
    const RegKey* node = key.root == Root::kUser ? located.user : located.machine;
    if (index >= node->subkeys().size()) return ERROR_NO_MORE_ITEMS;
    found = &node->subkeys()[index]->name();
  } else {
    std::vector<const std::string*> names = MergedSubkeyNames(located);
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    found = names[index];
    status = Locate(registry, key.root, Concat(key.path, {*found}), &subkey);
    if (status != ERROR_SUCCESS) return status;
  }
  status = CopyName(*found, name, name_size);
  if (status != ERROR_SUCCESS) return status;
  if (class_name != nullptr && class_size != nullptr && *class_size > 0)
    *class_name = '\0';
  if (class_size != nullptr) *class_size = 0;
  if (last_write != nullptr)
    *last_write = FileTimeOfStamp(StampOf(registry, key.root, subkey));
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD QueryInfoImpl(Registry& registry, HKEY handle, LPSTR class_name,
                                  LPDWORD class_size, LPDWORD subkeys, LPDWORD max_subkey,
                                  LPDWORD max_class, LPDWORD values,
                                  LPDWORD max_value_name, LPDWORD max_value,
                                  LPDWORD security, PFILETIME last_write) {
  OpenKey key;
  Located located;
  DWORD status = OpenExisting(registry, handle, KEY_QUERY_VALUE, &key, &located);
  if (status != ERROR_SUCCESS) return status;
  std::vector<const std::string*> names = MergedSubkeyNames(located);
  std::vector<const RegValue*> value_list = MergedValues(located);
  DWORD longest_subkey = 0, longest_name = 0, longest_data = 0;
  for (const std::string* n : names)
    longest_subkey = std::max<DWORD>(longest_subkey, n->size());
  for (const RegValue* v : value_list) {
    longest_name = std::max<DWORD>(longest_name, v->name.size());
    longest_data = std::max<DWORD>(longest_data, v->data.size());
  }
  if (class_name != nullptr && class_size != nullptr && *class_size > 0)
    *class_name = '\0';
  if (class_size != nullptr) *class_size = 0;
  if (subkeys != nullptr) *subkeys = static_cast<DWORD>(names.size());
  if (max_subkey != nullptr) *max_subkey = longest_subkey;
  if (max_class != nullptr) *max_class = 0;
  if (values != nullptr) *values = static_cast<DWORD>(value_list.size());
  if (max_value_name != nullptr) *max_value_name = longest_name;
  if (max_value != nullptr) *max_value = longest_data;
  if (security != nullptr) *security = 0;
  if (last_write != nullptr)
    *last_write = FileTimeOfStamp(StampOf(registry, key.root, located));
  return ERROR_SUCCESS;
}

}  // namespace
}  // namespace kova::platform

using kova::platform::CreateImpl;
using kova::platform::DeleteKeyImpl;
using kova::platform::DeleteTreeImpl;
using kova::platform::EnumKeyImpl;
using kova::platform::Guarded;
using kova::platform::OpenImpl;
using kova::platform::QueryInfoImpl;
using kova::platform::Registry;

// Opens an existing key; names compare without case and a trailing backslash is
// accepted; a missing key gives ERROR_FILE_NOT_FOUND. A null or empty lpSubKey
// opens a new handle to hKey's key. Pinned by RegistryTest.OpenKeyPaths.
extern "C" LSTATUS WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions,
                                        REGSAM samDesired, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded(
      [&](Registry& r) { return OpenImpl(r, hKey, lpSubKey, samDesired, phkResult); });
}

// The old call: a null or empty lpSubKey hands back hKey itself, as the platform does.
extern "C" LSTATUS WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpSubKey != nullptr && *lpSubKey != '\0')
    return RegOpenKeyExA(hKey, lpSubKey, 0, KEY_ALL_ACCESS, phkResult);
  return Guarded([&](Registry& r) {
    kova::platform::OpenKey key;
    kova::platform::Located located;
    DWORD status = kova::platform::OpenExisting(r, hKey, 0, &key, &located);
    if (status == ERROR_SUCCESS) *phkResult = hKey;
    return status;
  });
}

// Opens the key, creating it and its missing parents; lpdwDisposition tells which.
// Under HKEY_CLASSES_ROOT a new key goes to HKLM\Software\Classes. Volatile keys
// are kept like the others (there is no boot to forget them). Pinned by
// RegistryTest.NamesIgnoreCaseAndKeepTheFirstSpelling and
// RegistryTest.ClassesRootMergesUserOverMachine.
extern "C" LSTATUS WINAPI RegCreateKeyExA(
    HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
    REGSAM samDesired, const LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
    LPDWORD lpdwDisposition) {
  if (phkResult == nullptr || lpSubKey == nullptr) return ERROR_INVALID_PARAMETER;
  *phkResult = nullptr;
  return Guarded([&](Registry& r) {
    return CreateImpl(r, hKey, lpSubKey, samDesired, phkResult, lpdwDisposition);
  });
}

extern "C" LSTATUS WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult) {
  if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
  if (lpSubKey == nullptr || *lpSubKey == '\0')
    return RegOpenKeyA(hKey, nullptr, phkResult);
  return RegCreateKeyExA(hKey, lpSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, phkResult, nullptr);
}

// Closing a predefined key succeeds and changes nothing. Pinned by
// RegistryTest.Handles.
extern "C" LSTATUS WINAPI RegCloseKey(HKEY hKey) {
  if (hKey == HKEY_CURRENT_USER || hKey == HKEY_LOCAL_MACHINE ||
      hKey == HKEY_CLASSES_ROOT)
    return ERROR_SUCCESS;
  return Guarded([&](Registry& r) {
    return r.handles.erase(reinterpret_cast<ULONG_PTR>(hKey)) == 1 ? ERROR_SUCCESS
                                                                   : ERROR_INVALID_HANDLE;
  });
}

// Subkeys in the platform's order (by upper-cased name), ERROR_NO_MORE_ITEMS past
// the last, ERROR_MORE_DATA when the name does not fit. Pinned by
// RegistryTest.Enumeration.
extern "C" LSTATUS WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName,
                                        LPDWORD lpcchName, LPDWORD lpReserved,
                                        LPSTR lpClass, LPDWORD lpcchClass,
                                        PFILETIME lpftLastWriteTime) {
  return Guarded([&](Registry& r) {
    return EnumKeyImpl(r, hKey, dwIndex, lpName, lpcchName, lpClass, lpcchClass,
                       lpftLastWriteTime);
  });
}

extern "C" LSTATUS WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName,
                                      DWORD cchName) {
  return RegEnumKeyExA(hKey, dwIndex, lpName, &cchName, nullptr, nullptr, nullptr,
                       nullptr);
}

// Counts and longest lengths (characters without the NUL; data in bytes); keys have
// no class; the last write time is that of the hive file. Pinned by
// RegistryTest.QueryInfoKey.
extern "C" LSTATUS WINAPI
RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                 LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                 LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                 LPDWORD lpcbSecurityDescriptor, PFILETIME lpftLastWriteTime) {
  return Guarded([&](Registry& r) {
    return QueryInfoImpl(r, hKey, lpClass, lpcchClass, lpcSubKeys, lpcbMaxSubKeyLen,
                         lpcbMaxClassLen, lpcValues, lpcbMaxValueNameLen, lpcbMaxValueLen,
                         lpcbSecurityDescriptor, lpftLastWriteTime);
  });
}

// An empty lpSubKey deletes hKey's own key; a key with subkeys is refused with
// ERROR_ACCESS_DENIED as on the platform. Through HKEY_CLASSES_ROOT the key goes
// from both hives. Pinned by RegistryTest.DeleteKey.
extern "C" LSTATUS WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&](Registry& r) { return DeleteKeyImpl(r, hKey, lpSubKey); });
}

// Pinned by RegistryTest.DeleteTree.
extern "C" LSTATUS WINAPI RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
  return Guarded([&](Registry& r) { return DeleteTreeImpl(r, hKey, lpSubKey); });
}

extern "C" LSTATUS WINAPI RegFlushKey(HKEY hKey) {
  return Guarded([&](Registry& r) {
    kova::platform::OpenKey key;
    return kova::platform::Resolve(r, hKey, &key);
  });
}
