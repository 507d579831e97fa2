// The LDAP back end of one Kova path: connection and credentials, the layout of
// folders and files as directory entries, and the transfer of contents between
// entries and local files.
#ifndef KOVA_LDAP_LDAP_DIRECTORY_H_
#define KOVA_LDAP_LDAP_DIRECTORY_H_

#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ldap/ldap_api.h"
#include "ldap/ldap_resources.h"
#include "ldap/ldap_settings.h"
#include "ldap/ldap_shared_info.h"
#include "windows.h"

namespace kova {

class CLDAPItems;

// LDAP result codes the back end uses itself.
constexpr ULONG kLDAPServerDown = 81;    // unusable after an earlier failure
constexpr ULONG kLDAPUserCancelled = 88;  // credentials prompt cancelled or refused
constexpr ULONG kLDAPParamError = 89;    // bad argument
// The server's answer to an assertion (control or compare) that no longer holds.
constexpr ULONG kLDAPAssertionFailed = 122;
// Operational attributes that change with every modification of an entry.
constexpr char kEntryCSNAttribute[] = "entryCSN";
constexpr char kModifyTimestampAttribute[] = "modifyTimestamp";

// Every operation returns 1 for success and 0 for failure unless it says
// otherwise; an `errorText` (may be null) receives the message of a failure.
// Used from the client's thread only.
class CLDAPDirectory {
 public:
  // Loads the LDAP client library. `settings` (not owned) are the path's; null
  // gives the object empty settings of its own. `kovaName` names the LDAP
  // information block shared by every process working with that Kova.
  CLDAPDirectory(LDAPSettings* settings, const std::string& kovaName);
  CLDAPDirectory(const CLDAPDirectory&) = delete;
  CLDAPDirectory& operator=(const CLDAPDirectory&) = delete;
  virtual ~CLDAPDirectory();

  // --- Connection and credentials ---

  // Ensures a bound session, prompting for credentials where the settings say.
  BOOL Connect(std::string* errorText);
  BOOL Disconnect();
  // While held, the session an operation opens stays open after it, for the
  // next operations to share; ending the hold closes it. One operation of the
  // interface holds the session of its directory calls this way.
  void HoldSession(BOOL hold);
  // The last error (the shared one when set) as a system error code.
  DWORD GetCurrentError();
  // "LDAP: " and the system text for GetCurrentError(), then a line naming the
  // server ("Server: host:port (LDAP result N)") and, when the session's last
  // answer was a failure with an explanation, a line with the server's reason
  // (with the server's result code when it differs). A current error of 0 gives
  // "LDAP: Unknown Error" alone.
  std::string GetErrorText();
  // Records `code`, with the server's reason when the session's last result was
  // a failure; with `show` also as the shared last error and in a box.
  void ReportError(ULONG code, BOOL show, std::string* errorText);
  void SetUserName(const std::string& userName);
  void SetPassword(const std::string& password);
  const std::string& GetUserName() const { return settings_->userName; }
  const std::string& GetPassword() const { return settings_->password; }
  const std::string& GetHost() const { return settings_->host; }

  // --- Directory layout ---

  // Effective naming settings: the path's value, else the default.
  std::string FolderAttributeName() const;
  std::string FolderObjectClass() const;
  std::string FileAttributeName() const;
  std::string FileObjectClass() const;
  std::string FileContentsAttributeName() const;

