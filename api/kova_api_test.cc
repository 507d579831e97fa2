/*
 * Tests the Kova API entry points against file-system Kovas: when sessions are handed out and
 * refused, how display names and Kova paths convert in both directions, which path is the default,
 * and how null inputs are handled. The ApiTest fixture sets KOVA_USERDIR for every test, because
 * KovaInitialize refuses a session without it. DefineWork registers Kovas whose display names
 * differ from their Kova names, which the conversion tables need. Tests that obtain a session hand
 * it back with KovaUnInitialize. The tests share only the per-test registry and environment set up
 * by IsolatedTest and the fixture.
 */
#include "api/kova_api.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "api/api_test_support.h"
#include "api/bstr_text.h"
#include "api/kova_session.h"
#include "model/kova.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace {

using kova::test::Bstr;
using kova::test::DefineKova;
using kova::test::OutBstr;
using kova::test::ScopedEnv;
using kova::test::TestApi;

class ApiTest : public kova::test::IsolatedTest {
 protected:
  ApiTest() : user_dir_("KOVA_USERDIR", std::string("/srv/user")) {}

  // Registers "Work" (display name "Work Files") and "Sales2" (display name "Sales"), so a row can
  // tell a Kova name from a display name; "Sales2" also shows that a display name need not be a
  // prefix of its Kova name.
  void DefineWork() {
    DefineKova(HKEY_CURRENT_USER, "Work",
               {{"Path1", root().WinPath("work")}, {"DisplayName.eng", "Work Files"}});
    DefineKova(HKEY_CURRENT_USER, "Sales2",
               {{"Path1", "\\s2"}, {"DisplayName.eng", "Sales"}});
  }

  // The handle starts at -1, so the nonzero check proves KovaInitialize wrote a real handle rather
  // than leaving the input or writing zero.
  LONG Initialize() {
    LONG handle = -1;
    EXPECT_EQ(api_.KovaInitialize(&handle), S_OK);
    EXPECT_NE(handle, 0);
    return handle;
  }

  TestApi api_;
  ScopedEnv user_dir_;
};

TEST_F(ApiTest, InitializeNeedsAUserDirectory) {
  {
    // With an empty user directory the call fails and still writes zero over the caller's 77, so a
    // caller never keeps a stale handle.
    ScopedEnv empty("KOVA_USERDIR", std::string());
    LONG handle = 77;
    EXPECT_EQ(api_.KovaInitialize(&handle), S_FALSE);
    EXPECT_EQ(handle, 0);
  }
  const LONG handle = Initialize();
  // The block's USERDIR slot holds the session's directory with a backslash.
  kova::CKovas view(nullptr);
  EXPECT_EQ(view.GetReplacers()->GetUserDir(), "\\srv\\user\\");
  EXPECT_EQ(api_.KovaUnInitialize(handle), S_OK);
  // The handle is gone: refused, not dereferenced.
  EXPECT_EQ(api_.KovaUnInitialize(handle), S_FALSE);
  // A zero handle has nothing to release and reports success, unlike a handle already released,
  // which reports S_FALSE.
  EXPECT_EQ(api_.KovaUnInitialize(0), S_OK);
}

