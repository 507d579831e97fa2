// Publishing between a Kova stored in the private slapd and a file-system Kova.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/ldap_kova_test_support.h"
#include "model/kova.h"
#include "model/kova_item.h"
#include "model/publishing.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace kova {
namespace {

using Values = std::vector<std::string>;

// "Dir" lives in the test's directory folder, "Local" in a local folder.
class LDAPPublishingTest : public test::LdapKovaStoreTest {
 protected:
  // Sets up "Dir" through the LDAP helper and "Local" as a registry definition whose Path1 is a
  // local folder. The empty .keep file makes that folder exist.
  void SetUp() override {
    LdapKovaStoreTest::SetUp();
    // If the base setup failed fatally, the Kovas are not defined against a store that never
    // started.
    if (HasFatalFailure()) return;
    DefineLdapKova("Dir");
    test::WriteFileBytes(LocalOs("kova/.keep"), "");
    test::DefineKova(HKEY_CURRENT_USER, "Local",
                     {{"Path1", LocalWin("kova")}, {"DefaultKova", DWORD{1}}});
  }
};

// The destination folder only selects the Kova. The new path swaps the source Kova's display root
// for the destination's, so the file lands at Lumaset\x.file rather than under Sessions.
TEST_F(LDAPPublishingTest, AStoredFileIsStagedAndNoStagingFolderIsLeft) {
  AddFolder(Below("CN=Lumaset"), "Lumaset");
  // The contents hold an embedded NUL and are given with an explicit length of 12, so a copy that
  // stops at the NUL would fail the comparison.
  AddFile(Below("CN=x.file,CN=Lumaset"), "x.file", {std::string("stored\0bytes", 12)});
  EXPECT_TRUE(PublishDependentFile("<Dir>\\Lumaset\\x.file", "<Local>\\Sessions\\"));
  EXPECT_EQ(test::ReadFileBytes(LocalOs("kova/Lumaset/x.file")),
            std::string("stored\0bytes", 12));
  // Neither the staging folder nor the loaded file's cache copy is left.
  EXPECT_TRUE(TempFiles().empty());
  // No message box appears, because both paths lie inside their Kovas.
  EXPECT_TRUE(MessageBoxLines().empty());
}

// The fetch into staging fails without a message, the staged path stays missing, and the shell
// copy fails. The staging folder is still removed on the way out.
TEST_F(LDAPPublishingTest, AFailedFetchFailsTheCopyAndStillRemovesTheStaging) {
  EXPECT_FALSE(PublishDependentFile("<Dir>\\Lumaset\\missing.file", "<Local>\\"));
  EXPECT_FALSE(test::PathExists(LocalOs("kova/Lumaset")));
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(MessageBoxLines().empty());
}

// An LDAP destination is stored item by item through CopyTo, with no staging. "Sessions" gets its
// trailing backslash before the lookup.
TEST_F(LDAPPublishingTest, ALocalFileIsStoredIntoTheDirectory) {
  test::WriteFileBytes(LocalOs("kova/Lumaset/y.file"), "local");
  EXPECT_TRUE(PublishDependentFile("<Local>\\Lumaset\\y.file", "<Dir>\\Sessions"));
  EXPECT_EQ(StoredContents(Below("CN=y.file,CN=Lumaset")), Values{"local"});
  // Over what is stored, without a question.
  test::WriteFileBytes(LocalOs("kova/Lumaset/y.file"), "newer");
  // Publishing again replaces the stored value with the newer bytes.
  EXPECT_TRUE(PublishDependentFile("<Local>\\Lumaset\\y.file", "<Dir>\\"));
  EXPECT_EQ(StoredContents(Below("CN=y.file,CN=Lumaset")), Values{"newer"});
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(MessageBoxLines().empty());
}

// Both Kovas are LDAP, so the entry is copied between DNs and the source entry stays.
TEST_F(LDAPPublishingTest, AStoredFileIsCopiedWithinTheDirectory) {
  AddFolder(Below("CN=Other"), "Other");
  DefineLdapKovaAt("Other", Below("CN=Other"));
  AddFolder(Below("CN=Lumaset"), "Lumaset");
  AddFile(Below("CN=x.file,CN=Lumaset"), "x.file", {"stored"});
  EXPECT_TRUE(PublishDependentFile("<Dir>\\Lumaset\\x.file", "<Other>\\Sessions\\"));
  EXPECT_EQ(StoredContents(Below("CN=x.file,CN=Lumaset,CN=Other")), Values{"stored"});
  EXPECT_EQ(StoredContents(Below("CN=x.file,CN=Lumaset")), Values{"stored"});
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(MessageBoxLines().empty());
}

// Into the directory the items are stored one by one, up to the first failure.
TEST_F(LDAPPublishingTest, CopyIntoTheDirectoryStopsAtTheFirstFailure) {
  // The list is built by hand to drive CopyItems directly.
  CKovas kovas(kKovasKeyPath);
  CKova* dir = kovas.FindKova("<Dir>\\", FALSE);
  ASSERT_NE(dir, nullptr);
  ASSERT_TRUE(dir->IsActivePathLDAP());
  test::WriteFileBytes(LocalOs("kova/a.file"), "a");
  CKovaItems items;
  ASSERT_TRUE(items.AddPath("<Local>\\missing.file", &kovas));
  ASSERT_TRUE(items.AddPath("<Local>\\a.file", &kovas));
  CKovaItem destination;
  destination.Set("<Dir>\\a.file", dir);
  // The missing first item ends the loop before a.file is tried, so nothing is stored.
  EXPECT_FALSE(CopyItems(items, destination, kPublishShellFlags));
  EXPECT_FALSE(EntryExists(Below("CN=a.file")));

  // Once the failing item is removed, the same call stores a.file.
  items.Remove(items.GetAt(0));
  EXPECT_TRUE(CopyItems(items, destination, kPublishShellFlags));
  EXPECT_EQ(StoredContents(Below("CN=a.file")), Values{"a"});
}

}  // namespace
}  // namespace kova
