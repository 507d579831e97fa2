// A profile file opened through a Kova: the path the client named, the local
// file the profile functions act on, and whether it was changed.
#ifndef KOVA_MODEL_KOVA_FILE_H_
#define KOVA_MODEL_KOVA_FILE_H_

#include <string>

#include "windows.h"

namespace kova {

class CKova;
class CKovas;

class CKovaFile {
 public:
  // Resolves `path` on `kovas`, or on an own collection read from the registry
  // when `kovas` is null (kept until destruction). An empty path leaves the file
  // unresolved. A Kova path whose name matches no Kova lies in no Kova: it keeps
  // its text as both paths, has no Kova, and no Kova's storage is asked for it.
  // A path that only the default Kova takes and that is a plain path (an
  // absolute path, at least 8 characters, of an existing file or folder) is
  // used as it is, without a Kova; any other path gets its Kova path and, with
  // a Kova, the local file (an LDAP Kova fetches a cache copy, empty on failure).
  CKovaFile(const std::string& path, CKovas* kovas);
  CKovaFile(const CKovaFile&) = delete;
  CKovaFile& operator=(const CKovaFile&) = delete;
  // Releases the local path and deletes the own collection.
  virtual ~CKovaFile();

  // Releases the current path, then resolves `path` as the constructor does.
  void Open(const std::string& path);
  // Ends the use of the local path (an LDAP Kova writes a modified copy back,
  // and keeps one it could not store among the user's unsaved copies) and
  // empties both paths and the modified flag. 1 for success.
  BOOL Release();
  // Releases the file and resolves its opened path again, so that an LDAP Kova
  // writes a modified copy back and fetches the stored file afresh; a copy the
  // directory confirmed it stored as it stands (with the entry's new change
  // stamp) already is that fetch and stays. A copy whose write-back failed holds
  // the only record of the changes: it stays the local file, still marked
  // modified, for the next flush or release. 1 for success.
  BOOL Reopen();

  // Profile values of the local file. GetProfileString reads into `buffer` of
  // `size` characters and returns the number of characters copied.
  DWORD GetProfileString(const char* section, const char* key, const char* defaultValue,
                         char* buffer, DWORD size) const;
  UINT GetProfileInt(const char* section, const char* key, INT defaultValue) const;
  // Writes `value` with the quoting rule; an empty or null value, or one equal
  // to a given `defaultValue` ignoring case, removes the key. 1 when the write
  // took, and the file is then marked modified; 0, leaving the flag as it was,
  // when the file lies in no Kova, has no local file (an LDAP fetch failed) or
  // the platform's write failed (missing folder, no access; last error set).
  [[nodiscard]] BOOL SetProfileString(const char* section, const char* key,
                                      const char* value, const char* defaultValue);

  // 1 when resolution made the file available: it has a local file in its Kova
  // (which need not exist yet) or is a plain path. 0 for a Kova path that names
  // no Kova and for a file its Kova could not hand out (an LDAP fetch failed for
  // another reason than a missing entry). An unresolved (empty) path counts as
  // available: nothing was asked for.
  BOOL IsAvailable() const;

  // The whole local file as text into `text`, cut at a zero byte within each
  // 519-byte piece. 0, with `text` empty, when there is no file to read: the
  // file is not available, its local file cannot be opened or read, or it is
  // the empty copy of an LDAP file the directory does not hold and nothing has
  // been written to it yet.
  [[nodiscard]] BOOL ReadAllText(std::string* text) const;

  const std::string& openedPath() const { return openedPath_; }
  const std::string& localPath() const { return localPath_; }
  CKova* kova() const { return kova_; }
  BOOL modified() const { return modified_; }

 private:
  // Resolution into empty fields.
  void Resolve(const std::string& path);
  // Empties both paths, the Kova and the modified flag, releasing nothing.
  void Clear();

  // What resolution made of the path.
  enum class State {
    kNone,         // no path
    kNoKova,       // a Kova path whose Kova is not defined
    kUnavailable,  // the Kova could not hand out a local file
    kNew,          // the empty copy of an LDAP file the directory does not hold
    kReady,        // the local path is the file (or where it will be created)
  };

  std::string openedPath_;
  std::string localPath_;
  CKova* kova_ = nullptr;
  BOOL modified_ = FALSE;
  State state_ = State::kNone;
  CKovas* kovas_ = nullptr;
  CKovas* ownKovas_ = nullptr;
};

}  // namespace kova

#endif  // KOVA_MODEL_KOVA_FILE_H_