// Every operation that needs a session, with a zero handle and with one that the
// process never handed out: 1, out strings null, nothing created.
TEST_F(ApiTest, ZeroAndUnknownHandlesAreRefused) {
  for (LONG handle : {LONG{0}, LONG{0x5EED}}) {
    SCOPED_TRACE(handle);
    Bstr a("Sect"), b("Key"), c("Val");
    OutBstr out;
    EXPECT_EQ(api_.KovaGetProfileString(handle, a.in(), b.in(), c.in(), out.out(), 100),
              S_FALSE);
    EXPECT_TRUE(out.is_null());
    // The preset value proves that a refused call leaves the out number untouched instead of
    // writing the default 5.
    ULONG number = 0xABCD;
    EXPECT_EQ(api_.KovaGetProfileInt(handle, a.in(), b.in(), 5, &number), S_FALSE);
    EXPECT_EQ(number, 0xABCDu);
    EXPECT_EQ(api_.KovaSetProfileString(handle, a.in(), b.in(), c.in()), S_FALSE);
    EXPECT_EQ(api_.KovaPublishLumasetDepFiles(handle), S_FALSE);
    EXPECT_EQ(api_.KovaRenameFile(handle, a.in(), b.in()), S_FALSE);
    EXPECT_EQ(api_.KovaDeleteFile(handle, a.in()), S_FALSE);
    // The destination is checked afterwards, so a refused copy must not even create the file.
    const std::string destination = root().OsPath("copy.ini");
    Bstr dst(destination);
    EXPECT_EQ(api_.KovaCopyFileToLocalFS(handle, a.in(), dst.in(), VARIANT_FALSE),
              S_FALSE);
    EXPECT_FALSE(kova::test::PathExists(destination));
    EXPECT_EQ(api_.KovaFlushFile(handle), S_FALSE);
    OutBstr name;
    EXPECT_EQ(api_.KovaFindNext(handle, 0, name.out()), S_FALSE);
    EXPECT_TRUE(name.is_null());
    EXPECT_EQ(api_.KovaIsPathWriteAble(handle, a.in()), S_FALSE);
    EXPECT_EQ(api_.KovaSetSelItemPath(handle, a.in()), S_FALSE);
    OutBstr chosen;
    EXPECT_EQ(api_.KovaBrowse(handle, APP_LUMASET, PROMPT_OPEN, VARIANT_FALSE,
                              VARIANT_FALSE, 0, 0, chosen.out()),
              S_FALSE);
    EXPECT_TRUE(chosen.is_null());
    OutBstr list;
    EXPECT_EQ(api_.KovaBrowseMultiSel(handle, APP_PENDREL, VARIANT_FALSE, VARIANT_FALSE,
                                      0, 0, list.out(), 100),
              S_FALSE);
    EXPECT_TRUE(list.is_null());
  }
}

TEST_F(ApiTest, UnknownHandlesAreRefusedWhereZeroMeansATemporarySession) {
  DefineWork();
  const LONG unknown = 0x5EED;
  Bstr path("<Work>\\a.file");
  OutBstr display, kovaPath, defaultPath;
  EXPECT_EQ(api_.KovaGetKovaDisplayPath(unknown, path.in(), display.out()), S_FALSE);
  EXPECT_TRUE(display.is_null());
  Bstr name("<Work Files>\\a.file");
  EXPECT_EQ(api_.KovaGetPathFromDisplayName(unknown, name.in(), kovaPath.out()), S_FALSE);
  EXPECT_TRUE(kovaPath.is_null());
  EXPECT_EQ(api_.KovaGetDefaultKovaPath(unknown, defaultPath.out()), S_FALSE);
  EXPECT_TRUE(defaultPath.is_null());
  EXPECT_EQ(api_.KovaFileExists(unknown, path.in()), S_FALSE);
  // A nonzero handle that was never handed out is refused and left as it is; only a zero handle
  // makes the load open a new session.
  LONG handle = unknown;
  EXPECT_EQ(api_.KovaLoadFile(&handle, path.in()), S_FALSE);
  EXPECT_EQ(handle, unknown);
}

TEST_F(ApiTest, LoadFileWithZeroHandleHandsOutASession) {
  DefineWork();
  LONG handle = 0;
  Bstr path("<Work>\\a.file");
  EXPECT_EQ(api_.KovaLoadFile(&handle, path.in()), S_OK);
  ASSERT_NE(handle, 0);
  // Passing the session's own handle back reuses that session: the same handle comes out, and one
  // KovaUnInitialize releases it.
  LONG again = handle;
  EXPECT_EQ(api_.KovaLoadFile(&again, path.in()), S_OK);
  EXPECT_EQ(again, handle);
  EXPECT_EQ(api_.KovaUnInitialize(handle), S_OK);
}

