// The storage of the GUIDs the headers declare with DEFINE_GUID: on Windows a
// declaration only, unless initguid.h comes first (on Linux each header defines
// its own).
#include <initguid.h>

#include "kovaintr/kova_browse_dialog.h"
#include "kovaintr/kova_credentials_prompt.h"
#include "kovaintr/kova_intr_api.h"
