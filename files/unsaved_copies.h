// Changed copies of directory-stored files that could not be stored when their
// use ended. Each is kept, so that no change is lost, in the per-user folder
// kUnsavedCopiesFolder below the state folder (kova_state_folder.h; on Linux
// ${XDG_STATE_HOME:-$HOME/.local/state}/kovaintr/unsaved, mode 0700):
//
//   20260308T141503Z-Work_Sessions_a.lms        the copy, named after the time it
//                                               was kept (UTC) and its Kova path
//   20260308T141503Z-Work_Sessions_a.lms.info   its metadata, a profile file:
//       [Unsaved]
//       KovaPath=<Work>\Sessions\a.lms
//       Time=2026-03-08 14:15:03 UTC
//       Reason=<why it could not be stored, on one line>
//
// A second copy kept within the same second gets "-2", "-3", ... after the time.
// Nothing removes a copy but DiscardUnsavedCopy (and a store that succeeds,
// model/unsaved_store.h). Not locked: two processes keeping copies at once get
// different names, since a name is taken by moving the copy there exclusively.
#ifndef KOVA_FILES_UNSAVED_COPIES_H_
#define KOVA_FILES_UNSAVED_COPIES_H_

#include <string>
#include <vector>

#include "windows.h"

namespace kova {

// The folder below the user's state folder.
constexpr char kUnsavedCopiesFolder[] = "kovaintr\\unsaved";
// The metadata file of a copy is the copy's name followed by this.
constexpr char kUnsavedInfoSuffix[] = ".info";

struct UnsavedCopy {
  std::string name;      // the copy's file name in the folder
  std::string path;      // the copy's full path
  std::string kovaPath;  // the Kova path of the file it belongs to
  std::string time;      // when it was kept or last tried, "YYYY-MM-DD hh:mm:ss UTC"
  std::string reason;    // why it was not stored
};

// The folder, without a trailing backslash; with `create` it is made (private to
// the user) when missing. Empty when it cannot be named or made (last error set).
std::string UnsavedCopiesFolder(BOOL create);

// Moves `localPath` into the folder under a name made from the time and
// `kovaPath`, and writes its metadata with `reason` (line breaks become spaces).
// Returns the copy's new path; empty when it could not be kept, `localPath`
// then staying where it was.
std::string KeepUnsavedCopy(const std::string& localPath, const std::string& kovaPath,
                            const std::string& reason);

// The kept copies, in the order of their names, which begin with the time they
// were kept. A metadata file without its copy, or a file without metadata, is
// no kept copy.
std::vector<UnsavedCopy> ListUnsavedCopies();

// The copy named `name` (as ListUnsavedCopies names it); FALSE when there is
// none. A name that is a path is refused.
BOOL FindUnsavedCopy(const std::string& name, UnsavedCopy* copy);

// Records the time and `reason` of another failed attempt to store `copy`.
BOOL RecordUnsavedCopyFailure(const UnsavedCopy& copy, const std::string& reason);

// Deletes the copy and its metadata. 1 when neither is left.
BOOL DiscardUnsavedCopy(const UnsavedCopy& copy);

}  // namespace kova

#endif  // KOVA_FILES_UNSAVED_COPIES_H_
