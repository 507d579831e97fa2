/*
 * Connects the facade's browse calls to the dialog component. LookUpKind maps an application and
 * browse type to a dialog mode and file-type code. CKovaBrowseDialog creates and holds at most one
 * component instance, configures it, shows it and reads back the chosen path or paths, releasing
 * the instance when it is destroyed. BrowseForPath drives that sequence for one open or Save-as
 * choice, and BrowseForPaths does so for an open of several files, whose paths BuildFileList packs
 * into a null-separated list. Each BSTR and SAFEARRAY passed to or from the component is held by a
 * small owner that frees it on every path.
 */
#include "api/browse_bridge.h"

#include "api/bstr_text.h"
#include "common/path_text.h"
#include "model/profile_type.h"
#include "objbase.h"
#include "oleauto.h"

namespace kova {

namespace {

// A flag of the interface counts only as VARIANT_TRUE; 1 is false.
BOOL IsVariantTrue(VARIANT_BOOL flag) { return flag == VARIANT_TRUE ? TRUE : FALSE; }

struct DialogKind {
  LONG mode;
  LONG fileTypeCode;
};

// Mode and file-type code of an application's open or Save-as dialog; false for
// kinds that have no dialog.
[[nodiscard]] bool LookUpKind(APP_TYPE appType, BROWSE_TYPE browseType,
                              DialogKind* kind) {
  // Only open and Save-as have a dialog; any other browse type returns false before the
  // application is looked at.
  const bool saveAs = browseType == PROMPT_SAVEAS;
  if (browseType != PROMPT_OPEN && !saveAs) return false;
  switch (appType) {
    case APP_LUMASET:
      *kind = {saveAs ? kKovaBrowseModeLumasetSaveAs : kKovaBrowseModeLumasetOpen,
               kProfileTypeLumaset};
      return true;
    case APP_PENDREL:
      *kind = {saveAs ? kKovaBrowseModePendrelSaveAs : kKovaBrowseModePendrelOpen,
               kProfileTypePendrel};
      return true;
  }
  // An application outside both cases returns false and leaves *kind untouched.
  return false;
}

// A BSTR received from the component, freed on every path.
class ReceivedBstr {
 public:
  ReceivedBstr() = default;
  // value_ stays null when the component hands nothing out, and SysFreeString does nothing for
  // null.
  ~ReceivedBstr() { SysFreeString(value_); }
  ReceivedBstr(const ReceivedBstr&) = delete;
  ReceivedBstr& operator=(const ReceivedBstr&) = delete;
  BSTR* out() { return &value_; }
  std::string Text() const { return BstrToAnsi(&value_); }

 private:
  BSTR value_ = nullptr;
};

// A BSTR handed to the component, freed after the call.
class SentBstr {
 public:
  explicit SentBstr(const std::string& text) : value_(AnsiToBstr(text)) {}
  ~SentBstr() { SysFreeString(value_); }
  SentBstr(const SentBstr&) = delete;
  SentBstr& operator=(const SentBstr&) = delete;
  BSTR get() const { return value_; }

 private:
  BSTR value_;
};

// The array a component handed out, destroyed on every path.
class ReceivedArray {
 public:
  ReceivedArray() = default;
  ~ReceivedArray() {
    // SafeArrayDestroy also frees the array's BSTR elements; AppendBstrElements has copied them
    // into std::strings by then.
    if (array_ != nullptr) SafeArrayDestroy(array_);
  }
  ReceivedArray(const ReceivedArray&) = delete;
  ReceivedArray& operator=(const ReceivedArray&) = delete;
  SAFEARRAY** out() { return &array_; }
  SAFEARRAY* get() const { return array_; }