  // "<base DN>\a\b\file.ext" to "CN=file.ext,CN=b,CN=a,<base DN>".
  std::string PathToDN(const std::string& pathText) const;
  BOOL ParseDN(const std::string& dn, std::string* name, DWORD* folder);
  BOOL IsFolderDN(const std::string& dn);
  // Fills `items` (emptied first) with the folder's children; returns the number
  // of entries the search returned, 0 when it failed.
  int ListChildren(const std::string& folderDn, CLDAPItems* items,
                   const std::string* displayPrefix);
  // ListChildren in a session of its own; returns the number of items.
  int ListChildrenConnected(const std::string& folderDn, CLDAPItems* items,
                            const std::string* displayPrefix);
  BOOL Exists(const std::string& dn, std::string* errorText);
  BOOL CreateFolder(const std::string& dn, const std::string& name,
                    std::string* errorText);
  BOOL CreateFolderUnder(const std::string& pathText, std::string* parentDn,
                         std::string* errorText, BOOL update);
  // Creates the missing folders above a file DN, or above and including a folder
  // DN. Below a base DN (SetBaseDN) the base entry itself is never created: when
  // it is missing the result is FALSE with current error 32, and the message
  // names the base entry.
  BOOL EnsureAncestors(const std::string& dn, BOOL manageSession, std::string* errorText);
  // The DN of the path's base entry, which must exist for anything to be stored
  // below it; empty (the default) makes no entry a base.
  void SetBaseDN(std::string dn) { baseDn_ = std::move(dn); }

  // --- File transfer (each in a session of its own) ---

  // A new local cache file with the entry's contents; empty text on failure. A
  // missing entry is a new file: its copy starts empty and `stored` (may be
  // null) receives 0; it receives 1 when the directory held the entry.
  std::string FetchToTempFile(const std::string& dn, BOOL* stored = nullptr);
  // Stores the loaded copy `localPath` back into `dn` and keeps it loaded.
  // `current` receives TRUE when the server confirmed, with the store, the
  // entry's new change stamp: the copy is then exactly what a fetch would bring
  // and stands for one. FALSE when only a fetch can tell.
  BOOL StoreCacheFile(const std::string& dn, const std::string& localPath, BOOL* current,
                      std::string* errorText);
  // Stores `localPath` back into `dn` when `writeBack` is set; removes it.
  BOOL ReleaseCacheFile(const std::string& dn, const std::string& localPath,
                        BOOL writeBack, std::string* errorText);
  BOOL FileExists(const std::string& dn, std::string* errorText);
  BOOL IsWritable(const std::string& dn, std::string* errorText);
  BOOL RemoveEntry(const std::string& dn);
  BOOL RenameEntry(const std::string& oldDn, const std::string& newDn,
                   std::string* errorText);
  BOOL CopyToLocal(const std::string& dn, const std::string& localPath,
                   std::string* errorText);
  BOOL CopyWithin(const std::string& sourceDn, const std::string& targetDn,
                  std::string* errorText);
  BOOL CopyFromLocal(const std::string& localPath, const std::string& dn,
                     std::string* errorText);

 private:
  // The members below are those of the connection; the layout and transfer
  // code declares its building blocks here too.

  // How one bind attempt ended: kRetry when the credentials were refused and the
  // user is to be asked again.
  enum class BindOutcome { kBound, kFailed, kRetry };
  // TRUE when a bind may be attempted; prompts where the settings say, and always
  // (for simple binds) with `mustPrompt`.
  BOOL EnsureCredentials(bool mustPrompt);
  // TRUE when the prompt component confirmed; its values are then stored.
  BOOL PromptForCredentials(const std::string& userName, const std::string& password);
  BindOutcome Bind(std::string* errorText);
  // Closes the session of a failed attempt and marks the object unusable.
  void Reset();

  // The LDAP result code GetCurrentError describes.
  [[nodiscard]] ULONG CurrentLDAPCode();
  // "host:port" as the settings name the server.
  [[nodiscard]] std::string ServerName() const;
  // Keeps the session's diagnostic text as the reason for `code`, or none.
  void RecordServerReason(ULONG code);

  LDAPApi api_;
  ScopedLDAPSession session_{api_};
  BOOL connected_ = FALSE;
  BOOL holdSession_ = FALSE;
  std::string searchFilter_ = "(objectClass=*)";
  BOOL usable_ = TRUE;
  LDAPSettings* settings_ = nullptr;
  std::unique_ptr<LDAPSettings> ownSettings_;
  ULONG currentError_ = 0;
  // The server's diagnostic text for the failure reported last (reasonCode_),
  // and the result code of the server's answer that carried it.
  std::string reason_;
  ULONG reasonCode_ = 0;
  ULONG reasonResult_ = 0;
  CLDAPSharedInfo sharedInfo_;

