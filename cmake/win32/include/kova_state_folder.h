// The per-user folder for what a program keeps between runs. Not a platform
// function: on Windows the user's local application-data folder plays this part
// (state_folder.cc); the Linux stand-in takes the XDG state folder. The contract
// is the same on both: see platform/include/kova_state_folder.h.
#ifndef KOVA_CMAKE_WIN32_KOVA_STATE_FOLDER_H_
#define KOVA_CMAKE_WIN32_KOVA_STATE_FOLDER_H_

#ifdef __cplusplus
extern "C" {
#endif
UINT WINAPI KovaGetUserStateFolderA(LPCSTR lpSubFolder, BOOL bCreate, LPSTR lpBuffer,
                                    UINT uSize);
#ifdef __cplusplus
}
#endif

#endif  // KOVA_CMAKE_WIN32_KOVA_STATE_FOLDER_H_
