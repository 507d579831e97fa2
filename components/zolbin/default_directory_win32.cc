// <application data>\Corvanta\<leaf>: the user's roaming application-data
// folder, as the platform names it.
#include <string>

#include <shlobj.h>

#include "zolbin.h"

std::string zolbin::DefaultDirectory(const char* leaf) {
  char folder[MAX_PATH];
  if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder))) {
    return std::string();
  }
  return std::string(folder) + "\\Corvanta\\" + leaf;
}