  // --- Layout and transfer building blocks (they expect an open session) ---

  // Opens a session for one operation when none is open, and closes only a
  // session it opened, so that operations nest. Each text in `required` must be
  // given: an empty one reports kLDAPParamError, opens nothing and leaves ok()
  // FALSE. When ok() is FALSE the failure is reported and the operation returns
  // FALSE.
  class OperationSession {
   public:
    OperationSession(CLDAPDirectory* directory, BOOL manage, std::string* errorText,
                     std::initializer_list<const std::string*> required = {});
    ~OperationSession();
    OperationSession(const OperationSession&) = delete;
    OperationSession& operator=(const OperationSession&) = delete;
    BOOL ok() const { return ok_; }

   private:
    CLDAPDirectory* directory_;
    BOOL ok_ = TRUE;
    BOOL opened_ = FALSE;
  };

  // Reports `code` as ReportError does, without a box; FALSE, for the failed
  // operation to return.
  BOOL FailWith(ULONG code, std::string* errorText);

  // The RDNs of `dn` with their types; FALSE when it cannot be split.
  [[nodiscard]] BOOL ExplodeDN(const std::string& dn, std::vector<std::string>* rdns);
  // The result code of a search for the entry `dn` alone, asking for no values.
  [[nodiscard]] ULONG SearchEntry(const std::string& dn);
  // ListChildren that also hands back the search's result code.
  int ListChildrenChecked(const std::string& folderDn, CLDAPItems* items,
                          const std::string* displayPrefix, ULONG* code);

  // The entry's change stamp: the attribute that carries it and its value; both
  // empty when the server keeps neither entryCSN nor modifyTimestamp.
  struct ChangeStamp {
    std::string attribute;
    std::string value;
  };
  // What a loaded copy was made from: the stored bytes and the entry's stamp, or
  // no entry at all. Kept by local path from the fetch to the copy's removal.
  struct FetchedCopy {
    std::string base;
    BOOL stored = FALSE;
    ChangeStamp stamp;
  };

