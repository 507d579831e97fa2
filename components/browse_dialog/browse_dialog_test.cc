// The browse dialog component: its registration, its interface through the
// vtable and IDispatch, and the dialog itself, without a terminal and in a real
// one (a tmux pane) driven by keys while kovactl runs the browse.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/bstr_convert.h"
#include "kova_browse_dialog.h"
#include "kova_catalog.h"
#include "libloaderapi.h"
#include "model/test_support.h"
#include "objbase.h"
#include "oleauto.h"
#include "tests/test_util.h"
#include "tests/tmux_pane.h"

namespace {

using kova::test::BinDir;
using kova::test::DefineKova;
using kova::test::LibDir;
using kova::test::ReadFileBytes;
using kova::test::TmuxPane;
using kova::test::WriteFileBytes;

// Each test gets a Kova named Work whose Sessions folder holds two Lumaset files and one Pendrel
// file. The dialog and KovaIntr libraries are loaded and registered. KOVA_USERDIR and
// KOVA_USERFILEDIR are given paths inside the root through ScopedEnv members.
class BrowseDialogTest : public kova::test::IsolatedTest {
 protected:
  BrowseDialogTest()
      : user_dir_("KOVA_USERDIR", root().OsPath("user")),
        user_file_dir_("KOVA_USERFILEDIR", root().OsPath("userfiles")) {
    WriteFileBytes(root().OsPath("work/Sessions/a.lms"), "[Lumaset]\r\nCount=3\r\n");
    WriteFileBytes(root().OsPath("work/Sessions/b.lms"), "[Lumaset]\r\nCount=4\r\n");
    WriteFileBytes(root().OsPath("work/Sessions/c.pn"), "[Pendrel]\r\n");
    // The display name Work Files is what the screens and DisplayPath show in place of <Work>.
    DefineKova(HKEY_CURRENT_USER, "Work",
               {{"Path1", root().WinPath("work")}, {"DisplayName.eng", "Work Files"}});
  }
  void SetUp() override {
    ASSERT_GE(CoInitialize(nullptr), 0);
    // The dialog's library is registered so that CoCreateInstance and CLSIDFromProgID find it.
    // KovaIntr is registered as well, since the catalog cannot open without it, as the test that
    // unregisters it shows.
    dialog_ = LoadLibraryA((LibDir() + "/libKovaBrowseDialog.so").c_str());
    ASSERT_NE(dialog_, nullptr);
    ASSERT_EQ(Call(dialog_, "DllRegisterServer"), S_OK);
    api_ = LoadLibraryA((LibDir() + "/libKovaIntr.so").c_str());
    ASSERT_NE(api_, nullptr);
    ASSERT_EQ(Call(api_, "DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    // Either module may still be null when SetUp stopped at an assertion.
    if (dialog_ != nullptr) FreeLibrary(dialog_);
    if (api_ != nullptr) FreeLibrary(api_);
    CoUninitialize();
  }

  static HRESULT Call(HMODULE module, const char* entry) {
    FARPROC proc = GetProcAddress(module, entry);
    if (proc == nullptr) return E_FAIL;
    // The entry points take no arguments and return an HRESULT; the cast goes through void(*)() in
    // the same way ProcAs does.
    return reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(proc))();
  }

  // Null until SetUp loads it; TearDown frees whatever was loaded.
  HMODULE dialog_ = nullptr;
  HMODULE api_ = nullptr;
  kova::test::ScopedEnv user_dir_;
  kova::test::ScopedEnv user_file_dir_;
};

// Unregistering removes both the ProgID mapping and the class, so creation fails and leaves the
// out pointer null.
TEST_F(BrowseDialogTest, RegistersItsClassUnderItsProgIDAndUnregistersIt) {
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(u"" KOVA_BROWSE_DIALOG_PROGID, &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_KovaBrowseDialog);
  ASSERT_EQ(Call(dialog_, "DllUnregisterServer"), S_OK);
  EXPECT_TRUE(FAILED(CLSIDFromProgID(u"" KOVA_BROWSE_DIALOG_PROGID, &clsid)));
  IKovaBrowseDialog* dialog = nullptr;
  EXPECT_TRUE(
      FAILED(CoCreateInstance(CLSID_KovaBrowseDialog, nullptr, CLSCTX_ALL,
                              IID_IKovaBrowseDialog, reinterpret_cast<void**>(&dialog))));
  EXPECT_EQ(dialog, nullptr);
}

TEST_F(BrowseDialogTest, ServesItsOperationsThroughTheVtableAndIDispatch) {
  IKovaBrowseDialog* dialog = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_KovaBrowseDialog, nullptr, CLSCTX_INPROC_SERVER,
                             IID_IKovaBrowseDialog, reinterpret_cast<void**>(&dialog)),
            S_OK);
  // Nothing chosen yet: an empty path and no array.
  kova::ScopedBstr path;
  // Before any Show, GetPath still gives a non-null empty BSTR.
  EXPECT_EQ(dialog->GetPath(path.receive()), S_OK);
  ASSERT_NE(path.get(), nullptr);
  EXPECT_EQ(path.Text(), "");
  // The pointer starts at a non-null sentinel so that the test proves GetPaths writes null rather
  // than leaving it untouched.
  SAFEARRAY sentinel{};
  SAFEARRAY* paths = &sentinel;
  EXPECT_EQ(dialog->GetPaths(&paths), S_FALSE);
  EXPECT_EQ(paths, nullptr);