TEST_F(ApiTest, SelectedItemPathIsStoredInTheSystemForm) {
  const LONG handle = Initialize();
  Bstr path("<Work>/Sessions/a.file");
  EXPECT_EQ(api_.KovaSetSelItemPath(handle, path.in()), S_OK);
  // Forward slashes in the input are stored as backslashes.
  EXPECT_EQ(kova::LookupSession(handle)->selItemPath(), "<Work>\\Sessions\\a.file");
  EXPECT_EQ(api_.KovaUnInitialize(handle), S_OK);
}

TEST_F(ApiTest, DefaultKovaPath) {
  {
    // Nothing defined: the built-in Kova, whose root is empty.
    OutBstr path;
    // With no Kova defined the call still succeeds and returns the empty root of the built-in
    // Kova.
    EXPECT_EQ(api_.KovaGetDefaultKovaPath(0, path.out()), S_OK);
    EXPECT_EQ(path.text(), "");
  }
  DefineWork();
  // The only Kova marked as default sits in the machine hive, while "Work" and "Sales2" sit in the
  // user hive; the default is still found.
  DefineKova(HKEY_LOCAL_MACHINE, "Shared", {{"Path1", "\\m"}, {"DefaultKova", DWORD{1}}});
  // Both the temporary session (zero) and a real one give the same answer; releasing zero is
  // harmless, so the loop can release both.
  for (LONG handle : {LONG{0}, Initialize()}) {
    SCOPED_TRACE(handle);
    OutBstr path;
    EXPECT_EQ(api_.KovaGetDefaultKovaPath(handle, path.out()), S_OK);
    EXPECT_EQ(path.text(), "<Shared>\\");
    EXPECT_EQ(api_.KovaUnInitialize(handle), S_OK);
  }
}

TEST_F(ApiTest, PathFromDisplayName) {
  DefineWork();
  const LONG handle = Initialize();
  // Together the rows show several rules: display-name matching ignores case, a doubled leading
  // '<' and forward slashes are accepted, and a bare display name means the Kova root. A Kova name
  // used in place of a display name is refused, and so is the empty text.
  struct Row {
    const char* input;
    HRESULT want_result;
    const char* want;
  } rows[] = {
      {"<Work Files>\\Sessions\\a.file", S_OK, "<Work>\\Sessions\\a.file"},
      {"<WORK files>\\a.file", S_OK, "<Work>\\a.file"},
      {"<Work Files>", S_OK, "<Work>\\"},
      {"<<Work Files>/x/y.file", S_OK, "<Work>\\x\\y.file"},
      {"Work Files", S_OK, "<Work>\\"},
      {"<Sales>\\b", S_OK, "<Sales2>\\b"},
      {"<Work>\\a.file", S_FALSE, nullptr},
      {"", S_FALSE, nullptr},
  };
  // Each row runs twice, once with a temporary session and once with the fixture's own session,
  // and must give the same result both times.
  for (LONG session : {LONG{0}, handle}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(row.input) + (session ? " (session)" : " (temporary)"));
      Bstr input(row.input);
      OutBstr out;
      EXPECT_EQ(api_.KovaGetPathFromDisplayName(session, input.in(), out.out()),
                row.want_result);
      if (row.want == nullptr) {
        EXPECT_TRUE(out.is_null());
      } else {
        EXPECT_EQ(out.text(), row.want);
      }
    }
  }
  EXPECT_EQ(api_.KovaUnInitialize(handle), S_OK);
}

