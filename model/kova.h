// Kova definitions read from the registry, and their ordered collection.
#ifndef KOVA_MODEL_KOVA_H_
#define KOVA_MODEL_KOVA_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "macros/replacers.h"
#include "model/kova_ldap.h"
#include "model/kova_path.h"
#include "model/ptr_array.h"
#include "windows.h"

namespace kova {

class CKovaItem;
class CKovas;
class CLDAPDirectory;

// The key, under both HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE, whose subkeys are
// the Kova definitions.
constexpr char kKovasKeyPath[] = "Software\\Corvanta\\Vintrel\\Kovas";

// What the registry says of one Kova. Collections loaded from the same hives in
// the same user-interface language share one copy; it is never changed once
// read, so sessions of any thread may read it.
struct KovaDefinition {
  std::string name;
  std::string displayName;
  std::string iconSource;
  BOOL isDefault = FALSE;
  LONG orderIndex = -1;
  DWORD contains = 0;
  std::vector<KovaPathDefinition> paths;
};

// One Kova: a named storage place with its display name, ordering and content
// flags, and its paths. The definition is shared (see KovaDefinition); the paths,
// made from it on first use, and the LDAP back end are this Kova's own. `owner`
// (the collection whose replacers expand the paths) is not owned.
class CKova {
 public:
  explicit CKova(CKovas* owner);
  // A Kova of `definition`, shared with whoever else holds it.
  CKova(CKovas* owner, std::shared_ptr<const KovaDefinition> definition);
  CKova(const CKova&) = delete;
  CKova& operator=(const CKova&) = delete;
  virtual ~CKova();

  // Empties the texts, clears the flags, sets orderIndex -1, stores `owner` and
  // gives the Kova a new, empty path collection.
  virtual void Init(CKovas* owner);
  // A new Kova with the same definition and clones of the paths (null when out
  // of memory). The LDAP back end is not copied.
  virtual CKova* Clone() const;
  virtual void CopyFrom(const CKova& other);

  // Reads the definition `subkeyName` below the open `kovasKey`. 0 when the
  // subkey cannot be opened or defines no "Path1" (the caller discards the Kova).
  BOOL ReadDefinition(HKEY kovasKey, const char* subkeyName);
  // The same with the user-interface language code (without its dot) given, as
  // a collection reads it once for all its Kovas.
  BOOL ReadDefinition(HKEY kovasKey, const char* subkeyName, const std::string& language);

  // The active path text with a trailing backslash (or empty), chosen once.
  std::string GetActivePath();
  // 1 when the active path is an LDAP path.
  BOOL IsActivePathLDAP();
  // The LDAP back end of an LDAP active path; null otherwise.
  CLDAPDirectory* GetLDAPDirectory();
  // The back end for testing whether the LDAP path `path` is available: the one
  // the Kova keeps, made for that path when needed, so that the session of the
  // test may serve the operation that chose the path. Null when none can be made.
  CLDAPDirectory* GetLDAPDirectoryFor(CKovaPath& path);

  // One operation of the interface on this Kova begins or ends: the directory
  // session that its first directory call opens stays open for its later calls
  // until it ends. Operations nest.
  void BeginOperation();
  void EndOperation();

  // The Kova path root "<name>\" followed by `relativePath`. With `resolve`, or
  // for the built-in Kova (empty name), the root is replaced by the active path.
  std::string GetDisplayPath(const std::string& relativePath, BOOL resolve);
  // 1 when `path` starts, ignoring case, with the Kova's root (or, with
  // `resolved`, its active location). An empty root never matches.
  BOOL ContainsPath(const std::string& path, BOOL resolved);