  struct Row {
    const char16_t* name;
    DISPID id;
  } rows[] = {{u"Show", 1},
              {u"SetMode", 2},
              {u"GetPath", 3},
              {u"SetPath", 4},
              {u"SetEditAllowed", 6},
              {u"SetFileOpsAllowed", 7},
              {u"SetFileTypeCode", 8},
              {u"SetUserFileDir", 9},
              {u"SetHelpTopic", 10},
              {u"SetParentWindow", 11}};
  // Each name must resolve to its kFuncs identifier; 5 is absent because GetPaths has no
  // type-library entry.
  for (const Row& row : rows) {
    std::u16string name(row.name);
    LPOLESTR names[] = {name.data()};
    DISPID id = -1;
    EXPECT_EQ(dialog->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
    EXPECT_EQ(id, row.id);
  }
  // Late bound, SetMode with a Save-as mode and GetPath as the return value.
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_I4;
  argument.lVal = kKovaBrowseModeLumasetSaveAs;
  DISPPARAMS params = {&argument, nullptr, 1, 0};
  // Identifier 2 is SetMode, taking one positional argument and no named ones. Identifier 3 is
  // GetPath, whose retval comes back in result as a BSTR.
  EXPECT_EQ(
      dialog->Invoke(2, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr),
      S_OK);
  VARIANT result;
  VariantInit(&result);
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  EXPECT_EQ(
      dialog->Invoke(3, IID_NULL, 0, DISPATCH_METHOD, &none, &result, nullptr, nullptr),
      S_OK);
  EXPECT_EQ(result.vt, VT_BSTR);
  VariantClear(&result);
  dialog->Release();
}

TEST_F(BrowseDialogTest, WithoutATerminalTheBrowseIsCancelled) {
  // The probe program runs without a controlling terminal, so Show cancels, and its printed codes
  // and null path are fixed exactly.
  const kova::test::RunResult run = kova::test::RunProgram("browse_dialog_probe", {});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "init=00000000\nbrowse=00000001\npath=<null>\n");
}

TEST_F(BrowseDialogTest, TheCatalogListsThroughTheInterfaceAndTheDefinitions) {
  // An empty file under Sessions\Old gives Sessions a subfolder. Arch is defined with DefaultKova
  // set and with no display name.
  WriteFileBytes(root().OsPath("work/Sessions/Old/d.lms"), "");
  DefineKova(HKEY_CURRENT_USER, "Arch",
             {{"Path1", root().WinPath("arch")}, {"DefaultKova", DWORD{1}}});
  kova::browse::KovaCatalog catalog;
  ASSERT_TRUE(catalog.Open());
  const std::vector<kova::browse::BrowseCatalog::Kova> kovas = catalog.ListKovas();
  ASSERT_EQ(kovas.size(), 2u);
  for (const auto& kova : kovas) {
    SCOPED_TRACE(kova.root);
    // Only Arch is the default, and a Kova without a display name is listed under its key name.
    EXPECT_EQ(kova.isDefault, kova.root == "<Arch>\\");
    EXPECT_EQ(kova.displayName, kova.root == "<Work>\\" ? "Work Files" : "Arch");
  }
  using Names = std::vector<std::string>;
  EXPECT_EQ(catalog.ListFolders("<Work>\\"), Names{"Sessions"});
  EXPECT_EQ(catalog.ListFolders("<Work>\\Sessions\\"), Names{"Old"});
  // An unknown Kova lists nothing rather than failing.
  EXPECT_TRUE(catalog.ListFolders("<Nowhere>\\").empty());
  // ListFiles filters by type code, and the two codes used here give disjoint lists. The result is
  // sorted before the comparison so that the test does not rely on its order.
  Names lumaset = catalog.ListFiles("<Work>\\Sessions\\", 64);
  std::sort(lumaset.begin(), lumaset.end());
  EXPECT_EQ(lumaset, (Names{"a.lms", "b.lms"}));
  EXPECT_EQ(catalog.ListFiles("<Work>\\Sessions\\", 62), Names{"c.pn"});
  EXPECT_TRUE(catalog.ListFiles("<Work>\\", 64).empty());
  // The key name in the root is swapped for the display name, and the rest of the path is kept.
  EXPECT_EQ(catalog.DisplayPath("<Work>\\Sessions\\"), "<Work Files>\\Sessions\\");
  EXPECT_EQ(catalog.DisplayPath("<Work>\\"), "<Work Files>\\");

  EXPECT_TRUE(catalog.RenameFile("<Work>\\Sessions\\a.lms", "<Work>\\Sessions\\e.lms"));
  EXPECT_EQ(ReadFileBytes(root().OsPath("work/Sessions/e.lms")),
            "[Lumaset]\r\nCount=3\r\n");
  EXPECT_TRUE(catalog.DeleteFile("<Work>\\Sessions\\b.lms"));
  EXPECT_FALSE(kova::test::PathExists(root().OsPath("work/Sessions/b.lms")));
  // A second delete of the same file fails.
  EXPECT_FALSE(catalog.DeleteFile("<Work>\\Sessions\\b.lms"));
}