TEST_F(ApiTest, KovaDisplayPathOfTheFolderThatHoldsTheFile) {
  DefineWork();
  // The rows show that the result is the display path of the folder holding the file, always
  // ending in a backslash. The Kova name may be in any case and a bare "<Work>" gives the root. An
  // unknown Kova is refused, and so is a plain file-system path, even one that looks like a Kova
  // root.
  struct Row {
    const char* input;
    HRESULT want_result;
    const char* want;
  } rows[] = {
      {"<Work>\\Sessions\\a.file", S_OK, "<Work Files>\\Sessions\\"},
      {"<work>\\a.file", S_OK, "<Work Files>\\"},
      {"<Work>/Deep/er/a.file", S_OK, "<Work Files>\\Deep\\er\\"},
      {"<Work>", S_OK, "<Work Files>\\"},
      {"<Sales2>\\x\\", S_OK, "<Sales>\\x\\"},
      {"<Other>\\a.file", S_FALSE, nullptr},
      {"\\srv\\work\\a.file", S_FALSE, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.input);
    Bstr input(row.input);
    OutBstr out;
    EXPECT_EQ(api_.KovaGetKovaDisplayPath(0, input.in(), out.out()), row.want_result);
    if (row.want == nullptr) {
      EXPECT_TRUE(out.is_null());
    } else {
      EXPECT_EQ(out.text(), row.want);
    }
  }
}

TEST_F(ApiTest, EmptyGlobalDefaultLanguageLeavesDisplayNamesToTheirFallbacks) {
  // The UI language is Japanese, which the available list below does not offer.
  ScopedEnv locale("LC_ALL", std::string("ja_JP"));
  DefineKova(HKEY_CURRENT_USER, "Work",
             {{"Path1", "\\w"},
              {"DisplayName.fra", "Travail"},
              {"DisplayName.eng", "Work Files"}});
  kova::test::SetLocaleValue(HKEY_LOCAL_MACHINE, "Available UI Languages", "fra eng");
  auto displayPath = [this] {
    Bstr path("<Work>\\a.file");
    OutBstr out;
    EXPECT_EQ(api_.KovaGetKovaDisplayPath(0, path.in(), out.out()), S_OK);
    return out.text();
  };
  // Japanese is not available and there is no global default: the first
  // available language.
  EXPECT_EQ(displayPath(), "<Travail>\\");
  // An empty global default is the empty code; the display name then comes
  // from the fall-back languages, English first.
  kova::test::SetLocaleValue(HKEY_LOCAL_MACHINE, "Global Default UI Language", "");
  EXPECT_EQ(displayPath(), "<Work Files>\\");
}

TEST_F(ApiTest, FindInitRejectsOtherApplicationTypes) {
  // Both values are preset so the test can see what a refused find changes: it zeroes the handle
  // but leaves the count alone.
  LONG handle = 1234;
  LONG count = -5;
  Bstr folder("<Work>\\"), extension(".ini");
  // An application type value outside those the find accepts.
  EXPECT_EQ(api_.KovaFindInit(&handle, folder.in(), extension.in(),
                              static_cast<APP_TYPE>(3), &count),
            S_FALSE);
  EXPECT_EQ(handle, 0);
  EXPECT_EQ(count, -5);
}

TEST_F(ApiTest, NullBstrIsTheEmptyTextAndNullOutPointersAreRefused) {
  DefineWork();
  BSTR none = nullptr;
  OutBstr out;
  // A null BSTR counts as the empty text, which names no Kova, so the display path is refused and
  // nothing is written out.
  EXPECT_EQ(api_.KovaGetKovaDisplayPath(0, &none, out.out()), S_FALSE);
  EXPECT_TRUE(out.is_null());
  EXPECT_EQ(api_.KovaInitialize(nullptr), S_FALSE);
  EXPECT_EQ(api_.KovaGetDefaultKovaPath(0, nullptr), S_FALSE);
  EXPECT_EQ(kova::BstrToAnsi(nullptr), "");
  // Non-ASCII UTF-8 bytes pass through BstrToAnsi unchanged and are not narrowed to a single-byte
  // code page.
  Bstr unicode("K\xC3\xB6ln \xE2\x82\xAC");
  EXPECT_EQ(kova::BstrToAnsi(unicode.in()), "K\xC3\xB6ln \xE2\x82\xAC");
}

}  // namespace