  // Conversions between Kova paths and resolved paths: the root "<name>\" and
  // the active path text are swapped, case-insensitively, wherever they occur.
  // The resolved path of an LDAP Kova is the DN of its entry.
  std::string ToResolvedPath(const std::string& kovaPath);
  std::string ToKovaPath(const std::string& resolvedPath);
  // The local file behind a resolved path: the path itself, or for an LDAP Kova
  // a new cache file holding the entry's contents (empty when the fetch failed,
  // or when the back end cannot be made: a DN is no local path). `stored` (may
  // be null) receives 0 for the empty copy of an entry the directory does not
  // hold yet, else 1.
  std::string ToLocalPath(const std::string& resolvedPath, BOOL* stored = nullptr);
  // Ends the use of a local path: an LDAP Kova writes a modified cache file back
  // and removes it. 1 for success. A modified copy that could not be stored is
  // never deleted, and a message box says why and where it is: with
  // `finalRelease` (the file's use ends) it is moved to the user's unsaved copies
  // (files/unsaved_copies.h), otherwise it stays for the caller to try again.
  BOOL ReleaseLocalPath(const std::string& kovaPath, const std::string& localPath,
                        BOOL modified, BOOL finalRelease = FALSE);
  // Stores a modified local path and keeps using it: an LDAP Kova writes the
  // cache file back; a file-system path needs nothing. 1 for success; a failure
  // is reported as ReleaseLocalPath reports it, and the copy stays. `current`
  // receives 1 when the local path is known to hold what is stored now, 0 when
  // only a new fetch can tell.
  BOOL StoreLocalPath(const std::string& kovaPath, const std::string& localPath,
                      BOOL* current);

  // File operations on Kova paths of this Kova; each returns 1 for success and
  // fails silently. An LDAP Kova hands them to its back end and fails them all
  // without one. `errorText` (may be null) is handed to the LDAP back end.
  BOOL FileExists(const std::string& kovaPath, std::string* errorText);
  BOOL DeleteFile(const std::string& kovaPath);
  // The new path is resolved by the Kova of the collection that contains it
  // (this one when none does), so a move into another Kova lands there; a move
  // between a file-system and an LDAP Kova fails.
  BOOL RenameFile(const std::string& oldKovaPath, const std::string& newKovaPath);
  // `destinationPath` is a Kova path of `destinationKova`, or a file-system path
  // when `destinationKova` is null.
  BOOL CopyFile(const std::string& sourceKovaPath, const std::string& destinationPath,
                CKova* destinationKova, BOOL failIfExists);
  // The writability test (TestPathWritable of the resolved path); a file-system
  // failure is shown in a message box naming the resolved path.
  BOOL IsPathWritable(const std::string& kovaPath);
  // The last error of the Kova's storage as a system error code.
  DWORD GetLastError();

  const std::string& name() const { return definition_->name; }
  const std::string& displayName() const { return definition_->displayName; }
  const std::string& iconSource() const { return definition_->iconSource; }
  BOOL isDefault() const { return definition_->isDefault; }
  LONG orderIndex() const { return definition_->orderIndex; }
  DWORD contains() const { return definition_->contains; }
  // Never null; made from the definition on first use.
  CKovaPaths* paths() const;
  CKovas* owner() const { return owner_; }
  const std::shared_ptr<const KovaDefinition>& definition() const { return definition_; }

  // These give the Kova a definition of its own.
  void SetName(const std::string& name);
  void SetDisplayName(const std::string& displayName);

 private:
  // The message box of a failed write-back; keeps the copy on a final release.
  void ReportUnstoredCopy(const std::string& kovaPath, const std::string& localPath,
                          const std::string& reason, BOOL finalRelease);

  std::shared_ptr<const KovaDefinition> definition_;
  // Null until first used: a session that never touches the Kova's paths
  // holds no copy of them.
  mutable std::unique_ptr<CKovaPaths> paths_;
  // Built on first use by the LDAP storage; stays null until that exists. It
  // serves ldapDirectoryPath_, the active path once one is chosen.
  LDAPDirectoryPtr ldapDirectory_;
  CKovaPath* ldapDirectoryPath_ = nullptr;
  int operations_ = 0;
  CKovas* owner_ = nullptr;
};

// The Kovas of the user and the machine in their fixed order, with the default
// one and the process's Kova replacer block. A collection loaded from the registry
// owns its Kovas; a view (no key path) only points at Kovas owned elsewhere.
// Not locked except for the creation of the replacer block (the model lock).
class CKovas {
 public:
  // With a non-empty `keyPath` the collection owns its Kovas and loads them at
  // once; otherwise it starts as an empty view.
  explicit CKovas(const char* keyPath);
  CKovas(const CKovas&) = delete;
  CKovas& operator=(const CKovas&) = delete;
  virtual ~CKovas();

