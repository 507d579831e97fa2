/*
 * Tests of CKovaItem and CKovaItems against one Kova named Work, defined in the registry, whose
 * folder is a "kova" folder under the test root. The fixture loads the Kova collection once per
 * test, and its helpers build files and folders, bind a folder path to Work, enumerate it into a
 * fresh list and flatten the list to sorted (Kova path, kind) pairs. KovaEnumerateTest adds a
 * fixed tree under Sessions, so the enumeration cases can state exact results. The folder checks
 * compare the listed items with the names the platform's own search delivers and the attributes it
 * reports.
 */
#include "model/kova_item.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/kova.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace kova {
namespace {

using test::DefineKova;

// (Kova path, kind) of one item.
using Entry = std::pair<std::string, DWORD>;
using Entries = std::vector<Entry>;

class KovaItemTest : public test::IsolatedTest {
 protected:
  void SetUp() override {
    // The Kova must be defined before the collection is built, because the CKovas constructor
    // reads the definitions from the key path; a Kova defined later appears only in a new
    // collection.
    MakeFolder("kova");
    DefineKova(HKEY_CURRENT_USER, "Work", {{"Path1", root().WinPath("kova")}});
    kovas_ = std::make_unique<CKovas>(kKovasKeyPath);
    // The test root is isolated, so Work must be the only Kova found; otherwise GetAt(0) could be
    // another one.
    ASSERT_EQ(kovas_->GetCount(), 1);
    work_ = kovas_->GetAt(0);
    ASSERT_EQ(work_->name(), "Work");
  }

  // `relative` is below the Kova's folder and uses '/'.
  void MakeFolder(const std::string& relative) {
    ASSERT_TRUE(CreateDirectoryA(root().WinPath(relative).c_str(), nullptr)) << relative;
  }
  void MakeFile(const std::string& relative) {
    // Every file gets the same small profile body; the enumeration tests look only at names and
    // kinds, never at contents.
    test::WriteFileBytes(root().OsPath("kova/" + relative), "[s]\r\n");
  }
  void MakeFiles(std::initializer_list<const char*> names) {
    for (const char* name : names) MakeFile(name);
  }

  // Enumerates `folder` (a path bound to the Work Kova) with `filter` into a new
  // list; returns the count Enumerate gave and the items, sorted.
  std::pair<int, Entries> List(const std::string& folder, const std::string& filter) {
    CKovaItem item;
    item.Set(folder, work_);
    return ListItem(item, filter);
  }
  std::pair<int, Entries> ListItem(const CKovaItem& item, const std::string& filter) {
    CKovaItems items;
    const int count = items.Enumerate(&item, filter);
    Entries entries = Of(items);
    // Sorting makes the comparisons independent of the order the storage delivers entries in.
    // std::pair compares strings byte by byte, so "B.LMS" sorts before "a.lms" and
    // "<Work>\\Sessions" before "<Work>\\top.lms", because upper-case letters come first.
    std::sort(entries.begin(), entries.end());
    return {count, entries};
  }
  static Entries Of(const CKovaItems& items) {
    Entries entries;
    // Uses the stored Kova paths, not the resolved ones, so the expectations do not depend on
    // where the test root lies.
    for (int i = 0; i < items.GetCount(); ++i)
      entries.emplace_back(items.GetAt(i)->GetPath(FALSE), items.GetAt(i)->kind());
    return entries;
  }

