/*
 * Tests how Kova paths are read from the registry, expanded, cloned and chosen as active. Each
 * test writes definitions with DefineKova and loads them through a fresh CKovas, so paths are
 * reached through CKovas::GetAt and CKova::paths, the same way the model reads them. A few
 * free-standing CKovaPath and CKovaPaths objects are built with a null or local owner to reach
 * cases that loading cannot produce, such as a path with no replacers or a collection whose only
 * path starts out with empty text.
 */
#include "model/kova_path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "model/kova.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace kova {
namespace {

using test::DefineKova;

class KovaPathTest : public test::IsolatedTest {
 protected:
  // Each call builds a new collection from the values present at that moment; tests call it again
  // when they need a fresh choice of active path.
  std::unique_ptr<CKovas> Load() { return std::make_unique<CKovas>(kKovasKeyPath); }

  // A folder below the test's root, created when asked.
  std::string Folder(const std::string& relative, bool create) {
    // Returns the OS form, which uses '/' separators off Windows, while CreateDirectoryA is given
    // the Windows form; tests store the OS form in the registry and expect backslashes back.
    std::string os = root().OsPath(relative);
    if (create) {
      EXPECT_EQ(CreateDirectoryA(root().WinPath(relative).c_str(), nullptr), TRUE);
    }
    return os;
  }
};

TEST_F(KovaPathTest, SettingsFollowTheirTypeRules) {
  // Type1 is 7, above kKovaPathLDAP, so Path1 falls back to the file system and its Host1 and
  // Port1 are not read; Type3 stored as text and Type4 as DWORD(-1), which is 0xFFFFFFFF, also
  // give file-system paths.
  DefineKova(HKEY_CURRENT_USER, "A",
             {{"Path1", "\\fs"},
              {"Type1", DWORD{7}},
              {"Host1", "ignored"},
              {"Port1", DWORD{1}},
              {"Path2", "ou=kovas,dc=example"},
              {"Type2", DWORD{1}},
              {"Host2", "ldap.example"},
              {"Username2", "cn=reader"},
              {"Password2", "secret"},
              {"Port2", std::string("636")},
              {"Authentication2", DWORD{0}},
              {"Version2", DWORD{2}},
              {"ConnectTimeout2", DWORD{30}},
              {"FileAttributeName2", "uid"},
              {"FileObjectClass2", "fileClass"},
              {"FolderAttributeName2", "ou"},
              {"FolderObjectClass2", "folderClass"},
              {"FileContentsAttributeName2", "contents"},
              {"Path3", "\\string-type"},
              {"Type3", std::string("1")},
              {"Path4", "\\negative"},
              {"Type4", DWORD(-1)}});
  auto kovas = Load();
  CKovaPaths* paths = kovas->GetAt(0)->paths();
  ASSERT_EQ(paths->GetCount(), 4);

  CKovaPath* fs = paths->GetAt(0);
  EXPECT_EQ(fs->type(), kKovaPathFileSystem);
  EXPECT_EQ(fs->host(), "");
  EXPECT_EQ(fs->port(), 389u);

  // Each LDAP setting comes from its own numbered value with the path's number as suffix.
  CKovaPath* ldap = paths->GetAt(1);
  EXPECT_EQ(ldap->type(), kKovaPathLDAP);
  EXPECT_EQ(ldap->pathText(), "ou=kovas,dc=example");
  EXPECT_EQ(ldap->host(), "ldap.example");
  EXPECT_EQ(ldap->userName(), "cn=reader");
  EXPECT_EQ(ldap->password(), "secret");
  EXPECT_EQ(ldap->port(), 389u);  // stored as text: ignored
  EXPECT_EQ(ldap->authentication(), 0u);
  EXPECT_EQ(ldap->version(), 2u);
  EXPECT_EQ(ldap->connectTimeout(), 30u);
  EXPECT_EQ(ldap->ldapSettings().fileAttributeName, "uid");
  EXPECT_EQ(ldap->ldapSettings().fileObjectClass, "fileClass");
  EXPECT_EQ(ldap->ldapSettings().folderAttributeName, "ou");
  EXPECT_EQ(ldap->ldapSettings().folderObjectClass, "folderClass");
  EXPECT_EQ(ldap->ldapSettings().fileContentsAttributeName, "contents");

  EXPECT_EQ(paths->GetAt(2)->type(), kKovaPathFileSystem);
  EXPECT_EQ(paths->GetAt(3)->type(), kKovaPathFileSystem);
}

// A Security value that cannot be read is kept as unreadable (refused at connect)
// rather than read as "none"; LDAP over TLS moves only the default port.
TEST_F(KovaPathTest, SecurityIsReadStrictlyAndMovesOnlyTheDefaultPort) {
  // One path a line.
  // clang-format off
  DefineKova(HKEY_CURRENT_USER, "S",
             {{"Path1", "dc=a"}, {"Type1", DWORD{1}},
              {"Path2", "dc=b"}, {"Type2", DWORD{1}}, {"Security2", DWORD{1}},
              {"Path3", "dc=c"}, {"Type3", DWORD{1}}, {"Security3", DWORD{2}},
              {"Path4", "dc=d"}, {"Type4", DWORD{1}}, {"Security4", DWORD{2}},
              {"Port4", DWORD{10636}},
              {"Path5", "dc=e"}, {"Type5", DWORD{1}}, {"Security5", std::string("2")},
              {"Path6", "dc=f"}, {"Type6", DWORD{1}}, {"Security6", DWORD{9}},
              {"Path7", "\\fs"}, {"Security7", DWORD{2}}});
  // clang-format on
  auto kovas = Load();
  CKovaPaths* paths = kovas->GetAt(0)->paths();
  ASSERT_EQ(paths->GetCount(), 7);
  // Rows follow Path1 to Path7: no Security value gives none; LDAPS with no port moves 389 to 636,
  // while Port4's 10636 stays; Security stored as text gives kLDAPSecurityUnreadable; an unknown 9
  // is kept as it is; and the file-system Path7 ignores its Security7.
  const struct {
    DWORD security;
    DWORD port;
  } expected[] = {{kLDAPSecurityNone, 389},       {kLDAPSecurityStartTLS, 389},
                  {kLDAPSecurityLDAPS, 636},      {kLDAPSecurityLDAPS, 10636},
                  {kLDAPSecurityUnreadable, 389}, {9, 389},
                  {kLDAPSecurityNone, 389}};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(paths->GetAt(i)->ldapSettings().security, expected[i].security);
    EXPECT_EQ(paths->GetAt(i)->port(), expected[i].port);
  }
}