TEST_F(BrowseDialogTest, WithoutTheKovaIntrComponentTheCatalogCannotOpen) {
  // With KovaIntr unregistered, Open fails, and the catalog left unopened gives an empty list and
  // a failed delete.
  ASSERT_EQ(Call(api_, "DllUnregisterServer"), S_OK);
  kova::browse::KovaCatalog catalog;
  EXPECT_FALSE(catalog.Open());
  EXPECT_TRUE(catalog.ListFiles("<Work>\\", 64).empty());
  EXPECT_FALSE(catalog.DeleteFile("<Work>\\Sessions\\b.lms"));
}

void Pause() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

// Polls every 100 ms up to 300 times, so it gives up after about 30 seconds.
bool WaitForFile(const std::string& path) {
  for (int i = 0; i < 300; ++i) {
    if (kova::test::PathExists(path)) return true;
    Pause();
  }
  return false;
}

class TerminalBrowseTest : public BrowseDialogTest {
 protected:
  void SetUp() override {
    // The test is skipped rather than failed when tmux is missing, and the base SetUp runs only
    // when a pane can be made.
    if (!TmuxPane::Available()) {
      GTEST_SKIP() << "tmux is not installed (scripts/install-deps installs it); the "
                      "dialog is not tried in a terminal";
    }
    BrowseDialogTest::SetUp();
  }

  // Runs kovactl on `lines` in a tmux pane; the pane's environment is the test's.
  std::unique_ptr<TmuxPane> StartClient(const std::vector<std::string>& lines) {
    // The command file holds one kovactl line per entry of lines.
    std::ofstream(root().OsPath("client.kova")) << [&] {
      std::string text;
      for (const std::string& line : lines) text += line + "\n";
      return text;
    }();
    std::string script;
    // Only those of the listed variables that are set get exported, each wrapped in single quotes.
    for (const char* name :
         {"KOVA_REGISTRY_DIR", "TMPDIR", "HOME", "XDG_CONFIG_HOME", "KOVA_WINDOWS_DIR",
          "KOVA_MESSAGEBOX_LOG", "KOVA_USERDIR", "KOVA_USERFILEDIR", "LD_LIBRARY_PATH"}) {
      const char* value = std::getenv(name);
      if (value != nullptr)
        script += "export " + std::string(name) + "='" + value + "'\n";
    }
    // stdout and stderr both go to client.out, and client.done is touched only after kovactl
    // exits, which is why ClientOutput waits for that marker before reading.
    script += "'" + BinDir() + "/kovactl' -f '" + root().OsPath("client.kova") + "' > '" +
              root().OsPath("client.out") + "' 2>&1\ntouch '" +
              root().OsPath("client.done") + "'\n";
    std::ofstream(root().OsPath("client.sh")) << script;
    return std::make_unique<TmuxPane>(root().OsPath("tmux.sock"),
                                      root().OsPath("client.sh"));
  }
  // From the list of Kovas into <Work>\Sessions\, a line and a screen each.
  [[nodiscard]] static bool WalkToSessions(TmuxPane* pane) {
    // Each step types 1 and Enter, then waits for the folder header: the first step enters the
    // Work Kova and the second its Sessions folder.
    for (const char* shown :
         {"Folder <Work Files>\\\n", "Folder <Work Files>\\Sessions\\\n"}) {
      pane->Type("1");
      pane->Enter();
      if (!pane->WaitFor(shown)) {
        ADD_FAILURE() << "waiting for " << shown << pane->Screen();
        return false;
      }
    }
    return true;
  }
  std::string ClientOutput() {
    // A missing marker counts as a failure, but the output is still read so that it appears in the
    // messages.
    EXPECT_TRUE(WaitForFile(root().OsPath("client.done")));
    return ReadFileBytes(root().OsPath("client.out"));
  }
};

