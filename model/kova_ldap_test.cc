// A Kova whose first path is a folder of the private slapd: availability,
// conversions to DNs, loaded files fetched and written back, enumeration and
// file operations through the LDAP back end.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/ldap_kova_test_support.h"
#include "model/kova.h"
#include "model/kova_file.h"
#include "model/kova_item.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace kova {
namespace {

using Values = std::vector<std::string>;

// Turns the model's backslash paths into slash form for the test's file helpers, e.g. "C:\\t\\x"
// becomes "C:/t/x".
std::string OsForm(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

class LDAPKovaTest : public test::LdapKovaStoreTest {
 protected:
  void SetUp() override {
    LdapKovaStoreTest::SetUp();
    // Defining the Kova after a fatal failure in the base setup would act on a store that was
    // never prepared.
    if (HasFatalFailure()) return;
    DefineLdapKova("Dir");
  }

  // Each call builds a fresh CKovas from the registry key, so Kovas and entries defined earlier in
  // a test body are seen.
  std::unique_ptr<CKovas> LoadKovas() { return std::make_unique<CKovas>(kKovasKeyPath); }
};

TEST_F(LDAPKovaTest, TheDirectoryFolderIsAvailableAndPathsBecomeDNs) {
  auto kovas = LoadKovas();
  CKova* dir = kovas->FindKova("<Dir>\\", FALSE);
  ASSERT_NE(dir, nullptr);
  ASSERT_TRUE(dir->IsActivePathLDAP());
  // GetActivePath appends the trailing backslash to the expanded folder text.
  EXPECT_EQ(dir->GetActivePath(), folder() + "\\");
  ASSERT_NE(dir->paths()->GetAt(0), nullptr);
  // A null back end makes IsLDAPPathAvailable build a temporary one; the next check goes through
  // the Kova's own back end instead.
  EXPECT_TRUE(dir->paths()->GetAt(0)->IsAvailable(nullptr, nullptr));
  ASSERT_NE(dir->GetLDAPDirectory(), nullptr);
  EXPECT_TRUE(dir->paths()->GetAt(0)->IsAvailable(dir->GetLDAPDirectory(), nullptr));

  // Each component under <Dir> becomes a CN, innermost first: "Sessions\\a.lms" gives
  // "CN=a.lms,CN=Sessions," followed by the folder DN.
  EXPECT_EQ(dir->ToResolvedPath("<Dir>\\Sessions\\a.lms"),
            "CN=a.lms,CN=Sessions," + folder());
  EXPECT_EQ(dir->GetDisplayPath("Sessions\\a.lms", TRUE),
            "CN=a.lms,CN=Sessions," + folder());
  // There is no way back from a DN.
  const std::string dn = dir->ToResolvedPath("<Dir>\\a.lms");
  // ToKovaPath returns a DN unchanged.
  EXPECT_EQ(dir->ToKovaPath(dn), dn);
}

TEST_F(LDAPKovaTest, AnUnavailableDirectoryFolderPassesToTheNextPath) {
  test::TempDir local;
  // Path1 is an LDAP path to a missing entry and Path2 is a local folder, so the availability test
  // fails on Path1 and the Kova falls through to Path2.
  test::DefineKova(HKEY_CURRENT_USER, "Fallback",
                   {{"Path1", Below("CN=Missing")},
                    {"Type1", DWORD{1}},
                    {"Host1", settings_.host},
                    {"Port1", settings_.port},
                    {"Username1", settings_.userName},
                    {"Password1", settings_.password},
                    {"Path2", local.win_path()}});
  auto kovas = LoadKovas();
  CKova* fallback = kovas->FindKova("<Fallback>\\", FALSE);
  ASSERT_NE(fallback, nullptr);
  EXPECT_FALSE(fallback->IsActivePathLDAP());
  EXPECT_EQ(fallback->GetActivePath(), local.win_path() + "\\");
  // With a file-system path active, the Kova keeps no LDAP back end.
  EXPECT_EQ(fallback->GetLDAPDirectory(), nullptr);
}

TEST_F(LDAPKovaTest, ALoadedFileIsFetchedAndWrittenBack) {
  const std::string dn = Below("CN=a.lms,CN=Sessions");
  AddFolder(Below("CN=Sessions"), "Sessions");
  AddFile(dn, "a.lms", {"[S]\r\nk=stored\r\n"});
  auto kovas = LoadKovas();
  {
    CKovaFile file("<Dir>\\Sessions\\a.lms", kovas.get());
    ASSERT_NE(file.kova(), nullptr);
    ASSERT_FALSE(file.localPath().empty());
    char buffer[64];
    // GetProfileString returns the copied length, 6 for "stored", read from the local cache copy.
    EXPECT_EQ(file.GetProfileString("S", "k", "", buffer, sizeof buffer), 6u);
    EXPECT_STREQ(buffer, "stored");
    ASSERT_TRUE(file.SetProfileString("S", "n", "2", nullptr));
    const std::string cache = file.localPath();
    // Release writes the cache back to the entry and deletes the local copy, which the next check
    // confirms.
    ASSERT_TRUE(file.Release());
    EXPECT_FALSE(test::PathExists(OsForm(cache)));
  }
  const Values stored = StoredContents(dn);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(stored[0].find("k=stored"), std::string::npos) << stored[0];
  EXPECT_NE(stored[0].find("n=2"), std::string::npos) << stored[0];

  // A new file starts empty and is stored, with its folder, when released.
  {
    // CN=New does not exist yet, so the cache starts as an empty file; leaving the scope stores
    // both the folder entry and the file.
    CKovaFile file("<Dir>\\New\\b.lms", kovas.get());
    ASSERT_FALSE(file.localPath().empty());
    EXPECT_EQ(test::ReadFileBytes(OsForm(file.localPath())), "");
    ASSERT_TRUE(file.SetProfileString("T", "x", "1", nullptr));
  }
  EXPECT_TRUE(EntryExists(Below("CN=New")));
  ASSERT_EQ(StoredContents(Below("CN=b.lms,CN=New")).size(), 1u);
  EXPECT_NE(StoredContents(Below("CN=b.lms,CN=New"))[0].find("x=1"), std::string::npos);
  // After both files are done, no cache files remain.
  EXPECT_TRUE(TempFiles().empty());
}

TEST_F(LDAPKovaTest, EnumerationListsTheDirectoryFolder) {
  AddFolder(Below("CN=Sessions"), "Sessions");
  AddFile(Below("CN=a.lms,CN=Sessions"), "a.lms", {"a"});
  AddFile(Below("CN=b.pn,CN=Sessions"), "b.pn", {"b"});
  AddFolder(Below("CN=Old,CN=Sessions"), "Old");
  auto kovas = LoadKovas();
  CKova* dir = kovas->FindKova("<Dir>\\", FALSE);
  ASSERT_NE(dir, nullptr);
  CKovaItem folderItem;
  folderItem.Set("<Dir>\\Sessions", dir);
  CKovaItems items;
  // The count is 2 because a.lms matches ".lms", b.pn is filtered out, and the subfolder Old is
  // listed whatever its extension.
  EXPECT_EQ(items.Enumerate(&folderItem, ".lms"), 2);
  Values paths;
  for (int i = 0; i < items.GetCount(); ++i)
    paths.push_back(items.GetAt(i)->GetPath(FALSE));
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Values{"<Dir>\\Sessions\\Old", "<Dir>\\Sessions\\a.lms"}));

