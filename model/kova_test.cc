/*
 * Tests how CKovas loads Kova definitions from the user and machine hives and sorts them. Further
 * tests cover choosing the default, filtering by the Contains mask, resolving display names and
 * roots, and sharing definitions and the replacer block between collections. Each test writes
 * values with DefineKova and builds a new collection through Load, so a collection holds what the
 * registry held when it was built. Later DefineKova calls on a name that already exists add values
 * to that definition, and tests that depend on this reload afterwards. Names gives the order in
 * which the collection holds its Kovas, which the ordering checks compare whole.
 */
#include "model/kova.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/test_support.h"
#include "tests/test_util.h"

namespace kova {
namespace {

using test::DefineKova;

class KovasTest : public test::IsolatedTest {
 protected:
  std::unique_ptr<CKovas> Load() { return std::make_unique<CKovas>(kKovasKeyPath); }

  // Collects names by index so the sorted order can be compared in one expectation.
  static std::vector<std::string> Names(const CKovas& kovas) {
    std::vector<std::string> names;
    for (int i = 0; i < kovas.GetCount(); ++i) names.push_back(kovas.GetAt(i)->name());
    return names;
  }
};

TEST_F(KovasTest, UserHiveFirstThenSortedByOrderIndex) {
  DefineKova(HKEY_CURRENT_USER, "K1", {{"Path1", "\\a"}, {"OrderIndex", DWORD{5}}});
  DefineKova(HKEY_CURRENT_USER, "K2", {{"Path1", "\\b"}});
  DefineKova(HKEY_LOCAL_MACHINE, "K3", {{"Path1", "\\c"}, {"OrderIndex", DWORD{2}}});
  DefineKova(HKEY_LOCAL_MACHINE, "K4", {{"Path1", "\\d"}, {"OrderIndex", DWORD{5}}});
  auto kovas = Load();
  // Kovas with an order index come first in ascending order (K3's 2 before the two 5s); equal
  // indexes keep the user hive first (K1 before K4); and K2, with no index, comes last with -1.
  EXPECT_EQ(Names(*kovas), (std::vector<std::string>{"K3", "K1", "K4", "K2"}));
  EXPECT_EQ(kovas->GetAt(3)->orderIndex(), -1);
}

TEST_F(KovasTest, OrderIndexIsSignedAndOnlyADword) {
  DefineKova(HKEY_CURRENT_USER, "A", {{"Path1", "\\a"}, {"OrderIndex", DWORD{3}}});
  DefineKova(HKEY_CURRENT_USER, "B",
             {{"Path1", "\\b"}, {"OrderIndex", std::string("1")}});
  DefineKova(HKEY_CURRENT_USER, "C", {{"Path1", "\\c"}, {"OrderIndex", DWORD(-7)}});
  auto kovas = Load();
  // C's DWORD(-7) reads as -7 and sorts first; B's index is text and is not read, so B gets -1 and
  // sorts after A's 3, like a Kova with no index.
  EXPECT_EQ(Names(*kovas), (std::vector<std::string>{"C", "A", "B"}));
  EXPECT_EQ(kovas->GetAt(0)->orderIndex(), -7);
  EXPECT_EQ(kovas->GetAt(2)->orderIndex(), -1);
}

TEST_F(KovasTest, SameNameInBothHivesGivesTwoKovasUserFirst) {
  DefineKova(HKEY_LOCAL_MACHINE, "Work", {{"Path1", "\\machine"}});
  DefineKova(HKEY_CURRENT_USER, "Work", {{"Path1", "\\user"}});
  auto kovas = Load();
  ASSERT_EQ(kovas->GetCount(), 2);
  EXPECT_EQ(kovas->GetAt(0)->paths()->GetAt(0)->pathText(), "\\user");
  EXPECT_EQ(kovas->GetAt(1)->paths()->GetAt(0)->pathText(), "\\machine");
  // The <work> root matches "Work" ignoring case and gives the user-hive Kova, which is first.
  EXPECT_EQ(kovas->FindKova("<work>\\a.file", FALSE), kovas->GetAt(0));
}

TEST_F(KovasTest, DefaultKovaIsExactlyOneAsDword) {
  // Only a DWORD DefaultKova of 1 marks a Kova here, so A's 2 and B's text leave both unmarked.
  DefineKova(HKEY_CURRENT_USER, "A", {{"Path1", "\\a"}, {"DefaultKova", DWORD{2}}});
  DefineKova(HKEY_CURRENT_USER, "B",
             {{"Path1", "\\b"}, {"DefaultKova", std::string("1")}});
  DefineKova(HKEY_CURRENT_USER, "C", {{"Path1", "\\c"}, {"OrderIndex", DWORD{9}}});
  auto kovas = Load();
  // C sorts first; no Kova is marked default, so the first one is.
  EXPECT_EQ(Names(*kovas), (std::vector<std::string>{"C", "A", "B"}));
  for (int i = 0; i < kovas->GetCount(); ++i) EXPECT_FALSE(kovas->GetAt(i)->isDefault());
  EXPECT_EQ(kovas->defaultKova(), kovas->GetAt(0));
}

TEST_F(KovasTest, EarliestMarkedDefaultWinsAcrossHives) {
  DefineKova(HKEY_LOCAL_MACHINE, "M", {{"Path1", "\\m"}, {"DefaultKova", DWORD{1}}});
  DefineKova(HKEY_CURRENT_USER, "U", {{"Path1", "\\u"}, {"DefaultKova", DWORD{1}}});
  DefineKova(HKEY_CURRENT_USER, "V", {{"Path1", "\\v"}});
  auto kovas = Load();
  ASSERT_EQ(kovas->GetCount(), 3);
  // With no order indexes, U sorts ahead of M as a user-hive Kova, so U is the earliest marked
  // Kova and wins.
  EXPECT_EQ(kovas->defaultKova()->name(), "U");
  EXPECT_EQ(kovas->GetDefaultKova(0)->name(), "U");

  // Adds OrderIndex 0 to M's key, which keeps its path; M then sorts before the unindexed user
  // Kovas and becomes the earliest marked one.
  DefineKova(HKEY_LOCAL_MACHINE, "M", {{"OrderIndex", DWORD{0}}});
  EXPECT_EQ(Load()->defaultKova()->name(), "M");
}

TEST_F(KovasTest, DefinitionsWithoutFirstPathAreDiscarded) {
  // NoFirst has no Path1 and is dropped despite its other values; A_Gap stops reading at its
  // missing Path2; Long's 261 characters do not fit, while B_Fits's 260 do.
  DefineKova(HKEY_CURRENT_USER, "NoFirst", {{"Path2", "\\b"}, {"DisplayName.eng", "x"}});
  DefineKova(HKEY_CURRENT_USER, "A_Gap", {{"Path1", "\\a"}, {"Path3", "\\c"}});
  DefineKova(HKEY_CURRENT_USER, "Long", {{"Path1", std::string(261, 'x')}});
  DefineKova(HKEY_CURRENT_USER, "B_Fits",
             {{"Path1", std::string(260, 'y')}, {"Icon", "icons.dll,3"}});
  auto kovas = Load();
  EXPECT_EQ(Names(*kovas), (std::vector<std::string>{"A_Gap", "B_Fits"}));
  EXPECT_EQ(kovas->GetAt(0)->paths()->GetCount(), 1);
  EXPECT_EQ(kovas->GetAt(1)->paths()->GetAt(0)->pathText().size(), 260u);
  EXPECT_EQ(kovas->GetAt(1)->iconSource(), "icons.dll,3");
  EXPECT_EQ(kovas->GetAt(0)->iconSource(), "");
}

TEST_F(KovasTest, ContainsMaskFiltersTheDefault) {
  DefineKova(HKEY_CURRENT_USER, "A",
             {{"Path1", "\\a"}, {"DefaultKova", DWORD{1}}, {"Contains", DWORD{0x6}}});
  DefineKova(HKEY_CURRENT_USER, "B", {{"Path1", "\\b"}, {"Contains", std::string("4")}});
  DefineKova(HKEY_CURRENT_USER, "C", {{"Path1", "\\c"}, {"Contains", DWORD{0x1}}});
  auto kovas = Load();
  // B's Contains is stored as text and reads as 0.
  EXPECT_EQ(kovas->GetAt(1)->contains(), 0u);
  // A Kova is left out when its Contains shares a bit with the mask: 0x6 and 0x1 share none, so
  // the marked A is the default; with 0x2, A is out and B, whose mask is 0, comes next.
  EXPECT_EQ(kovas->GetDefaultKova(0x1)->name(), "A");
  EXPECT_EQ(kovas->GetDefaultKova(0x2)->name(), "B");
  EXPECT_EQ(Names(*kovas->GetFilteredView(0x4)), (std::vector<std::string>{"B", "C"}));
  // Filtered views do not own: the collection still holds all three.
  EXPECT_FALSE(kovas->GetFilteredView(0x4)->ownsElements());
  // Mask 0x7 leaves out A (0x6) and C (0x1), keeping only B.
  EXPECT_EQ(kovas->GetFilteredView(0x7)->GetCount(), 1);
  // With B at 0x8, every Kova shares a bit with 0xF, so there is no default; the collection loaded
  // earlier still holds its three Kovas.
  DefineKova(HKEY_CURRENT_USER, "B", {{"Contains", DWORD{0x8}}});
  auto other = Load();
  EXPECT_EQ(other->GetDefaultKova(0xF), nullptr);
  EXPECT_EQ(kovas->GetCount(), 3);
}

TEST_F(KovasTest, DisplayNameFollowsTheLanguageFallbacks) {
  // Method 1 with default language deu, which the installation offers.
  test::SetLocaleValue(HKEY_CURRENT_USER, "Language Search Method", "1");
  test::SetLocaleValue(HKEY_CURRENT_USER, "Default UI Language", "deu");
  test::SetLocaleValue(HKEY_LOCAL_MACHINE, "Available UI Languages", "eng deu");
  DefineKova(
      HKEY_CURRENT_USER, "A1",
      {{"Path1", "\\a"}, {"DisplayName.eng", "English"}, {"DisplayName.deu", "Deutsch"}});
  DefineKova(HKEY_CURRENT_USER, "A2",
             {{"Path1", "\\a"}, {"DisplayName.eng", "Only English"}});
  DefineKova(HKEY_CURRENT_USER, "A3",
             {{"Path1", "\\a"},
              {"DisplayName.prt", "Portugues"},
              {"DisplayName.ita", "Italiano"}});
  DefineKova(HKEY_CURRENT_USER, "A4",
             {{"Path1", "\\a"}, {"DisplayName.jpn", "Nihongo"}, {"DisplayName", "bare"}});
  auto kovas = Load();
  ASSERT_EQ(kovas->GetCount(), 4);
  // A1 gives the German name under the default language deu, and A2 falls back to English when no
  // German name exists.
  EXPECT_EQ(kovas->GetAt(0)->displayName(), "Deutsch");
  EXPECT_EQ(kovas->GetAt(1)->displayName(), "Only English");
  EXPECT_EQ(kovas->GetAt(2)->displayName(), "Italiano");
  // A4 shows its key name: neither its jpn value nor the bare DisplayName value is used.
  EXPECT_EQ(kovas->GetAt(3)->displayName(), "A4");
}

// Collections share what they read until a hive file or the language changes;
// paths stay each collection's own.
TEST_F(KovasTest, CollectionsShareDefinitionsUntilTheirSourceChanges) {
  if (test::OnWindows()) {
    GTEST_SKIP() << "the platform's registry tells no hive version: every collection "
                    "reads its own definitions";
  }
  test::SetLocaleValue(HKEY_LOCAL_MACHINE, "Available UI Languages", "eng fra");
  DefineKova(
      HKEY_CURRENT_USER, "A",
      {{"Path1", "\\a"}, {"DisplayName.eng", "Files"}, {"DisplayName.fra", "Fichiers"}});
  // Both collections are built under the same English locale, so they share one definition.
  std::unique_ptr<CKovas> first, second;
  {
    test::ScopedEnv english("LC_ALL", "en_US.UTF-8");
    first = Load();
    second = Load();
  }
  ASSERT_EQ(second->GetCount(), 1);
  EXPECT_EQ(second->GetAt(0)->definition(), first->GetAt(0)->definition());
  EXPECT_EQ(second->GetAt(0)->displayName(), "Files");
  // Changing a path in the second collection leaves the first one's path alone, because each
  // collection has its own paths.
  second->GetAt(0)->paths()->GetAt(0)->SetPathText("\\elsewhere");
  EXPECT_EQ(first->GetAt(0)->paths()->GetAt(0)->pathText(), "\\a");
  {
    test::ScopedEnv french("LC_ALL", "fr_FR.UTF-8");
    // Under a different language the next collection reads its own definition and gets the French
    // name.
    EXPECT_EQ(Load()->GetAt(0)->displayName(), "Fichiers");
  }

  // Another process rewrites the hive file: the next collection reads it.
  const std::string hive = registry_dir() + "/user.reg";
  // Appends a Kova B to the user hive file as text in the hive's own format, so the file on disk
  // changes under the already loaded collections.
  std::string text = test::ReadFileBytes(hive);
  text +=
      "\r\n[HKEY_CURRENT_USER\\Software\\Corvanta\\Vintrel\\Kovas\\B]\r\n"
      "\"Path1\"=\"\\\\b\"\r\n";
  test::WriteFileBytes(hive, text);
  test::ScopedEnv english("LC_ALL", "en_US.UTF-8");
  const auto third = Load();
  EXPECT_EQ(Names(*third), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(first->GetAt(0)->displayName(), "Files") << "the first keeps what it read";
}

TEST_F(KovasTest, NothingDefinedGivesMyKova) {
  auto kovas = Load();
  // With no definitions, the collection holds one unnamed built-in Kova with a single empty
  // file-system path, and that Kova is the default.
  ASSERT_EQ(kovas->GetCount(), 1);
  CKova* builtin = kovas->GetAt(0);
  EXPECT_EQ(builtin->name(), "");
  EXPECT_EQ(builtin->displayName(), "My Kova");
  EXPECT_EQ(kovas->defaultKova(), builtin);
  ASSERT_EQ(builtin->paths()->GetCount(), 1);
  EXPECT_EQ(builtin->paths()->GetAt(0)->type(), kKovaPathFileSystem);
  EXPECT_EQ(builtin->paths()->GetAt(0)->pathText(), "");
  EXPECT_EQ(builtin->GetActivePath(), "");
  // Its root is empty, so no path is ever found in it.
  EXPECT_EQ(builtin->GetDisplayPath("", FALSE), "");
  EXPECT_EQ(kovas->FindKova("<>\\a.file", FALSE), nullptr);
  EXPECT_EQ(kovas->FindKova("a.file", FALSE), nullptr);
}

TEST_F(KovasTest, FindKovaMatchesTheWholeRootIgnoringCase) {
  DefineKova(HKEY_CURRENT_USER, "Sales", {{"Path1", "\\s"}});
  DefineKova(HKEY_CURRENT_USER, "Sales2", {{"Path1", "\\s2"}});
  auto kovas = Load();
  CKova* sales = kovas->GetAt(0);
  CKova* sales2 = kovas->GetAt(1);
  struct Row {
    const char* path;
    CKova* want;
  } rows[] = {
      {"<Sales2>\\a.file", sales2},
      {"<SALES>\\x\\a.file", sales},
      {"<sales>", sales},
      {"<Sales2>", sales2},
      {"<Sales", nullptr},
      {"Sales\\a", nullptr},
      {"", nullptr},
      {"<Other>\\a", nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    EXPECT_EQ(kovas->FindKova(row.path, FALSE), row.want);
  }
  // GetDisplayPath puts the Kova's name, in its stored case, inside angle brackets before the
  // relative path.
  EXPECT_EQ(sales->GetDisplayPath("Sessions\\a.file", FALSE),
            "<Sales>\\Sessions\\a.file");
}

TEST_F(KovasTest, CollectionsShareOneReplacerBlock) {
  auto first = Load();
  CReplacers* replacers = first->GetReplacers();
  ASSERT_NE(replacers, nullptr);
  // Repeated calls on one collection give the same block.
  EXPECT_EQ(first->GetReplacers(), replacers);
  // Seeded on the first attachment of the process.
  EXPECT_EQ(replacers->GetSlot(ReplacerSlot::kOrganization), "Corvanta");
  EXPECT_EQ(replacers->GetUserDir(), "");

  replacers->SetUserDir("\\srv\\user\\");
  replacers->SetOrganization("");
  auto second = Load();
  CReplacers* shared = second->GetReplacers();
  // The second collection has its own pointer, yet changes made through either one are seen
  // through the other.
  ASSERT_NE(shared, replacers);
  EXPECT_EQ(shared->GetUserDir(), "\\srv\\user\\");
  // USERDIR was already set: the block is not seeded again.
  EXPECT_EQ(shared->GetSlot(ReplacerSlot::kOrganization), "");
  shared->SetUserDir("\\other\\");
  EXPECT_EQ(replacers->GetUserDir(), "\\other\\");

  // Once every attachment is gone the next one starts from zeros and seeds again.
  first.reset();
  second.reset();
  auto third = Load();
  EXPECT_EQ(third->GetReplacers()->GetUserDir(), "");
  EXPECT_EQ(third->GetReplacers()->GetSlot(ReplacerSlot::kOrganization), "Corvanta");
}

TEST_F(KovasTest, CollectionOperations) {
  DefineKova(HKEY_CURRENT_USER, "A", {{"Path1", "\\a"}, {"Path2", "\\a2"}});
  DefineKova(HKEY_CURRENT_USER, "B", {{"Path1", "\\b"}});
  auto kovas = Load();
  // A collection built with no key path does not own its elements.
  CKovas view(nullptr);
  EXPECT_FALSE(view.ownsElements());
  EXPECT_TRUE(view.AppendClones(*kovas));
  ASSERT_EQ(view.GetCount(), 2);
  // Each element of the view is a new Kova with the same name and all of its paths.
  EXPECT_NE(view.GetAt(0), kovas->GetAt(0));
  EXPECT_EQ(view.GetAt(0)->name(), "A");
  ASSERT_EQ(view.GetAt(0)->paths()->GetCount(), 2);
  EXPECT_EQ(view.GetAt(0)->paths()->GetAt(1)->pathText(), "\\a2");
  // A clone's paths belong to the clone.
  EXPECT_EQ(view.GetAt(0)->paths()->GetAt(0)->owner(), view.GetAt(0)->paths());
  view.RemoveAll(TRUE);  // the clones are the view's to delete
  EXPECT_EQ(view.GetCount(), 0);

  // Duplicates are allowed; Remove takes the first and shifts the rest down.
  CKova* original = kovas->GetAt(0);
  CKova* second = kovas->GetAt(1);
  EXPECT_TRUE(view.Add(original, FALSE));
  EXPECT_TRUE(view.Add(second, FALSE));
  EXPECT_TRUE(view.Add(original, FALSE));
  EXPECT_TRUE(view.Remove(original));
  ASSERT_EQ(view.GetCount(), 2);
  EXPECT_EQ(view.GetAt(0), second);
  EXPECT_EQ(view.GetAt(1), original);
  // Removing null, which the view does not hold, fails.
  EXPECT_FALSE(view.Remove(nullptr));
  // The view did not delete what it removed.
  EXPECT_EQ(original->name(), "A");

  // The loaded collection drops B and keeps A.
  EXPECT_TRUE(kovas->Remove(second));
  EXPECT_EQ(Names(*kovas), (std::vector<std::string>{"A"}));
  // Drops the view's pointers without deleting them, since `original` is still held by the loaded
  // collection.
  view.RemoveAll(FALSE);
}

}  // namespace
}  // namespace kova
