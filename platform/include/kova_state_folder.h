// The per-user folder for what a program keeps between runs (area: files). It is
// not a platform function: on Windows the user's local application-data folder
// plays this part; here it is the folder the XDG base directories name for
// state, $XDG_STATE_HOME when that is an absolute path, else $HOME/.local/state
// ($HOME falling back to the user's entry in the password database).
#ifndef KOVA_PLATFORM_KOVA_STATE_FOLDER_H_
#define KOVA_PLATFORM_KOVA_STATE_FOLDER_H_

#include "winapi_decl.h"
#include "windef.h"

KOVA_EXTERN_C_BEGIN
// Copies the state folder joined with `lpSubFolder` (a relative path in the
// system's form; null or empty for none) into lpBuffer, in the system's form and
// without a trailing backslash. With bCreate every missing level is created
// private to the user (mode 0700), and the last level, when the user owns it, is
// given that mode. Returns the length without the NUL; the size needed, NUL
// included, when uSize is too small (then nothing is created); 0 on failure with
// the last error: ERROR_INVALID_PARAMETER for a sub-folder that is absolute or
// holds a ".." component, else why a level could not be made.
WINBASEAPI UINT WINAPI KovaGetUserStateFolderA(LPCSTR lpSubFolder, BOOL bCreate,
                                               LPSTR lpBuffer, UINT uSize);
KOVA_EXTERN_C_END

#endif  // KOVA_PLATFORM_KOVA_STATE_FOLDER_H_