  // Appends `kova` or, with `clone`, a clone of it; no duplicate check. 0 when the
  // array cannot grow (an owning collection then does not take `kova`).
  virtual BOOL Add(CKova* kova, BOOL clone);
  // Appends a clone of every non-null Kova of `other`.
  virtual BOOL AppendClones(const CKovas& other);
  // Drops every Kova (deleting them when asked) and frees the array.
  virtual void RemoveAll(BOOL deleteElements);
  // Removes the first element equal to `kova`; deletes it when the collection owns
  // its Kovas. 0 when absent.
  virtual BOOL Remove(CKova* kova);

  // Reads both hives (current user first), sorts, supplies "My Kova" when nothing
  // is defined and chooses the default. The definitions read are shared with the
  // later collections of the process as long as neither hive file changes nor
  // the user-interface language (model/kova_definitions.h); such a collection
  // reads no definition again.
  BOOL Load(const char* keyPath);
  // Appends the usable definitions below `keyPath` of `hive`; 0 when the key
  // does not open. The second form takes the language of the display names.
  BOOL LoadHive(HKEY hive, const char* keyPath);
  BOOL LoadHive(HKEY hive, const char* keyPath, const std::string& language);
  // Stable sort by ascending signed orderIndex; unordered (-1) Kovas go last in
  // their current order.
  BOOL SortByOrderIndex();

  // The default Kova if no bit of `excludeMask` is in its "Contains" mask, else
  // the first Kova that qualifies; null when none does. The result stays valid as
  // long as the collection.
  CKova* GetDefaultKova(DWORD excludeMask);
  // The refreshed, non-owning view of the Kovas whose "Contains" mask shares no
  // bit with `excludeMask`, in collection order.
  CKovas* GetFilteredView(DWORD excludeMask);

  // The process-wide Kova replacer block, attached and seeded on first use under
  // the model lock.
  CReplacers* GetReplacers();

  // The first Kova, in collection order, whose root starts `path` (with
  // `resolved`: whose active location does); null when none.
  CKova* FindKova(const std::string& path, BOOL resolved);
  // Binds `path` to the Kova it belongs to: the named Kova (a Kova path is kept
  // whole, trailing white space being part of its last name), else, with
  // trailing white space removed, the Kova whose active location holds it (the
  // path becomes its Kova path), else the default Kova with the path unchanged.
  // A Kova path (IsKovaPathForm) is only ever matched by name: when no Kova has
  // that name it goes to the default Kova as it is, and no Kova's storage is
  // consulted.
  void ResolveItem(const std::string& path, CKovaItem* item);

  int GetCount() const { return kovas_.count(); }
  CKova* GetAt(int index) const { return kovas_.at(index); }
  CKova* defaultKova() const { return defaultKova_; }
  BOOL ownsElements() const { return ownsElements_; }
  const std::string& defaultRoot() const { return defaultRoot_; }

  // The model lock, initialised by the first collection of the process and never
  // destroyed.
  static CRITICAL_SECTION* ModelLock();

 private:
  PtrArray<CKova> kovas_;
  std::unique_ptr<CReplacers> replacers_;
  std::unique_ptr<CKovas> filteredView_;
  BOOL ownsElements_ = FALSE;
  CKova* defaultKova_ = nullptr;
  std::string defaultRoot_;
};

// The operation of the interface on `kova` (may be null) for the life of the
// object: see CKova::BeginOperation.
class CKovaOperation {
 public:
  explicit CKovaOperation(CKova* kova) : kova_(kova) {
    if (kova_ != nullptr) kova_->BeginOperation();
  }
  ~CKovaOperation() {
    if (kova_ != nullptr) kova_->EndOperation();
  }
  CKovaOperation(const CKovaOperation&) = delete;
  CKovaOperation& operator=(const CKovaOperation&) = delete;

 private:
  CKova* kova_;
};

// Whether `path` has the form of a Kova path, "<name>\..." (or "<name>"): it
// begins with '<' and has a '>' followed by a backslash or by nothing. Such a
// text names its Kova; it is never a file-system path.
bool IsKovaPathForm(std::string_view path);

}  // namespace kova

#endif  // KOVA_MODEL_KOVA_H_
