// The value calls: reading, writing, enumerating and deleting values. Every
// write goes to the hive file at once. Tests: platform/registry/registry_test.cc.
#include "winreg.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry_internal.h"
#include "winerror.h"

namespace kova::platform {
namespace {

[[nodiscard]] DWORD CheckValueName(std::string_view name) {
  if (name.size() > kMaxValueNameLength) return ERROR_INVALID_PARAMETER;
  // Deliberately stricter than the platform: a hive file line cannot hold a break.
  if (name.find_first_of("\r\n") != std::string_view::npos)
    return ERROR_INVALID_PARAMETER;
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD SetValueOn(Registry& registry, const OpenKey& key,
                               std::string_view name, DWORD type, std::string data) {
  Located located;
  DWORD status = Locate(registry, key.root, key.path, &located);
  if (status != ERROR_SUCCESS) return status;
  if (!located.exists) return ERROR_KEY_DELETED;
  if (located.left_out != ERROR_SUCCESS) return located.left_out;
  Side side = ValueTarget(registry, key, located);
  return Modify(registry, *side.hive, [&](RegKey& root, bool* changed) {
    RegKey* target = root.FindPath(side.path);
    if (target == nullptr && key.path.empty()) target = root.AddPath(side.path);
    if (target == nullptr) return DWORD(ERROR_KEY_DELETED);
    *changed = target->SetValue(name, type, std::move(data));
    return DWORD(ERROR_SUCCESS);
  });
}

// Copies a value's data out with the platform's rules: ERROR_MORE_DATA with the size
// needed and the buffer untouched when it does not fit; a null buffer asks the size.
[[nodiscard]] DWORD CopyData(const std::string& data, LPBYTE buffer, LPDWORD size) {
  DWORD needed = static_cast<DWORD>(data.size());
  if (buffer != nullptr && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (buffer != nullptr && needed > 0) std::memcpy(buffer, data.data(), needed);
  if (size != nullptr) *size = needed;
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD QueryValueImpl(Registry& registry, HKEY handle, LPCSTR name,
                                   LPDWORD type, LPBYTE data, LPDWORD size) {
  OpenKey key;
  Located located;
  DWORD status = OpenExisting(registry, handle, KEY_QUERY_VALUE, &key, &located);
  if (status != ERROR_SUCCESS) return status;
  const RegValue* value = FindMergedValue(located, name != nullptr ? name : "");
  if (value == nullptr) return ERROR_FILE_NOT_FOUND;
  if (type != nullptr) *type = value->type;
  return CopyData(value->data, data, size);
}

[[nodiscard]] DWORD DeleteValueImpl(Registry& registry, HKEY handle, LPCSTR name) {
  OpenKey key;
  Located located;
  DWORD status = OpenExisting(registry, handle, KEY_SET_VALUE, &key, &located);
  if (status != ERROR_SUCCESS) return status;
  std::string value_name = name != nullptr ? name : "";
  if (FindMergedValue(located, value_name) == nullptr) return ERROR_FILE_NOT_FOUND;
  if (located.left_out != ERROR_SUCCESS) return located.left_out;
  for (const Side& side : ExistingSides(registry, key, located)) {
    status = Modify(registry, *side.hive, [&](RegKey& root, bool* changed) {
      RegKey* target = root.FindPath(side.path);
      *changed = target != nullptr && target->RemoveValue(value_name);
      return DWORD(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS) return status;
  }
  return ERROR_SUCCESS;
}

[[nodiscard]] DWORD EnumValueImpl(Registry& registry, HKEY handle, DWORD index,
                                  LPSTR name, LPDWORD name_size, LPDWORD type,
                                  LPBYTE data, LPDWORD data_size) {
  if (name == nullptr || name_size == nullptr) return ERROR_INVALID_PARAMETER;
  if (data != nullptr && data_size == nullptr) return ERROR_INVALID_PARAMETER;
  OpenKey key;
  Located located;
  DWORD status = OpenExisting(registry, handle, KEY_QUERY_VALUE, &key, &located);
  if (status != ERROR_SUCCESS) return status;
  std::vector<const RegValue*> values = MergedValues(located);
  if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
  const RegValue& value = *values[index];
  if (type != nullptr) *type = value.type;
  if (value.name.size() + 1 > *name_size) {
    // The name is left alone; the type and the data size are still reported.
    if (data_size != nullptr) *data_size = static_cast<DWORD>(value.data.size());
    return ERROR_MORE_DATA;
  }
  if (data != nullptr && *data_size < value.data.size()) {
    status = CopyName(value.name, name, name_size);
    *data_size = static_cast<DWORD>(value.data.size());
    return ERROR_MORE_DATA;
  }
  status = CopyName(value.name, name, name_size);
  if (status != ERROR_SUCCESS) return status;
  return CopyData(value.data, data, data_size);
}

}  // namespace
}  // namespace kova::platform

using kova::platform::DeleteValueImpl;
using kova::platform::EnumValueImpl;
using kova::platform::Guarded;
using kova::platform::QueryValueImpl;
using kova::platform::Registry;

// Size rules of win32-facts "Registry": text sizes count the NUL, ERROR_MORE_DATA
// with the size needed and the buffer untouched, a null lpData asks the size,
// REG_EXPAND_SZ unexpanded, a missing value ERROR_FILE_NOT_FOUND. Pinned by
// RegistryTest.QueryValue*.
extern "C" LSTATUS WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName,
                                           LPDWORD lpReserved, LPDWORD lpType,
                                           LPBYTE lpData, LPDWORD lpcbData) {
  if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
    return ERROR_INVALID_PARAMETER;
  return Guarded([&](Registry& r) {
    return QueryValueImpl(r, hKey, lpValueName, lpType, lpData, lpcbData);
  });
}

// The default value of a subkey; a key without one reads as the empty text of
// size 1. Pinned by RegistryTest.OldDefaultValueCalls.
extern "C" LSTATUS WINAPI RegQueryValueA(HKEY hKey, LPCSTR lpSubKey, LPSTR lpData,
                                         PLONG lpcbData) {
  if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;
  HKEY key = hKey;
  if (lpSubKey != nullptr && *lpSubKey != '\0') {
    LSTATUS status = RegOpenKeyExA(hKey, lpSubKey, 0, KEY_QUERY_VALUE, &key);
    if (status != ERROR_SUCCESS) return status;
  }
  DWORD size = lpcbData != nullptr ? static_cast<DWORD>(*lpcbData) : 0;
  LSTATUS status = RegQueryValueExA(key, nullptr, nullptr, nullptr,
                                    reinterpret_cast<LPBYTE>(lpData), &size);
  if (status == ERROR_FILE_NOT_FOUND) {
    size = 1;
    status = ERROR_SUCCESS;
    if (lpData != nullptr && *lpcbData < 1)
      status = ERROR_MORE_DATA;
    else if (lpData != nullptr)
      *lpData = '\0';
  }
  if (key != hKey) RegCloseKey(key);
  if (lpcbData != nullptr && (status == ERROR_SUCCESS || status == ERROR_MORE_DATA))
    *lpcbData = static_cast<LONG>(size);
  return status;
}

// Stores the value and writes the hive file at once. Text (REG_SZ, REG_EXPAND_SZ,
// REG_MULTI_SZ) whose size leaves out the NUL gets one. Unlike the platform, which
// peeks at the byte after cbData to decide, the NUL is added without reading past
// the caller's buffer. Pinned by RegistryTest.SetValueStoresTextWithItsNul.
extern "C" LSTATUS WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved,
                                         DWORD dwType, const BYTE* lpData, DWORD cbData) {
  if (lpData == nullptr && cbData != 0) return ERROR_NOACCESS;
  std::string_view name = lpValueName != nullptr ? lpValueName : "";
  if (DWORD status = kova::platform::CheckValueName(name); status != ERROR_SUCCESS)
    return static_cast<LSTATUS>(status);
  return Guarded([&](Registry& r) {
    std::string data(reinterpret_cast<const char*>(lpData),
                     lpData != nullptr ? cbData : 0);
    if (kova::platform::IsRegTextType(dwType) && !data.empty() && data.back() != '\0')
      data.push_back('\0');
    kova::platform::OpenKey key;
    kova::platform::Located located;
    DWORD status = kova::platform::OpenExisting(r, hKey, KEY_SET_VALUE, &key, &located);
    if (status != ERROR_SUCCESS) return status;
    return kova::platform::SetValueOn(r, key, name, dwType, std::move(data));
  });
}

// Sets the default value of a subkey (created when missing) to lpData as REG_SZ;
// cbData is ignored as on the platform. Pinned by RegistryTest.OldDefaultValueCalls.
extern "C" LSTATUS WINAPI RegSetValueA(HKEY hKey, LPCSTR lpSubKey, DWORD dwType,
                                       LPCSTR lpData, DWORD cbData) {
  if (dwType != REG_SZ || lpData == nullptr) return ERROR_INVALID_PARAMETER;
  return Guarded([&](Registry& r) {
    kova::platform::OpenKey base, key;
    std::vector<std::string> names;
    DWORD status = kova::platform::OpenBase(r, hKey, lpSubKey, 0, &base, &names);
    if (status != ERROR_SUCCESS) return status;
    DWORD disposition;
    status = kova::platform::CreatePath(r, base, names, &key, &disposition);
    if (status != ERROR_SUCCESS) return status;
    return kova::platform::SetValueOn(r, key, "", REG_SZ,
                                      std::string(lpData, std::strlen(lpData) + 1));
  });
}

// Values in the order first written (the platform does not promise an order).
// Pinned by RegistryTest.Enumeration.
extern "C" LSTATUS WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName,
                                        LPDWORD lpcchValueName, LPDWORD lpReserved,
                                        LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  return Guarded([&](Registry& r) {
    return EnumValueImpl(r, hKey, dwIndex, lpValueName, lpcchValueName, lpType, lpData,
                         lpcbData);
  });
}

// A null or empty name is the default value. Pinned by RegistryTest.DeleteValue.
extern "C" LSTATUS WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
  return Guarded([&](Registry& r) { return DeleteValueImpl(r, hKey, lpValueName); });
}