 private:
  SAFEARRAY* array_ = nullptr;
};

// Appends the texts of a one-dimensional BSTR array; an array of any other
// shape or element type adds nothing.
void AppendBstrElements(SAFEARRAY* array, std::vector<std::string>* paths) {
  if (array == nullptr || SafeArrayGetDim(array) != 1) return;
  VARTYPE vt = VT_EMPTY;
  // Only a BSTR element type lets the data below be read as BSTRs.
  if (FAILED(SafeArrayGetVartype(array, &vt)) || vt != VT_BSTR) return;
  void* data = nullptr;
  if (FAILED(SafeArrayAccessData(array, &data)) || data == nullptr) return;
  const BSTR* elements = static_cast<const BSTR*>(data);
  // The element count of the only dimension; the lower bound is not used, as the data pointer
  // starts at the first element whatever its index.
  const ULONG count = array->rgsabound[0].cElements;
  // Appends after what the vector already holds, so a path the caller put in stays first.
  for (ULONG i = 0; i < count; ++i) paths->push_back(BstrToAnsi(&elements[i]));
  SafeArrayUnaccessData(array);
}

}  // namespace

CKovaBrowseDialog::~CKovaBrowseDialog() { ReleaseInstance(); }

void CKovaBrowseDialog::ReleaseInstance() {
  if (dialog_ == nullptr) return;
  dialog_->Release();
  dialog_ = nullptr;
}

IKovaBrowseDialog* CKovaBrowseDialog::Create() {
  // Any earlier instance is released first, so the object never holds two.
  ReleaseInstance();
  void* created = nullptr;
  if (FAILED(CoCreateInstance(CLSID_KovaBrowseDialog, nullptr, CLSCTX_ALL,
                              IID_IKovaBrowseDialog, &created))) {
    return nullptr;
  }
  dialog_ = static_cast<IKovaBrowseDialog*>(created);
  return dialog_;
}

IKovaBrowseDialog* CKovaBrowseDialog::CreateAndConfigure(LONG mode, LONG fileTypeCode,
                                                         BOOL editAllowed,
                                                         BOOL fileOpsAllowed,
                                                         KOVA_LONG_PTR parentWindow) {
  IKovaBrowseDialog* dialog = Create();
  if (dialog == nullptr) return nullptr;
  // The component receives these in this order: the parent window if non-zero, then the mode and
  // the file-type code, then each permission only when it is off. Their HRESULTs are not checked.
  if (parentWindow != 0) (void)dialog->SetParentWindow(parentWindow);
  (void)dialog->SetMode(mode);
  (void)dialog->SetFileTypeCode(fileTypeCode);
  // A permission that is on is not sent, which leaves the component's own setting.
  if (!editAllowed) (void)dialog->SetEditAllowed(0);
  if (!fileOpsAllowed) (void)dialog->SetFileOpsAllowed(0);
  return dialog;
}

void CKovaBrowseDialog::SetPath(const std::string& path) {
  if (dialog_ == nullptr) return;
  const SentBstr text(path);
  (void)dialog_->SetPath(text.get());
}

std::string CKovaBrowseDialog::Run(LONG mode, LONG fileTypeCode, BOOL editAllowed,
                                   BOOL fileOpsAllowed, ULONG helpTopic,
                                   const std::string& userFileDir,
                                   KOVA_LONG_PTR parentWindow) {
  // An instance made earlier, as in BrowseForPath's Save-as branch, is used as it is. Only when
  // there is none is it created and configured here, and a failed creation ends with no choice.
  if (dialog_ == nullptr && CreateAndConfigure(mode, fileTypeCode, editAllowed,
                                               fileOpsAllowed, parentWindow) == nullptr) {
    return std::string();
  }
  // A zero help topic and an empty folder are not sent.
  if (helpTopic != 0) (void)dialog_->SetHelpTopic(helpTopic);
  if (!userFileDir.empty()) {
    const SentBstr folder(userFileDir);
    (void)dialog_->SetUserFileDir(folder.get());
  }
  // A Show that leaves the preset value counts as cancelled.
  LONG result = 2;
  (void)dialog_->Show(&result);
  // Only 1 counts as a choice; 0, -1 or the untouched 2 end here without asking for the path.
  if (result != 1) return std::string();
  ReceivedBstr path;
  (void)dialog_->GetPath(path.out());
  // An empty or missing path gives an empty string, which callers treat like a cancel.
  return path.Text();
}

int CKovaBrowseDialog::GetPaths(std::vector<std::string>* paths) {
  if (dialog_ != nullptr) {
    ReceivedArray array;
    (void)dialog_->GetPaths(array.out());
    AppendBstrElements(array.get(), paths);
  }
  return static_cast<int>(paths->size());
}

std::string BuildFileList(const std::vector<std::string>& paths, short nSize) {
  const std::string first = paths.empty() ? std::string() : paths.front();
  // A first path without a backslash gives an empty folder, so the list starts with its null.
  const std::string folder =
      first.find('\\') == std::string::npos ? std::string() : CutAtLastBackslash(first);
  // The folder and its null are written whatever nSize is, even zero or negative.
  std::string list = folder;
  list.push_back('\0');
  // Counted wider than nSize's 16 bits so that long names cannot wrap the count
  // below the limit.
  long long count = static_cast<long long>(folder.size()) + 1;
  for (const std::string& path : paths) {
    const std::string name = FileNameOf(path);
    count += static_cast<long long>(name.size()) + 1;
    // A name goes in only while the running count stays below nSize. With the folder
    // "<Work>\Sessions" (15 characters) the count starts at 16, and names of 5 characters bring it
    // to 22, 28 and 34; nSize 34 keeps two names and 35 keeps three. The first name that does not
    // fit ends the list.
    if (count >= nSize) break;
    list += name;
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

std::string BrowseForPath(APP_TYPE appType, BROWSE_TYPE browseType, VARIANT_BOOL bEdit,
                          VARIANT_BOOL bPerformFileOP, ULONG nHelpTopicID,
                          KOVA_LONG_PTR lpParentWnd, const std::string& selItemPath,
                          const std::string& userFileDir) {
  DialogKind kind{};
  if (!LookUpKind(appType, browseType, &kind)) return std::string();
  CKovaBrowseDialog dialog;
  // Save-as preselects the session's selected item, and SetPath needs the instance before Run;
  // open preselects nothing.
  if (browseType == PROMPT_SAVEAS) {
    // Made here to take the preselection; it gets neither the parent window nor
    // the edit and file-operation settings.
    if (IKovaBrowseDialog* early = dialog.Create()) {
      (void)early->SetMode(kind.mode);
      (void)early->SetFileTypeCode(kind.fileTypeCode);
    }
    // If Create failed, this does nothing, and Run then tries to create the instance again with
    // full configuration.
    dialog.SetPath(selItemPath);
  }
  return dialog.Run(kind.mode, kind.fileTypeCode, IsVariantTrue(bEdit),
                    IsVariantTrue(bPerformFileOP), nHelpTopicID, userFileDir,
                    lpParentWnd);
}

bool BrowseForPaths(APP_TYPE appType, VARIANT_BOOL bEdit, VARIANT_BOOL bPerformFileOP,
                    ULONG nHelpTopicID, KOVA_LONG_PTR lpParentWnd,
                    const std::string& userFileDir, short nSize, std::string* fileList) {
  DialogKind kind{};
  if (!LookUpKind(appType, PROMPT_OPEN, &kind)) return false;
  CKovaBrowseDialog dialog;
  // A dialog that knows IKovaBrowseDialog2 offers several files only when told.
  if (IKovaBrowseDialog* created =
          dialog.CreateAndConfigure(kind.mode, kind.fileTypeCode, IsVariantTrue(bEdit),
                                    IsVariantTrue(bPerformFileOP), lpParentWnd)) {
    // QueryInterface adds a reference, which the Release just below gives back.
    void* several = nullptr;
    if (SUCCEEDED(created->QueryInterface(IID_IKovaBrowseDialog2, &several)) &&
        several != nullptr) {
      (void)static_cast<IKovaBrowseDialog2*>(several)->SetMultipleSelection(1);
      static_cast<IKovaBrowseDialog2*>(several)->Release();
    }
  }
  // Run reuses the configured instance; if creation failed above, Run tries again, and that
  // instance never gets multiple selection.
  const std::string first =
      dialog.Run(kind.mode, kind.fileTypeCode, IsVariantTrue(bEdit),
                 IsVariantTrue(bPerformFileOP), nHelpTopicID, userFileDir, lpParentWnd);
  if (first.empty()) return false;
  // GetPaths appends after this first path, so the chosen file can appear twice: once from GetPath
  // and once from GetPaths.
  std::vector<std::string> paths{first};
  (void)dialog.GetPaths(&paths);
  *fileList = BuildFileList(paths, nSize);
  return true;
}

}  // namespace kova
