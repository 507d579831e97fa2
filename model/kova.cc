#include "model/kova.h"

#include <vector>

#include "common/path_text.h"
#include "common/text.h"
#include "files/error_message.h"
#include "files/unsaved_copies.h"
#include "macros/registry_text.h"
#include "macros/shared_memory.h"
#include "macros/ui_language.h"
#include "model/kova_definitions.h"
#include "model/kova_item.h"
#include "model/kova_ldap.h"
#include "model/registry_value.h"

namespace kova {

namespace {

// Display-name languages tried, in order, after the user-interface language.
constexpr const char* kFallbackLanguages[] = {"eng", "fra", "deu", "esp", "ita", "prt"};

class ScopedCriticalSection {
 public:
  explicit ScopedCriticalSection(CRITICAL_SECTION* lock) : lock_(lock) {
    EnterCriticalSection(lock_);
  }
  ~ScopedCriticalSection() { LeaveCriticalSection(lock_); }
  ScopedCriticalSection(const ScopedCriticalSection&) = delete;
  ScopedCriticalSection& operator=(const ScopedCriticalSection&) = delete;

 private:
  CRITICAL_SECTION* lock_;
};

[[nodiscard]] bool ReadDisplayName(HKEY key, const std::string& language,
                                   std::string* name) {
  return ReadValueText(key, ("DisplayName." + language).c_str(), name);
}

// The current user-interface language code without its leading dot.
std::string CurrentLanguage() {
  std::string language = GetUILanguageCode();
  if (!language.empty() && language.front() == '.') language.erase(0, 1);
  return language;
}

// The definition of a Kova made by Init: empty texts, no paths. Released with
// the library, so that unloading the component leaves nothing behind; a Kova
// still holding it keeps it.
const std::shared_ptr<const KovaDefinition>& EmptyDefinition() {
  static const std::shared_ptr<const KovaDefinition> empty =
      std::make_shared<KovaDefinition>();
  return empty;
}

}  // namespace

// ---------------------------------------------------------------------------
// CKova

CKova::CKova(CKovas* owner) { CKova::Init(owner); }

CKova::CKova(CKovas* owner, std::shared_ptr<const KovaDefinition> definition)
    : definition_(std::move(definition)), owner_(owner) {
  if (definition_ == nullptr) definition_ = EmptyDefinition();
}

CKova::~CKova() = default;

void CKova::Init(CKovas* owner) {
  definition_ = EmptyDefinition();
  ldapDirectory_.reset();
  ldapDirectoryPath_ = nullptr;
  owner_ = owner;
  paths_ = std::make_unique<CKovaPaths>(this);
}

CKovaPaths* CKova::paths() const {
  if (paths_ != nullptr) return paths_.get();
  auto made = std::make_unique<CKovaPaths>(const_cast<CKova*>(this));
  for (const KovaPathDefinition& definition : definition_->paths) {
    auto path = std::make_unique<CKovaPath>(made.get(), definition);
    if (made->Add(path.get(), FALSE)) path.release();
  }
  paths_ = std::move(made);
  return paths_.get();
}

void CKova::SetName(const std::string& name) {
  auto own = std::make_shared<KovaDefinition>(*definition_);
  own->name = name;
  definition_ = std::move(own);
}

void CKova::SetDisplayName(const std::string& displayName) {
  auto own = std::make_shared<KovaDefinition>(*definition_);
  own->displayName = displayName;
  definition_ = std::move(own);
}

CKova* CKova::Clone() const {
  auto clone = std::make_unique<CKova>(owner_);
  clone->CopyFrom(*this);
  return clone.release();
}

void CKova::CopyFrom(const CKova& other) {
  if (&other == this) return;
  owner_ = other.owner_;
  definition_ = other.definition_;
  // The back end served one of the paths replaced here.
  ldapDirectory_.reset();
  ldapDirectoryPath_ = nullptr;
  // Paths that neither Kova has made yet stay to be made from the definition.
  if (paths_ == nullptr && other.paths_ == nullptr) return;
  paths()->RemoveAll(TRUE);
  paths_->AppendClones(*other.paths());
}

BOOL CKova::ReadDefinition(HKEY kovasKey, const char* subkeyName) {
  return ReadDefinition(kovasKey, subkeyName, CurrentLanguage());
}

BOOL CKova::ReadDefinition(HKEY kovasKey, const char* subkeyName,
                           const std::string& language) {
  if (subkeyName == nullptr) return FALSE;
  ScopedRegKey key;
  if (RegOpenKeyExA(kovasKey, subkeyName, 0, KEY_READ, key.receive()) != ERROR_SUCCESS) {
    return FALSE;
  }

  auto definition = std::make_shared<KovaDefinition>();
  std::string display;
  bool found = ReadDisplayName(key.get(), language, &display);
  for (const char* fallback : kFallbackLanguages) {
    if (found) break;
    found = ReadDisplayName(key.get(), fallback, &display);
  }
  definition->name = subkeyName;
  definition->displayName = found ? display : definition->name;

  DWORD value = 0;
  definition->isDefault =
      ReadValueDword(key.get(), "DefaultKova", &value) && value == 1 ? TRUE : FALSE;
  definition->orderIndex =
      ReadValueDword(key.get(), "OrderIndex", &value) ? static_cast<LONG>(value) : -1;
  definition->contains = ReadValueDword(key.get(), "Contains", &value) ? value : 0;

  for (int n = 1;; ++n) {
    KovaPathDefinition path;
    if (!ReadKovaPathDefinition(key.get(), n, &path)) break;
    definition->paths.push_back(std::move(path));
  }
  if (definition->paths.empty()) return FALSE;

  std::string icon;
  if (ReadValueText(key.get(), "Icon", &icon)) definition->iconSource = icon;
  definition_ = std::move(definition);
  // The paths are made afresh from the new definition.
  ldapDirectory_.reset();
  ldapDirectoryPath_ = nullptr;
  paths_.reset();
  return TRUE;
}

std::string CKova::GetActivePath() { return paths()->GetActivePath(); }

BOOL CKova::IsActivePathLDAP() {
  CKovaPath* active = paths()->GetActivePathObject();
  return active != nullptr && active->type() == kKovaPathLDAP ? TRUE : FALSE;
}

CLDAPDirectory* CKova::GetLDAPDirectory() {
  CKovaPath* active = paths()->GetActivePathObject();
  if (active == nullptr || active->type() != kKovaPathLDAP) return nullptr;
  return GetLDAPDirectoryFor(*active);
}

CLDAPDirectory* CKova::GetLDAPDirectoryFor(CKovaPath& path) {
  if (ldapDirectory_ != nullptr && ldapDirectoryPath_ == &path)
    return ldapDirectory_.get();
  // The old back end goes first: the new one opens the same Kova's shared block.
  ldapDirectory_.reset();
  ldapDirectory_ = CreateLDAPDirectory(path);
  ldapDirectoryPath_ = ldapDirectory_ != nullptr ? &path : nullptr;
  if (ldapDirectory_ != nullptr && operations_ > 0)
    LDAPHoldSession(*ldapDirectory_, TRUE);
  return ldapDirectory_.get();
}

void CKova::BeginOperation() {
  if (operations_++ == 0 && ldapDirectory_ != nullptr)
    LDAPHoldSession(*ldapDirectory_, TRUE);
}

void CKova::EndOperation() {
  if (operations_ > 0 && --operations_ == 0 && ldapDirectory_ != nullptr)
    LDAPHoldSession(*ldapDirectory_, FALSE);
}

std::string CKova::GetDisplayPath(const std::string& relativePath, BOOL resolve) {
  const std::string root = "<" + name() + ">\\";
  std::string result = root + relativePath;
  if (!resolve && !name().empty()) return result;
  result = ReplacedIgnoringCase(result, root, GetActivePath());
  if (CLDAPDirectory* directory = GetLDAPDirectory()) {
    result = LDAPPathToDN(*directory, result);
  }
  return result;
}

BOOL CKova::ContainsPath(const std::string& path, BOOL resolved) {
  const std::string prefix = GetDisplayPath(std::string(), resolved);
  if (prefix.empty()) return FALSE;
  std::string text = path;
  if (!text.empty() && text.find('\\') == std::string::npos) text += '\\';
  return StartsWithIgnoreCase(text, prefix) ? TRUE : FALSE;
}

// The built-in Kova's root is its active path (GetDisplayPath resolves it), so
// both conversions leave its paths as they are.
std::string CKova::ToResolvedPath(const std::string& kovaPath) {
  std::string result = ReplacedIgnoringCase(
      kovaPath, GetDisplayPath(std::string(), FALSE), GetActivePath());
  if (CLDAPDirectory* directory = GetLDAPDirectory()) {
    result = LDAPPathToDN(*directory, result);
  }
  return result;
}

// There is no reverse mapping of DNs: a resolved LDAP path changes only where it
// holds the active path text.
std::string CKova::ToKovaPath(const std::string& resolvedPath) {
  return ReplacedIgnoringCase(resolvedPath, GetActivePath(),
                              GetDisplayPath(std::string(), FALSE));
}

std::string CKova::ToLocalPath(const std::string& resolvedPath, BOOL* stored) {
  if (stored != nullptr) *stored = TRUE;
  if (!IsActivePathLDAP()) return resolvedPath;
  CLDAPDirectory* directory = GetLDAPDirectory();
  if (directory == nullptr) {
    if (stored != nullptr) *stored = FALSE;
    return std::string();
  }
  return LDAPFetchToTempFile(*directory, resolvedPath, stored);
}

BOOL CKova::ReleaseLocalPath(const std::string& kovaPath, const std::string& localPath,
                             BOOL modified, BOOL finalRelease) {
  CLDAPDirectory* directory = GetLDAPDirectory();
  if (directory == nullptr) return TRUE;
  std::string reason;
  if (LDAPReleaseCacheFile(*directory, ToResolvedPath(kovaPath), localPath, modified,
                           &reason))
    return TRUE;
  // Without a local copy there are no changes to keep, and the back end has
  // reported that itself.
  if (!modified || localPath.empty()) return FALSE;
  ReportUnstoredCopy(kovaPath, localPath, reason, finalRelease);
  return FALSE;
}

BOOL CKova::StoreLocalPath(const std::string& kovaPath, const std::string& localPath,
                           BOOL* current) {
  *current = TRUE;
  CLDAPDirectory* directory = GetLDAPDirectory();
  if (directory == nullptr) return TRUE;
  std::string reason;
  if (LDAPStoreCacheFile(*directory, ToResolvedPath(kovaPath), localPath, current,
                         &reason))
    return TRUE;
  if (!localPath.empty()) ReportUnstoredCopy(kovaPath, localPath, reason, FALSE);
  return FALSE;
}

void CKova::ReportUnstoredCopy(const std::string& kovaPath, const std::string& localPath,
                               const std::string& reason, BOOL finalRelease) {
  std::string message = "The changes to " + kovaPath + " could not be stored. ";
  if (!finalRelease) {
    message +=
        "They stay in the loaded copy and are stored at the next flush or when "
        "the file is closed.";
  } else if (const std::string kept = KeepUnsavedCopy(localPath, kovaPath, reason);
             !kept.empty()) {
    message += "The changed copy is kept as " + ToOsSeparators(kept) +
               " (\"kovactl unsaved\" lists the kept copies and stores them again).";
  } else {
    message += "The changed copy stays as " + ToOsSeparators(localPath) + ".";
  }
  // The place of the changes comes first: a long reason may be cut.
  if (!reason.empty()) message += "\n" + reason;
  ComposeErrorMessage(0, message.c_str(), kMessageCaption, nullptr);
}

// ---------------------------------------------------------------------------
// CKovas

CRITICAL_SECTION* CKovas::ModelLock() {
  // Deliberately never deleted: collections of any lifetime may still take it. It
  // lives in the library's own storage, not on the heap, so that unloading the
  // component leaves nothing behind.
  static CRITICAL_SECTION lock;
  static const bool initialized = [] {
    InitializeCriticalSection(&lock);
    return true;
  }();
  (void)initialized;
  return &lock;
}

CKovas::CKovas(const char* keyPath) {
  ModelLock();
  if (keyPath == nullptr || keyPath[0] == '\0') return;
  ownsElements_ = TRUE;
  Load(keyPath);
}

CKovas::~CKovas() { RemoveAll(ownsElements_); }

BOOL CKovas::Add(CKova* kova, BOOL clone) {
  if (kova == nullptr) return FALSE;
  if (!clone) return kovas_.Append(kova) ? TRUE : FALSE;
  std::unique_ptr<CKova> copy(kova->Clone());
  if (!kovas_.Append(copy.get())) return FALSE;
  copy.release();
  return TRUE;
}

BOOL CKovas::AppendClones(const CKovas& other) {
  BOOL all = TRUE;
  for (int i = 0; i < other.GetCount(); ++i) {
    CKova* kova = other.GetAt(i);
    if (kova != nullptr && !Add(kova, TRUE)) all = FALSE;
  }
  return all;
}

void CKovas::RemoveAll(BOOL deleteElements) {
  kovas_.Clear(deleteElements != FALSE);
  defaultKova_ = nullptr;
}

BOOL CKovas::Remove(CKova* kova) {
  int index = kovas_.IndexOf(kova);
  if (index < 0) return FALSE;
  kovas_.RemoveAt(index);
  if (defaultKova_ == kova) defaultKova_ = nullptr;
  // A view does not own what it points at.
  if (ownsElements_) delete kova;
  return TRUE;
}

BOOL CKovas::Load(const char* keyPath) {
  RemoveAll(ownsElements_);
  ownsElements_ = TRUE;
  const std::string language = CurrentLanguage();
  DefinitionSource source;
  const bool known = CurrentDefinitionSource(keyPath, language, &source);
  std::shared_ptr<const KovaDefinitionList> shared;
  if (known) shared = FindSharedDefinitions(source);
  if (shared != nullptr) {
    for (const std::shared_ptr<const KovaDefinition>& definition : *shared) {
      auto kova = std::make_unique<CKova>(this, definition);
      if (Add(kova.get(), FALSE)) kova.release();
    }
  } else {
    LoadHive(HKEY_CURRENT_USER, keyPath, language);
    LoadHive(HKEY_LOCAL_MACHINE, keyPath, language);
    SortByOrderIndex();
    // Published only when neither hive changed while it was read.
    DefinitionSource after;
    if (known && CurrentDefinitionSource(keyPath, language, &after) && after == source) {
      auto definitions = std::make_shared<KovaDefinitionList>();
      for (int i = 0; i < GetCount(); ++i) definitions->push_back(GetAt(i)->definition());
      PublishDefinitions(source, std::move(definitions));
    }
  }

  if (GetCount() == 0) {
    auto builtin = std::make_unique<CKova>(this);
    builtin->SetDisplayName("My Kova");
    auto path = std::make_unique<CKovaPath>(builtin->paths());
    path->SetPathText(ParentPath(defaultRoot_));
    if (builtin->paths()->Add(path.get(), FALSE)) path.release();
    if (Add(builtin.get(), FALSE)) builtin.release();
  }

  defaultKova_ = GetAt(0);
  for (int i = 0; i < GetCount(); ++i) {
    if (GetAt(i)->isDefault()) {
      defaultKova_ = GetAt(i);
      break;
    }
  }
  return TRUE;
}

BOOL CKovas::LoadHive(HKEY hive, const char* keyPath) {
  return LoadHive(hive, keyPath, CurrentLanguage());
}

BOOL CKovas::LoadHive(HKEY hive, const char* keyPath, const std::string& language) {
  if (keyPath == nullptr || keyPath[0] == '\0') return FALSE;
  ScopedRegKey key;
  if (RegOpenKeyExA(hive, keyPath, 0, KEY_READ, key.receive()) != ERROR_SUCCESS)
    return FALSE;

  // Failing indexes are skipped; the subkey count bounds the skipping so that a
  // key that fails at every index cannot keep the loop going.
  DWORD subkeys = 0;
  const bool bounded =
      RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
  for (DWORD index = 0;; ++index) {
    char name[kRegistryValueBufferSize];
    DWORD size = sizeof(name);
    LSTATUS status =
        RegEnumKeyExA(key.get(), index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) {
      if (!bounded || index >= subkeys) break;
      continue;
    }
    auto kova = std::make_unique<CKova>(this, nullptr);
    if (kova->ReadDefinition(key.get(), name, language) && Add(kova.get(), FALSE))
      kova.release();
  }
  return TRUE;
}

BOOL CKovas::SortByOrderIndex() {
  const int count = GetCount();
  if (count == 0) return TRUE;
  // The order is worked out before anything moves, so a failed allocation leaves
  // the collection as it was.
  std::vector<bool> taken(count, false);
  PtrArray<CKova> sorted;
  for (int round = 0; round < count; ++round) {
    int best = -1;
    for (int i = 0; i < count; ++i) {
      LONG index = GetAt(i)->orderIndex();
      if (taken[i] || index == -1) continue;
      if (best < 0 || index < GetAt(best)->orderIndex()) best = i;
    }
    if (best < 0) break;
    taken[best] = true;
    if (!sorted.Append(GetAt(best))) return TRUE;
  }
  if (sorted.count() == 0) return TRUE;
  for (int i = 0; i < count; ++i) {
    if (!taken[i] && !sorted.Append(GetAt(i))) return TRUE;
  }
  kovas_.SwapContents(sorted);
  return TRUE;
}

CKovas* CKovas::GetFilteredView(DWORD excludeMask) {
  if (filteredView_ == nullptr) filteredView_ = std::make_unique<CKovas>(nullptr);
  filteredView_->RemoveAll(FALSE);
  for (int i = 0; i < GetCount(); ++i) {
    CKova* kova = GetAt(i);
    if ((excludeMask & kova->contains()) == 0) filteredView_->Add(kova, FALSE);
  }
  return filteredView_.get();
}

CKova* CKovas::GetDefaultKova(DWORD excludeMask) {
  CKovas* view = GetFilteredView(excludeMask);
  if (defaultKova_ != nullptr && view->kovas_.IndexOf(defaultKova_) >= 0)
    return defaultKova_;
  return view->GetAt(0);
}

CReplacers* CKovas::GetReplacers() {
  ScopedCriticalSection lock(ModelLock());
  if (replacers_ != nullptr) return replacers_.get();
  const std::string name = FormatBlockName(kKovaReplacersBlockFormat);
  replacers_ = std::make_unique<CReplacers>(true, name.c_str());
  // Only the first attachment in the process seeds the block.
  if (replacers_->GetUserDir().empty()) {
    replacers_->SetOrganization("Corvanta");
    replacers_->SetUserDir(defaultRoot_.c_str());
  }
  return replacers_.get();
}

CKova* CKovas::FindKova(const std::string& path, BOOL resolved) {
  for (int i = 0; i < GetCount(); ++i) {
    CKova* kova = GetAt(i);
    if (kova->ContainsPath(path, resolved)) return kova;
  }
  return nullptr;
}

void CKovas::ResolveItem(const std::string& path, CKovaItem* item) {
  if (item == nullptr) return;
  // In a Kova path trailing white space belongs to the last name, as a folder
  // listing hands it out: a POSIX file name may end in a space. Any other text
  // is a file-system path whose trailing white space the Windows file functions
  // would ignore, and is trimmed.
  if (CKova* named = FindKova(path, FALSE)) {
    item->Set(path, named);
    return;
  }
  const std::string text(TrimTrailingWhiteSpace(path));
  if (CKova* named = FindKova(text, FALSE)) {
    item->Set(text, named);
    return;
  }
  // Matching a Kova path against the active locations would choose every
  // Kova's active path, which for an LDAP Kova means a server and perhaps a
  // credentials prompt, for a text that can lie in none of them. Kept as given,
  // it needs no conversion by the default Kova either.
  if (IsKovaPathForm(text)) {
    item->Bind(text, defaultKova_);
    return;
  }
  CKova* kova = FindKova(text, TRUE);
  if (kova == nullptr) kova = defaultKova_;
  item->Set(text, kova);
}

bool IsKovaPathForm(std::string_view path) {
  if (path.empty() || path.front() != '<') return false;
  for (std::size_t close = path.find('>'); close != std::string_view::npos;
       close = path.find('>', close + 1)) {
    if (close + 1 == path.size() || path[close + 1] == '\\') return true;
  }
  return false;
}

}  // namespace kova