TEST_F(TerminalBrowseTest, OpensTheFilePickedInTheTerminal) {
  std::unique_ptr<TmuxPane> pane =
      StartClient({"$h = KovaInitialize", "$p = KovaBrowse $h 1 1 true true 0 0",
                   "KovaGetProfileString $h \"Lumaset\" \"Count\" \"\" out 260",
                   "KovaUnInitialize $h"});
  ASSERT_TRUE(pane->started());
  // Work is listed first and flagged as the default, since it is the only Kova defined here.
  ASSERT_TRUE(pane->WaitFor("1  Work Files (default)")) << pane->Screen();
  ASSERT_TRUE(WalkToSessions(pane.get()));
  // Only the Lumaset files are offered.
  const std::string screen = pane->Screen();
  // b.lms stands at position 2 of the file list, so typing 2 picks it, and c.pn is not offered at
  // all.
  EXPECT_NE(screen.find("2  b.lms"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("c.pn"), std::string::npos) << screen;
  pane->Type("2");
  pane->Enter();
  const std::string out = ClientOutput();
  // The returned path's backslashes appear doubled in kovactl's output. Count 4 is the content of
  // b.lms, which shows that the picked file was the one opened.
  EXPECT_NE(out.find("KovaBrowse: hr=0x00000000 retval=\"<Work>\\\\Sessions\\\\b.lms\""),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("KovaGetProfileString: hr=0x00000000 $h=1 #5=\"4\""),
            std::string::npos)
      << out;
}

TEST_F(TerminalBrowseTest, SavesUnderANameTypedInTheTerminal) {
  std::unique_ptr<TmuxPane> pane = StartClient(
      {"$h = KovaInitialize", "$p = KovaBrowse $h 1 2 true true 0 0",
       "KovaSetProfileString $h \"Lumaset\" \"Count\" \"9\"", "KovaUnInitialize $h"});
  ASSERT_TRUE(pane->started());
  ASSERT_TRUE(pane->WaitFor("== Save a Lumaset file as ==")) << pane->Screen();
  ASSERT_TRUE(WalkToSessions(pane.get()));
  // Typing n followed by a name saves under that name, and the result shows .lms added to it.
  pane->Type("n fresh");
  pane->Enter();
  const std::string out = ClientOutput();
  EXPECT_NE(out.find("retval=\"<Work>\\\\Sessions\\\\fresh.lms\""), std::string::npos)
      << out;
  // The write through the returned path left a file holding only the new Count.
  EXPECT_EQ(ReadFileBytes(root().OsPath("work/Sessions/fresh.lms")),
            "[Lumaset]\r\nCount=9\r\n");
}

TEST_F(TerminalBrowseTest, ListsSeveralFilesPickedInTheTerminal) {
  std::unique_ptr<TmuxPane> pane = StartClient(
      {"$h = KovaInitialize", "KovaBrowseMultiSel $h 1 true true 0 0 out 260"});
  ASSERT_TRUE(pane->started());
  ASSERT_TRUE(pane->WaitFor("1  Work Files (default)")) << pane->Screen();
  ASSERT_TRUE(WalkToSessions(pane.get()));
  // Typing 2 then 1 picks b.lms and then a.lms, and the paths come back in the order typed.
  pane->Type("2 1");
  pane->Enter();
  const std::string out = ClientOutput();
  // The first path comes first and again with all of them.
  const std::string list = std::string("<Work>\\\\Sessions") + '\0' + "b.lms" + '\0' +
                           "b.lms" + '\0' + "a.lms" + '\0' + '\0';
  EXPECT_NE(out.find("KovaBrowseMultiSel: hr=0x00000000 $h=1 #7=\"" + list + "\""),
            std::string::npos)
      << out;
}

}  // namespace