  // The root folder of the Kova.
  CKovaItem rootItem;
  // The "*.*" pattern on the root gives only the Sessions entry, reported as a folder.
  rootItem.Set("<Dir>\\*.*", dir);
  CKovaItems rootItems;
  EXPECT_EQ(rootItems.Enumerate(&rootItem, ""), 1);
  ASSERT_EQ(rootItems.GetCount(), 1);
  EXPECT_EQ(rootItems.GetAt(0)->GetPath(FALSE), "<Dir>\\Sessions");
  EXPECT_EQ(rootItems.GetAt(0)->kind(), kKovaItemFolder);
}

TEST_F(LDAPKovaTest, FileOperationsGoToTheDirectory) {
  AddFile(Below("CN=a.lms"), "a.lms", {"a"});
  auto kovas = LoadKovas();
  CKova* dir = kovas->FindKova("<Dir>\\", FALSE);
  ASSERT_NE(dir, nullptr);
  EXPECT_TRUE(dir->FileExists("<Dir>\\a.lms", nullptr));
  EXPECT_FALSE(dir->FileExists("<Dir>\\b.lms", nullptr));
  // Asking whether a path under a missing folder is writable creates no entry, as the next line
  // checks.
  EXPECT_TRUE(dir->IsPathWritable("<Dir>\\Sub\\new.lms"));
  EXPECT_FALSE(EntryExists(Below("CN=new.lms,CN=Sub")));
  EXPECT_TRUE(dir->RenameFile("<Dir>\\a.lms", "<Dir>\\b.lms"));
  EXPECT_EQ(StoredContents(Below("CN=b.lms")), Values{"a"});
  // CopyFile with a local target copies the entry's contents out of the directory.
  EXPECT_TRUE(dir->CopyFile("<Dir>\\b.lms", LocalWin("b.lms"), nullptr, FALSE));
  EXPECT_EQ(test::ReadFileBytes(LocalOs("b.lms")), "a");
  EXPECT_TRUE(dir->DeleteFile("<Dir>\\b.lms"));
  EXPECT_FALSE(EntryExists(Below("CN=b.lms")));
  // Deleting an entry that is already gone fails.
  EXPECT_FALSE(dir->DeleteFile("<Dir>\\b.lms"));
}

}  // namespace
}  // namespace kova
