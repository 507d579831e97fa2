/*
 * Reads a Kova's storage paths from registry values numbered by n ("Path1", "Type1", ...), expands
 * them lazily, and picks which one is active. ReadKovaPathDefinition fills a KovaPathDefinition.
 * CKovaPath holds that definition together with a cached expansion, computed through the replacers
 * reached via the owner chain CKovaPath → CKovaPaths → CKova → CKovas. CKovaPaths keeps the path
 * list and caches the active path and its text. GetActivePathObject tries the paths in order and
 * tests LDAP ones through the Kova's back end. ReadSettings, Remove and RemoveAll clear the cached
 * values they would make stale.
 */
#include "model/kova_path.h"

#include <cstdio>
#include <new>

#include "common/path_text.h"
#include "io.h"
#include "model/kova.h"
#include "model/kova_ldap.h"
#include "model/registry_value.h"

namespace kova {

namespace {

// For example, ("Port", 2) gives "Port2"; a name longer than 63 characters is cut short by
// snprintf.
std::string ValueName(const char* stem, int n) {
  char name[64];
  std::snprintf(name, sizeof(name), "%s%d", stem, n);
  return name;
}

// Reads a text setting; a missing or oversized value leaves `field` as it was.
void ReadTextSetting(HKEY key, const char* stem, int n, std::string* field) {
  std::string text;
  if (ReadValueText(key, ValueName(stem, n).c_str(), &text)) *field = text;
}

// If the value is missing or cannot be read as a number, the field keeps its current value.
void ReadNumberSetting(HKEY key, const char* stem, int n, DWORD* field) {
  DWORD value = 0;
  if (ReadValueDword(key, ValueName(stem, n).c_str(), &value)) *field = value;
}

// "Security<n>": unlike the other numbers, a value of the wrong kind is not
// ignored but kept as unreadable, which refuses to connect.
void ReadSecuritySetting(HKEY key, int n, DWORD* field) {
  const std::string name = ValueName("Security", n);
  std::string text;
  // A number is stored directly. Only when that read fails and a text value exists under the same
  // name does the field become unreadable; with neither, the field is left as it was.
  if (ReadValueDword(key, name.c_str(), field)) return;
  if (ReadValueText(key, name.c_str(), &text)) *field = kLDAPSecurityUnreadable;
}

}  // namespace

bool ReadKovaPathDefinition(HKEY key, int n, KovaPathDefinition* definition) {
  std::string text;
  // Without "Path<n>" there is no path n, and the definition is left untouched.
  if (!ReadValueText(key, ValueName("Path", n).c_str(), &text)) return false;
  definition->pathText = text;

  DWORD type = kKovaPathFileSystem;
  if (ReadValueDword(key, ValueName("Type", n).c_str(), &type))
    definition->type = type <= kKovaPathLDAP ? type : kKovaPathFileSystem;
  // File-system paths read none of the LDAP values.
  if (definition->type != kKovaPathLDAP) return true;

  LDAPSettings& ldap = definition->ldap;
  ReadTextSetting(key, "Host", n, &ldap.host);
  ReadTextSetting(key, "Username", n, &ldap.userName);
  ReadTextSetting(key, "Password", n, &ldap.password);
  // Port is read here directly so the code knows whether it was given explicitly.
  const bool portGiven = ReadValueDword(key, ValueName("Port", n).c_str(), &ldap.port);
  ReadNumberSetting(key, "Authentication", n, &ldap.authentication);
  ReadNumberSetting(key, "Version", n, &ldap.version);
  ReadNumberSetting(key, "ConnectTimeout", n, &ldap.connectTimeout);
  ReadTextSetting(key, "FileAttributeName", n, &ldap.fileAttributeName);
  ReadTextSetting(key, "FileObjectClass", n, &ldap.fileObjectClass);
  ReadTextSetting(key, "FolderAttributeName", n, &ldap.folderAttributeName);
  ReadTextSetting(key, "FolderObjectClass", n, &ldap.folderObjectClass);
  ReadTextSetting(key, "FileContentsAttributeName", n, &ldap.fileContentsAttributeName);
  ReadSecuritySetting(key, n, &ldap.security);
  // LDAPS switches to the secure port only when no Port value was given, so an explicit port
  // always wins.
  if (ldap.security == kLDAPSecurityLDAPS && !portGiven) ldap.port = kLDAPSecurePort;
  return true;
}

CKovaPath::CKovaPath(CKovaPaths* owner) { CKovaPath::Init(owner); }

CKovaPath::CKovaPath(CKovaPaths* owner, const KovaPathDefinition& definition)
    : type_(definition.type),
      pathText_(definition.pathText),
      ldap_(definition.ldap),
      owner_(owner) {}

CKovaPath::~CKovaPath() = default;

void CKovaPath::Init(CKovaPaths* owner) {
  owner_ = owner;
  type_ = kKovaPathFileSystem;
  expandedPath_.clear();
  ldap_ = LDAPSettings();
}

// Returns null if allocation fails. The clone keeps the source's owner through CopyFrom;
// CKovaPaths::Add replaces it.
CKovaPath* CKovaPath::Clone() const {
  CKovaPath* clone = new (std::nothrow) CKovaPath(owner_);
  if (clone != nullptr) clone->CopyFrom(*this);
  return clone;
}

void CKovaPath::CopyFrom(const CKovaPath& other) {
  owner_ = other.owner_;
  type_ = other.type_;
  // The cached expansion is copied as well, so a copy keeps the expansion made through the
  // source's owner until it is cleared.
  expandedPath_ = other.expandedPath_;
  pathText_ = other.pathText_;
  ldap_ = other.ldap_;
}

BOOL CKovaPath::ReadSettings(HKEY key, int n) {
  // Seeding the definition with the current values means settings missing from the registry keep
  // what the path already had.
  KovaPathDefinition definition{type_, pathText_, ldap_};
  if (!ReadKovaPathDefinition(key, n, &definition)) return FALSE;
  // Clearing the cache makes the next GetExpandedPath expand the new text.
  expandedPath_.clear();
  type_ = definition.type;
  pathText_ = std::move(definition.pathText);
  ldap_ = std::move(definition.ldap);
  return TRUE;
}

std::string CKovaPath::GetExpandedPath() {
  if (!expandedPath_.empty()) return expandedPath_;
  // Empty path text returns empty without caching, so each call re-checks it.
  if (pathText_.empty()) return std::string();

  const bool file_system = type_ == kKovaPathFileSystem;
  // Only file-system paths get their separators converted, both before and after expansion; LDAP
  // text passes through unchanged.
  std::string text = file_system ? ToSystemSeparators(pathText_) : pathText_;
  // Any missing link in the owner chain means no replacers are applied.
  CKova* kova = owner_ != nullptr ? owner_->owner() : nullptr;
  CKovas* kovas = kova != nullptr ? kova->owner() : nullptr;
  if (kovas != nullptr) {
    if (CReplacers* replacers = kovas->GetReplacers(); replacers != nullptr) {
      replacers->Expand(text);
    }
  }
  // Environment and replacer values come from outside and may use '/'.
  expandedPath_ = file_system ? ToSystemSeparators(text) : text;
  return expandedPath_;
}

BOOL CKovaPath::IsAvailable(CLDAPDirectory* directory, std::string* reserved) {
  // For LDAP paths, reserved is passed on as the error text; for file-system paths it is ignored.
  // _access with mode 0 tests existence only.
  if (type_ == kKovaPathLDAP) return IsLDAPPathAvailable(*this, directory, reserved);
  std::string path = GetExpandedPath();
  if (path.empty()) return FALSE;
  return _access(path.c_str(), 0) == 0 ? TRUE : FALSE;
}

CKovaPaths::CKovaPaths(CKova* owner) : owner_(owner) {}

// Elements are deleted only when this collection owns them.
CKovaPaths::~CKovaPaths() { RemoveAll(ownsElements_); }

BOOL CKovaPaths::Add(CKovaPath* path, BOOL clone) {
  if (path == nullptr) return FALSE;
  // Without clone, the caller's pointer itself is stored, and its owner is unchanged.
  if (!clone) return paths_.Append(path) ? TRUE : FALSE;
  CKovaPath* copy = path->Clone();
  if (copy == nullptr) return FALSE;
  // A clone serves this collection's Kova: its expansion must not reach through
  // the collection it was copied from, which may be gone by then.
  copy->owner_ = this;
  if (paths_.Append(copy)) return TRUE;
  // A clone that cannot be appended is deleted, so a failed Add leaks nothing.
  delete copy;
  return FALSE;
}

BOOL CKovaPaths::AppendClones(const CKovaPaths& other) {
  BOOL all = TRUE;
  for (int i = 0; i < other.GetCount(); ++i) {
    CKovaPath* path = other.GetAt(i);
    // Null entries are skipped, and a failed copy does not stop the rest; the result is FALSE if
    // any copy failed.
    if (path != nullptr && !Add(path, TRUE)) all = FALSE;
  }
  return all;
}

void CKovaPaths::RemoveAll(BOOL deleteElements) {
  paths_.Clear(deleteElements != FALSE);
  // Both caches are cleared because the active path may have been one of the deleted elements.
  activePath_ = nullptr;
  activePathText_.clear();
}

BOOL CKovaPaths::Remove(CKovaPath* path) {
  int index = paths_.IndexOf(path);
  if (index < 0) return FALSE;
  paths_.RemoveAt(index);
  // The caches are cleared only when the removed path was the active one, and only then could they
  // be stale.
  if (activePath_ == path) {
    activePath_ = nullptr;
    activePathText_.clear();
  }
  if (ownsElements_) delete path;
  return TRUE;
}

CKovaPath* CKovaPaths::GetActivePathObject() {
  // The choice is cached, so availability is tested only once until Remove or RemoveAll clears it.
  if (activePath_ != nullptr) return activePath_;
  for (int i = 0; i < paths_.count(); ++i) {
    CKovaPath* path = paths_.at(i);
    // An LDAP path is tested through the Kova's own back end, whose session may
    // then serve the rest of the operation.
    CLDAPDirectory* directory = path->type() == kKovaPathLDAP && owner_ != nullptr
                                    ? owner_->GetLDAPDirectoryFor(*path)
                                    : nullptr;
    if (path->IsAvailable(directory, nullptr)) {
      activePath_ = path;
      return activePath_;
    }
  }
  // When no path is available, the first one is used anyway and cached like an available one.
  activePath_ = paths_.at(0);
  return activePath_;
}

std::string CKovaPaths::GetActivePath() {
  if (!activePathText_.empty()) return activePathText_;
  CKovaPath* path = GetActivePathObject();
  if (path == nullptr) return std::string();
  std::string text = path->GetExpandedPath();
  // A trailing backslash is added, e.g. "C:\\data" becomes "C:\\data\\"; an empty text stays
  // empty, and since an empty cache means "not computed", it is worked out again next time.
  if (!text.empty() && text.back() != '\\') text += '\\';
  activePathText_ = text;
  return activePathText_;
}

}  // namespace kova
