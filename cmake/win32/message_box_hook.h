// Included after windows.h into every source of the Windows build: message
// boxes go through KovaMessageBoxA, the test hook (message_box_hook.cc).
#ifndef KOVA_CMAKE_WIN32_MESSAGE_BOX_HOOK_H_
#define KOVA_CMAKE_WIN32_MESSAGE_BOX_HOOK_H_

#ifdef __cplusplus
extern "C" {
#endif
int WINAPI KovaMessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);
#ifdef __cplusplus
}
#endif
#define MessageBoxA KovaMessageBoxA

#endif  // KOVA_CMAKE_WIN32_MESSAGE_BOX_HOOK_H_