  // The last contents value of entry `dn` (empty when it has none); FALSE when
  // the search failed, `code` (may be null) receiving its result. With `stamp`
  // the same search also reads the entry's change stamp.
  [[nodiscard]] BOOL ReadContents(const std::string& dn, std::string* contents,
                                  ULONG* code, ChangeStamp* stamp = nullptr);
  // Stores a loaded copy only while the entry is as it was fetched; when another
  // writer stored it meanwhile, merges the copy onto what they stored (the merge
  // becomes the local copy) and tries again, a bounded number of times. Once
  // stored, `copy` describes what the entry holds: its stamp is the entry's new
  // one when the server returned it, else empty.
  BOOL WriteBackMerging(const std::string& dn, const std::string& localPath,
                        FetchedCopy* copy, std::string* errorText);
  // Replaces the contents under the assertion that the stamp is still `copy`'s:
  // an assertion control, or a compare before the modify on a server without
  // the control. 122 when the entry changed meanwhile. `newStamp` receives the
  // entry's stamp after the modify when the server returns it (a post-read
  // control), else an empty stamp.
  [[nodiscard]] ULONG ReplaceContentsIfUnchanged(const std::string& dn,
                                                 const std::string& bytes,
                                                 const FetchedCopy& copy,
                                                 ChangeStamp* newStamp);
  // A modify whose answer is read for the post-read control's entry: its
  // result code, and in `stamp` the change stamp the server returned, if any.
  [[nodiscard]] ULONG ModifyReadingStamp(const std::string& dn, LDAPModA** mods,
                                         PLDAPControlA* controls, ChangeStamp* stamp);
  // The change stamp among the attributes of a search result entry.
  void ReadChangeStamp(LDAPMessage* entry, ChangeStamp* stamp);
  void RememberFetchedCopy(const std::string& localPath, std::string base, BOOL stored,
                           ChangeStamp stamp);
  // Loaded copies of this back end by local path (see FetchedCopy).
  std::map<std::string, FetchedCopy> fetched_;
  // The server refused the assertion control: write-backs compare, then modify.
  BOOL assertionUnsupported_ = FALSE;
  [[nodiscard]] ULONG AddFileEntry(const std::string& dn, const std::string& fileName,
                                   const std::string& bytes);
  [[nodiscard]] ULONG ReplaceContents(const std::string& dn, const std::string& bytes);
  BOOL StoreContents(const std::string& dn, const std::string& fileName,
                     const std::string& bytes, BOOL build, std::string* errorText);
  BOOL StoreDataToDN(const std::string& dn, const std::string& bytes,
                     std::string* errorText);
  BOOL StoreFileFromDisk(const std::string& localPath, const std::string& dn,
                         BOOL manageSession, BOOL build, std::string* errorText);
  BOOL UploadFile(const std::string& dn, const std::string& localPath,
                  std::string* errorText);
  BOOL FetchToFile(const std::string& dn, const std::string& localPath,
                   BOOL manageSession, std::string* errorText);
  // Tree copies return 1 only when every entry was transferred; a failed entry
  // does not stop the walk.
  BOOL CopyTreeToLocal(const std::string& folderDn, const std::string& localFolder,
                       BOOL manageSession, std::string* errorText);
  BOOL CopyTreeToLocalRoot(const std::string& folderDn, const std::string& localFolder,
                           BOOL manageSession, std::string* errorText);
  BOOL CopyChildrenToLocal(const std::string& folderDn, const std::string& localFolder,
                           BOOL folderIfEmpty, int depth, std::string* errorText);
  // Mode 2 puts a folder named after `localFolder` below `parentDn`; any other
  // mode copies the folder's contents into `parentDn` itself.
  BOOL UploadTree(const std::string& localFolder, const std::string& parentDn, int mode,
                  BOOL manageSession, std::string* errorText);
  BOOL UploadDirectory(const std::string& localFolder, const std::string& dn, int depth,
                       std::string* errorText);
  BOOL CopyTreeViaTemp(const std::string& sourceDn, const std::string& targetDn, int mode,
                       BOOL manageSession, std::string* errorText);
  BOOL Rename(const std::string& oldDn, const std::string& newDn, std::string* errorText);
  BOOL DeleteEntry(const std::string& dn, std::string* errorText);
  BOOL DeleteTree(const std::string& dn, std::string* errorText);
  // EnsureAncestors before a file is stored: a missing base entry is reported
  // as such, any other failure as result 34.
  BOOL EnsureAncestorsToStore(const std::string& dn, std::string* errorText);
  // The number of RDNs of the base DN when `rdns` (a DN's) lie at or below it,
  // else 0.
  [[nodiscard]] std::size_t BaseDepth(const std::vector<std::string>& rdns);
  std::string baseDn_;
  // Whether the directory table is usable; every call through it checks first.
  BOOL ApiReady() const { return api_.IsLoaded(); }

  // --- Transport security (ldap_security.cc) ---

  // A new session for the path's host and port: LDAP over TLS (ldap_sslinitA) for
  // Security 2, else plain (ldap_initA), which StartTLS may secure later. Null on
  // failure, as ldap_initA.
  LDAP* OpenSession();
  // Connects the new session and, for StartTLS, secures it; the server's
  // certificate must verify and name the host. FALSE after reporting the failure
  // (also for a Security value other than 1 and 2): the attempt then ends, and
  // nothing, least of all a bind, is sent in plain text.
  BOOL SecureSession(std::string* errorText);
  // The client library's text for the session's last failure; empty when none.
  [[nodiscard]] std::string LibraryReason();
  // Records and shows `code` as ReportError does, the message of GetErrorText
  // followed by "Reason: " and `reason` (the client library's, not the server's).
  void ReportSecurityFailure(ULONG code, const std::string& reason,
                             std::string* errorText);
  // Before a simple bind without transport security to a host not spelled as this
  // machine: warns, once per process, that the password travels unencrypted.
  void WarnOfPlainTextPassword();
};

}  // namespace kova

#endif  // KOVA_LDAP_LDAP_DIRECTORY_H_