TEST_F(KovaPathTest, LdapDefaultsWhenValuesAreMissing) {
  DefineKova(HKEY_CURRENT_USER, "L", {{"Path1", "dc=x"}, {"Type1", DWORD{1}}});
  auto kovas = Load();
  CKovaPath* path = kovas->GetAt(0)->paths()->GetAt(0);
  // With no values, an LDAP path gets port 389, authentication 1, version 3 and connect timeout
  // 120.
  EXPECT_EQ(path->port(), 389u);
  EXPECT_EQ(path->authentication(), 1u);
  EXPECT_EQ(path->version(), 3u);
  EXPECT_EQ(path->connectTimeout(), 120u);
  EXPECT_EQ(path->ldapSettings().fileAttributeName, "");
  // No server answers for an empty host on the default port: the path is not
  // available, the Kova falls back to its first path and still gets its back end.
  CKova* kova = kovas->GetAt(0);
  // With a null directory, IsAvailable builds a temporary back end from the path's own settings,
  // whose host is empty.
  EXPECT_FALSE(path->IsAvailable(nullptr, nullptr));
  EXPECT_TRUE(kova->IsActivePathLDAP());
  // No path is available, so the first one is active, and its DN text still gets the trailing
  // backslash.
  EXPECT_EQ(kova->GetActivePath(), "dc=x\\");
  EXPECT_NE(kova->GetLDAPDirectory(), nullptr);
}

TEST_F(KovaPathTest, FirstAvailableFolderBecomesActiveAndStays) {
  const std::string missing = Folder("missing", false);
  const std::string second = Folder("second", true);
  const std::string third = Folder("third", true);
  DefineKova(HKEY_CURRENT_USER, "A",
             {{"Path1", missing}, {"Path2", second}, {"Path3", third}});
  DefineKova(HKEY_CURRENT_USER, "B",
             {{"Path1", Folder("gone1", false)}, {"Path2", Folder("gone2", false)}});
  auto kovas = Load();
  // A's Path1 folder is missing, so Path2 is the first available path and is chosen.
  CKova* a = kovas->GetAt(0);
  // The path came with '/' separators and is given back in the system's form.
  EXPECT_EQ(a->GetActivePath(), root().WinPath("second") + "\\");
  EXPECT_EQ(a->paths()->GetActivePathObject(), a->paths()->GetAt(1));
  EXPECT_FALSE(a->IsActivePathLDAP());

  // Deleting the chosen folder changes nothing, because the choice is kept for the collection's
  // life and is not tested again.
  ASSERT_TRUE(RemoveDirectoryA(root().WinPath("second").c_str()));
  EXPECT_EQ(a->GetActivePath(), root().WinPath("second") + "\\");
  EXPECT_EQ(a->paths()->GetActivePathObject(), a->paths()->GetAt(1));

  CKova* b = kovas->GetAt(1);
  // Neither of B's folders exists, so its first path is active.
  EXPECT_EQ(b->GetActivePath(), root().WinPath("gone1") + "\\");
  // A new collection chooses afresh.
  EXPECT_EQ(Load()->GetAt(0)->GetActivePath(), root().WinPath("third") + "\\");
}