  std::unique_ptr<CKovas> kovas_;
  CKova* work_ = nullptr;
};

TEST_F(KovaItemTest, SetAndGetPathConvertThroughTheKova) {
  CKovaItem item;
  item.Set(root().WinPath("kova/Sessions/a.lms"), work_);
  EXPECT_EQ(item.GetPath(FALSE), "<Work>\\Sessions\\a.lms");
  EXPECT_EQ(item.GetPath(TRUE), root().WinPath("kova/Sessions/a.lms"));
  EXPECT_EQ(item.kova(), work_);
  // The type code comes from the path, but only while the item has a Kova; the same path set
  // without a Kova gives 0 below.
  EXPECT_EQ(item.GetTypeCode(), 64);

  // Without a Kova the path stays as given, resolved or not, and has no type.
  item.Set("<Work>\\b.pn", nullptr);
  EXPECT_EQ(item.GetPath(FALSE), "<Work>\\b.pn");
  EXPECT_EQ(item.GetPath(TRUE), "<Work>\\b.pn");
  EXPECT_EQ(item.GetTypeCode(), 0);
  // Binding the same text to Work turns the type code from 0 into a non-zero value, so the code
  // depends on the Kova and not on the text alone.
  item.Set("<Work>\\b.pn", work_);
  EXPECT_EQ(item.GetTypeCode(), 62);
}

TEST_F(KovaItemTest, GetNameOfFilesAndFolders) {
  const struct {
    const char* path;
    DWORD kind;
    const char* whole;
    const char* bare;
  } rows[] = {
      {"<Work>\\Sessions\\a.b.lms", 0, "a.b.lms", "a.b"},
      {"<Work>\\Sessions\\noext", 0, "noext", "noext"},
      {"<Work>\\v1.2\\noext", 0, "noext", "noext"},
      {"plain.pn", 0, "plain.pn", "plain"},
      {"<Work>\\Sessions\\dir.lms", kKovaItemFolder, "dir.lms", "dir.lms"},
      {"<Work>\\Sessions\\", 0, "", ""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    CKovaItem item;
    item.Set(row.path, work_);
    item.SetKind(row.kind);
    EXPECT_EQ(item.GetName(TRUE), row.whole);
    EXPECT_EQ(item.GetName(FALSE), row.bare);
  }
}

TEST_F(KovaItemTest, CloneAndAppendClonesAreIndependent) {
  CKovaItem original;
  original.Set("<Work>\\a.lms", work_);
  original.SetKind(kKovaItemFolder);
  std::unique_ptr<CKovaItem> clone(original.Clone());
  ASSERT_NE(clone, nullptr);
  // Changing the original after cloning must not reach the clone: the clone holds its own copies
  // of path, Kova and kind.
  original.Set("<Work>\\changed.pn", nullptr);
  original.SetKind(0);
  EXPECT_EQ(clone->GetPath(FALSE), "<Work>\\a.lms");
  EXPECT_EQ(clone->kova(), work_);
  EXPECT_EQ(clone->kind(), kKovaItemFolder);

  CKovaItem copy;
  copy.CopyFrom(*clone);
  EXPECT_EQ(copy.GetPath(FALSE), "<Work>\\a.lms");
  EXPECT_EQ(copy.kind(), kKovaItemFolder);

  auto source = std::make_unique<CKovaItems>();
  ASSERT_TRUE(source->Add(clone.get(), TRUE));  // a clone: `clone` stays ours
  // With clone FALSE the list takes ownership of the new item; its empty path and kind 0 show up
  // as {"", 0} further down.
  ASSERT_TRUE(source->Add(new CKovaItem, FALSE));
  EXPECT_FALSE(source->Add(nullptr, FALSE));
  EXPECT_FALSE(source->Add(nullptr, TRUE));
  ASSERT_EQ(source->GetCount(), 2);
  // Even the first element is a different object, because Add made its own copy when asked to
  // clone.
  EXPECT_NE(source->GetAt(0), clone.get());

  CKovaItems target;
  ASSERT_TRUE(target.AppendClones(*source));
  ASSERT_EQ(target.GetCount(), 2);
  EXPECT_NE(target.GetAt(0), source->GetAt(0));
  source->GetAt(0)->Set("<Work>\\other", work_);
  // Deleting the source list deletes its items, so the target would break here if AppendClones had
  // shared any pointers.
  source.reset();
  EXPECT_EQ(target.GetAt(0)->GetPath(FALSE), "<Work>\\a.lms");
  EXPECT_EQ(target.GetAt(0)->kind(), kKovaItemFolder);

  // Appending a list to itself copies each item once.
  ASSERT_TRUE(target.AppendClones(target));
  // The two originals are followed by one copy each, in the same order: the count taken before the
  // loop stops it from copying the copies as well.
  EXPECT_EQ(Of(target), (Entries{{"<Work>\\a.lms", kKovaItemFolder},
                                 {"", 0},
                                 {"<Work>\\a.lms", kKovaItemFolder},
                                 {"", 0}}));
}

TEST_F(KovaItemTest, RemoveByPathIgnoresCaseAndTakesTheFirst) {
  CKovaItems items;
  ASSERT_TRUE(items.AddPath("<Work>\\A.lms", kovas_.get()));
  ASSERT_TRUE(items.AddPath("<Work>\\b.lms", kovas_.get()));
  ASSERT_TRUE(items.AddPath("<work>\\a.LMS", kovas_.get()));
  CKovaItem* third = items.GetAt(2);

  // The first two items both match ignoring case, but only the first is removed; the third, added
  // with a lower-case root, stays as the same object.
  EXPECT_TRUE(items.RemoveByPath("<WORK>\\a.lms"));
  ASSERT_EQ(items.GetCount(), 2);
  EXPECT_EQ(items.GetAt(0)->GetPath(FALSE), "<Work>\\b.lms");
  EXPECT_EQ(items.GetAt(1), third);
  EXPECT_FALSE(items.RemoveByPath("<Work>\\c.lms"));
  // The comparison covers the whole path, so a prefix such as "b.lm" removes nothing.
  EXPECT_FALSE(items.RemoveByPath("<Work>\\b.lm"));
  EXPECT_EQ(items.GetCount(), 2);

  CKovaItem stranger;
  // An item that is not in the list is neither removed nor deleted, so a stack object may be
  // passed.
  EXPECT_FALSE(items.Remove(&stranger));
  EXPECT_TRUE(items.Remove(third));
  EXPECT_EQ(Of(items), (Entries{{"<Work>\\b.lms", 0}}));
  items.RemoveAll(TRUE);
  EXPECT_EQ(items.GetCount(), 0);
}

TEST_F(KovaItemTest, AddPathResolvesWithTheGivenOrAnOwnCollection) {
  CKovaItems items;
  // A plain path inside Work's folder becomes Work's Kova path, and the trailing white space after
  // it is dropped.
  ASSERT_TRUE(items.AddPath(root().WinPath("kova/Sessions/a.lms") + "  ", kovas_.get()));
  EXPECT_EQ(items.GetAt(0)->GetPath(FALSE), "<Work>\\Sessions\\a.lms");
  EXPECT_EQ(items.GetAt(0)->kova(), work_);

  // Without a collection the list loads its own from the registry.
  ASSERT_TRUE(items.AddPath("<work>\\b.pn", nullptr));
  ASSERT_TRUE(items.AddPath("<Work>\\c.pn", nullptr));
  // With a null collection the list builds its own from the registry, so the item's Kova has
  // Work's name but is a different object from the fixture's.
  CKova* own = items.GetAt(1)->kova();
  ASSERT_NE(own, nullptr);
  EXPECT_NE(own, work_);
  EXPECT_EQ(own->name(), "Work");
  // The second null-collection call reuses the own collection made by the first, so both items
  // point to the same Kova.
  EXPECT_EQ(items.GetAt(2)->kova(), own);
  EXPECT_EQ(items.GetAt(1)->GetPath(TRUE), root().WinPath("kova") + "\\b.pn");
}

class KovaEnumerateTest : public KovaItemTest {
 protected:
  void SetUp() override {
    KovaItemTest::SetUp();
    // Sessions holds nine files and two folders (sub and dir.txt), which is the 11 the ".*"
    // listing expects; the sub folder's files and the two top-level files are not entries of
    // Sessions.
    MakeFolder("kova/Sessions");
    MakeFolder("kova/Sessions/sub");
    MakeFolder("kova/Sessions/dir.txt");
    MakeFiles({"Sessions/a.lms", "Sessions/B.LMS", "Sessions/c.Lms", "Sessions/d.l",
               "Sessions/e.pn", "Sessions/lm", "Sessions/x.lmsx", "Sessions/lms.txt",
               "Sessions/noext", "Sessions/sub/f.pn", "Sessions/sub/g.lms", "top.lms",
               "top.pn"});
  }
};

TEST_F(KovaEnumerateTest, DotStarListsEveryFileAndFolder) {
  // The count equals the number of entries because the list starts empty and the folder's Kova
  // stores files in the file system.
  EXPECT_EQ(List("<Work>\\Sessions", ".*"),
            (std::pair<int, Entries>{11,
                                     {{"<Work>\\Sessions\\B.LMS", 0},
                                      {"<Work>\\Sessions\\a.lms", 0},
                                      {"<Work>\\Sessions\\c.Lms", 0},
                                      {"<Work>\\Sessions\\d.l", 0},
                                      {"<Work>\\Sessions\\dir.txt", kKovaItemFolder},
                                      {"<Work>\\Sessions\\e.pn", 0},
                                      {"<Work>\\Sessions\\lm", 0},
                                      {"<Work>\\Sessions\\lms.txt", 0},
                                      {"<Work>\\Sessions\\noext", 0},
                                      {"<Work>\\Sessions\\sub", kKovaItemFolder},
                                      {"<Work>\\Sessions\\x.lmsx", 0}}}));
}

TEST_F(KovaEnumerateTest, ExtensionFilterMatchesAnyCaseAndSubstrings) {
  const Entries lms = {{"<Work>\\Sessions\\B.LMS", 0},
                       {"<Work>\\Sessions\\a.lms", 0},
                       {"<Work>\\Sessions\\c.Lms", 0},
                       {"<Work>\\Sessions\\d.l", 0},
                       {"<Work>\\Sessions\\dir.txt", kKovaItemFolder},
                       {"<Work>\\Sessions\\lm", 0},
                       {"<Work>\\Sessions\\sub", kKovaItemFolder}};
  const struct {
    const char* folder;
    const char* filter;
    Entries expected;
  } rows[] = {
      {"<Work>\\Sessions", ".lms", lms},
      {"<Work>\\Sessions", ".LMS", lms},
      {"<WORK>\\Sessions", ".lms", lms},  // the root matches in any case
      {"<Work>\\Sessions\\", ".lms", lms},
      {"<Work>\\Sessions",
       ".pn",
       {{"<Work>\\Sessions\\dir.txt", kKovaItemFolder},
        {"<Work>\\Sessions\\e.pn", 0},
        {"<Work>\\Sessions\\sub", kKovaItemFolder}}},
      // Several extensions in one filter.
      {"<Work>\\Sessions",
       ".pn;.txt",
       {{"<Work>\\Sessions\\dir.txt", kKovaItemFolder},
        {"<Work>\\Sessions\\e.pn", 0},
        {"<Work>\\Sessions\\lms.txt", 0},
        {"<Work>\\Sessions\\sub", kKovaItemFolder}}},
      // "*.*" is not ".*": only names whose extension occurs in it pass.
      {"<Work>\\Sessions",
       "*.*",
       {{"<Work>\\Sessions\\dir.txt", kKovaItemFolder},
        {"<Work>\\Sessions\\sub", kKovaItemFolder}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.folder) + " " + row.filter);
    auto [count, entries] = List(row.folder, row.filter);
    EXPECT_EQ(entries, row.expected);
    EXPECT_EQ(count, static_cast<int>(row.expected.size()));
  }
}

TEST_F(KovaEnumerateTest, PatternInThePathFiltersItsParent) {
  const struct {
    const char* path;
    Entries expected;
  } rows[] = {
      {"<Work>\\Sessions\\*.lms",
       {{"<Work>\\Sessions\\B.LMS", 0},
        {"<Work>\\Sessions\\a.lms", 0},
        {"<Work>\\Sessions\\c.Lms", 0},
        {"<Work>\\Sessions\\d.l", 0},
        {"<Work>\\Sessions\\dir.txt", kKovaItemFolder},
        {"<Work>\\Sessions\\lm", 0},
        {"<Work>\\Sessions\\sub", kKovaItemFolder}}},
      {"<Work>\\Sessions\\sub\\*.PN", {{"<Work>\\Sessions\\sub\\f.pn", 0}}},
      // The Kova's root, which cutting the pattern leaves without its backslash.
      {"<Work>\\*.lms", {{"<Work>\\Sessions", kKovaItemFolder}, {"<Work>\\top.lms", 0}}},
      {"<work>\\*.pn", {{"<Work>\\Sessions", kKovaItemFolder}, {"<Work>\\top.pn", 0}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.path);
    // An empty filter makes Enumerate take the last component as the pattern and list its parent
    // folder.
    auto [count, entries] = List(row.path, "");
    EXPECT_EQ(entries, row.expected);
    EXPECT_EQ(count, static_cast<int>(row.expected.size()));
  }
}

TEST_F(KovaEnumerateTest, ItemsAreKovaPathsOfExistingEntriesInDeliveryOrder) {
  CKovaItem folder;
  folder.Set(root().WinPath("kova/Sessions"), work_);
  ASSERT_EQ(folder.GetPath(FALSE), "<Work>\\Sessions");
  CKovaItems items;
  ASSERT_EQ(items.Enumerate(&folder, ".*"), 11);

  std::vector<std::string> delivered;
  WIN32_FIND_DATAA data;
  // The platform's own search of the same folder gives the order to compare against: Enumerate
  // must keep the delivery order, not sort.
  HANDLE find = FindFirstFileA((root().WinPath("kova/Sessions") + "\\*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do {
    const std::string name = data.cFileName;
    if (name != "." && name != "..") delivered.push_back(name);
  } while (FindNextFileA(find, &data));
  FindClose(find);

  ASSERT_EQ(delivered.size(), 11u);
  for (int i = 0; i < items.GetCount(); ++i) {
    const CKovaItem* item = items.GetAt(i);
    SCOPED_TRACE(item->GetPath(FALSE));
    EXPECT_EQ(item->GetPath(FALSE), "<Work>\\Sessions\\" + delivered[i]);
    EXPECT_EQ(item->GetName(TRUE), delivered[i]);
    EXPECT_EQ(item->kova(), work_);
    // Each item must resolve back to an existing entry, and its kind must agree with that entry's
    // folder attribute.
    const DWORD attributes = GetFileAttributesA(item->GetPath(TRUE).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(item->kind() == kKovaItemFolder,
              (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0);
  }
}

TEST_F(KovaEnumerateTest, ListedNamesKeepTheirColonAndTrailingSpace) {
  // Only the non-Windows file system accepts ':' and a trailing space in names; these names must
  // survive listing and resolve back to the same files.
  if (test::OnWindows()) GTEST_SKIP() << "the platform's file names have neither";
  MakeFolder("kova/odd");
  MakeFiles({"odd/x:y.lms", "odd/name "});
  EXPECT_EQ(List("<Work>\\odd", ".*"),
            (std::pair<int, Entries>{
                2, {{"<Work>\\odd\\name ", 0}, {"<Work>\\odd\\x:y.lms", 0}}}));
  CKovaItem folder;
  folder.Set("<Work>\\odd", work_);
  CKovaItems items;
  ASSERT_EQ(items.Enumerate(&folder, ".*"), 2);
  for (int i = 0; i < items.GetCount(); ++i) {
    SCOPED_TRACE(items.GetAt(i)->GetPath(FALSE));
    EXPECT_NE(GetFileAttributesA(items.GetAt(i)->GetPath(TRUE).c_str()),
              INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(items.GetAt(i)->IsFileSystemItem());
  }
  CKovaItem loose;
  loose.Set(root().WinPath("kova/odd/name "), nullptr);
  // Without a Kova an item is never a file-system item, even when its path names an existing file.
  EXPECT_FALSE(loose.IsFileSystemItem());
}

TEST_F(KovaEnumerateTest, AppendsToWhatTheListHolds) {
  CKovaItems items;
  ASSERT_TRUE(items.AddPath("<Work>\\top.lms", kovas_.get()));
  CKovaItem folder;
  folder.Set("<Work>\\Sessions\\sub", work_);
  // For a file-system Kova the return is the number of items appended (1), not the list's count
  // (2), and the earlier item stays first.
  EXPECT_EQ(items.Enumerate(&folder, ".lms"), 1);
  EXPECT_EQ(Of(items),
            (Entries{{"<Work>\\top.lms", 0}, {"<Work>\\Sessions\\sub\\g.lms", 0}}));
}

TEST_F(KovaEnumerateTest, NothingToListGivesZero) {
  MakeFolder("kova/empty");
  CKovaItems items;
  // The same list is reused for every row, so each row must leave it empty as well as return 0.
  EXPECT_EQ(items.Enumerate(nullptr, ".*"), 0);

  CKovaItem item;
  const struct {
    const char* path;
    const char* filter;
  } rows[] = {
      {"<Work>\\empty", ".*"},
      {"<Work>\\empty\\*.lms", ""},
      {"<Work>\\missing", ".*"},
      {"<Work>\\missing\\*.lms", ""},
      {"<Work>\\Sessions\\a.lms", ".*"},  // a file, not a folder
      {"", ".*"},
      {"\\*.lms", ""},  // nothing left of the folder after the cut
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.path) + " " + row.filter);
    item.Set(row.path, work_);
    EXPECT_EQ(items.Enumerate(&item, row.filter), 0);
    EXPECT_EQ(items.GetCount(), 0);
  }

  // A folder outside every Kova has nothing to be resolved against.
  item.Set(root().WinPath("kova/Sessions"), nullptr);
  EXPECT_EQ(items.Enumerate(&item, ".*"), 0);
  EXPECT_EQ(items.GetCount(), 0);
}

TEST_F(KovaEnumerateTest, LDAPKovaIsNeverListedAsAFolder) {
  // The LDAP path text names the populated folder, so listing it as a folder
  // would show. Without a back end, or with one whose server (a closed loopback
  // port) cannot be reached, nothing is listed.
  DefineKova(HKEY_CURRENT_USER, "Dir",
             {{"Path1", root().WinPath("kova")},
              {"Type1", DWORD{1}},
              {"Host1", "127.0.0.1"},
              {"Port1", DWORD{1}}});
  // A new collection is built because the fixture's one was loaded before Dir was defined.
  CKovas kovas(kKovasKeyPath);
  CKova* dir = kovas.FindKova("<Dir>\\Sessions", FALSE);
  ASSERT_NE(dir, nullptr);
  ASSERT_TRUE(dir->IsActivePathLDAP());
  CKovaItem item;
  item.Set("<Dir>\\Sessions", dir);
  EXPECT_FALSE(item.IsFileSystemItem());
  CKovaItems items;
  EXPECT_EQ(items.Enumerate(&item, ".*"), 0);
  EXPECT_EQ(items.GetCount(), 0);
}

}  // namespace
}  // namespace kova