TEST_F(KovaPathTest, ActivePathTextEndsInOneBackslash) {
  Folder("with", true);
  // A's stored text already ends in a backslash and B's does not; both come back with exactly one.
  DefineKova(HKEY_CURRENT_USER, "A", {{"Path1", root().WinPath("with") + "\\"}});
  DefineKova(HKEY_CURRENT_USER, "B", {{"Path1", root().WinPath("with")}});
  auto kovas = Load();
  EXPECT_EQ(kovas->GetAt(0)->GetActivePath(), root().WinPath("with") + "\\");
  EXPECT_EQ(kovas->GetAt(1)->GetActivePath(), root().WinPath("with") + "\\");
}

TEST_F(KovaPathTest, ExpansionUsesTheCollectionsReplacersOnce) {
  DefineKova(HKEY_CURRENT_USER, "A", {{"Path1", "$USERDIR$\\kovas"}});
  auto kovas = Load();
  // The replacers block is set after loading but before the first expansion, which is when the
  // replacement value is taken.
  kovas->GetReplacers()->SetUserDir((root().WinPath("user") + "\\").c_str());
  CKovaPath* path = kovas->GetAt(0)->paths()->GetAt(0);
  const std::string expanded = path->GetExpandedPath();
  EXPECT_EQ(expanded, root().WinPath("user") + "\\kovas");
  // Cached: a later change of the block does not reach it.
  kovas->GetReplacers()->SetUserDir("\\elsewhere\\");
  EXPECT_EQ(path->GetExpandedPath(), expanded);

  // A path without an owner collection keeps its text.
  CKovaPath loose(nullptr);
  loose.SetPathText("$USERDIR$x/y");
  // Separators are still converted; only the replacement needs an owning collection.
  EXPECT_EQ(loose.GetExpandedPath(), "$USERDIR$x\\y");
}

TEST_F(KovaPathTest, CopiesKeepSettingsAndEmptyActivePathIsRetried) {
  DefineKova(
      HKEY_CURRENT_USER, "L",
      {{"Path1", "dc=x"}, {"Type1", DWORD{1}}, {"Host1", "h"}, {"Port1", DWORD{10}}});
  auto kovas = Load();
  CKovaPath* original = kovas->GetAt(0)->paths()->GetAt(0);
  // Clone copies the type, the LDAP settings and the owner pointer.
  std::unique_ptr<CKovaPath> copy(original->Clone());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->type(), kKovaPathLDAP);
  EXPECT_EQ(copy->host(), "h");
  EXPECT_EQ(copy->port(), 10u);
  EXPECT_EQ(copy->owner(), original->owner());
  // Init resets every setting to its default and sets the owner to null.
  copy->Init(nullptr);
  EXPECT_EQ(copy->pathText(), "dc=x");  // Init keeps the text
  EXPECT_EQ(copy->port(), 389u);
  EXPECT_EQ(copy->host(), "");

  // A local collection with no Kova owner; the path is added without cloning, so the collection
  // takes ownership and deletes it later.
  CKovaPaths paths(nullptr);
  EXPECT_EQ(paths.GetActivePath(), "");
  auto* empty = new CKovaPath(&paths);
  ASSERT_TRUE(paths.Add(empty, FALSE));
  // The only path has empty text, so its expansion is empty and the empty result is not cached.
  EXPECT_EQ(paths.GetActivePath(), "");
  empty->SetPathText(root().WinPath("later"));
  // The same path stays chosen and only its text is recomputed; the folder need not exist, since
  // availability is not tested again.
  EXPECT_EQ(paths.GetActivePath(), root().WinPath("later") + "\\");
  // Remove deletes `empty`, so it must not be used after this line; with no paths left, the active
  // object is null.
  EXPECT_TRUE(paths.Remove(empty));
  EXPECT_EQ(paths.GetActivePathObject(), nullptr);
}

}  // namespace
}  // namespace kova
