// The interface on a Kova stored in the private slapd: a loaded file is fetched
// into a cache copy, written back by a flush and at the end of the session, and
// the directory's folders are listed and converted as the Kova's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "api/api_test_support.h"
#include "common/path_text.h"
#include "files/unsaved_copies.h"
#include "model/ldap_kova_test_support.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace {

using kova::test::Bstr;
using kova::test::OutBstr;
using kova::test::ScopedEnv;
using kova::test::TestApi;

class LdapApiTest : public kova::test::LdapKovaStoreTest {
 protected:
  LdapApiTest() : user_dir_("KOVA_USERDIR", std::string("/srv/user")) {}

  void SetUp() override {
    LdapKovaStoreTest::SetUp();
    if (HasFatalFailure()) return;
    // A Kova name of the test's own: the LDAP information block is per Kova name.
    name_ = ProcessUniqueName("L");
    DefineLdapKova(name_);
    AddFolder(Below("CN=Sessions"), "Sessions");
  }
  void TearDown() override {
    for (KOVA_LONG_PTR handle : handles_) api_.KovaUnInitialize(handle);
    LdapKovaStoreTest::TearDown();
  }

  std::string KovaPath(const std::string& relative) const {
    return "<" + name_ + ">\\" + relative;
  }
  KOVA_LONG_PTR Load(const std::string& relative) {
    KOVA_LONG_PTR handle = 0;
    Bstr path(KovaPath(relative));
    EXPECT_EQ(api_.KovaLoadFile(&handle, path.in()), S_OK);
    handles_.push_back(handle);
    return handle;
  }
  void UnInitialize(KOVA_LONG_PTR handle) {
    EXPECT_EQ(api_.KovaUnInitialize(handle), S_OK);
    handles_.erase(std::find(handles_.begin(), handles_.end(), handle));
  }
  // Loads `path`, a file the system cannot get, into `*h`: the load and a write
  // report S_FALSE, and the loaded file is empty.
  void LoadFailing(const std::string& path, KOVA_LONG_PTR* h) {
    Bstr load(path);
    EXPECT_EQ(api_.KovaLoadFile(h, load.in()), S_FALSE);
    ASSERT_NE(*h, 0);
    handles_.push_back(*h);
    EXPECT_EQ(Get(*h, "K"), "<none>");
    Bstr s("S"), k("K"), v("lost");
    EXPECT_EQ(api_.KovaSetProfileString(*h, s.in(), k.in(), v.in()), S_FALSE);
  }
  std::string Get(KOVA_LONG_PTR h, const std::string& key) {
    return kova::test::ProfileValue(api_, h, "S", key);
  }
  void Set(KOVA_LONG_PTR h, const std::string& key, const std::string& value) {
    kova::test::SetProfileValue(api_, h, "S", key, value);
  }
  // Another LDAP Kova of the test's own, "<name_><suffix>", on the test's folder.
  std::string DefineOther(const std::string& suffix, DWORD port, DWORD authentication,
                          const std::string& userName, const std::string& password) {
    const std::string name = name_ + suffix;
    kova::test::DefineKova(HKEY_CURRENT_USER, name,
                           {{"Path1", folder()},
                            {"Type1", DWORD{1}},
                            {"Host1", settings_.host},
                            {"Port1", port},
                            {"Authentication1", authentication},
                            {"Username1", userName},
                            {"Password1", password}});
    return name;
  }
  std::string Stored(const std::string& dn) {
    const auto values = StoredContents(dn);
    return values.size() == 1 ? values[0]
                              : "<" + std::to_string(values.size()) + " values>";
  }

  TestApi api_;
  ScopedEnv user_dir_;
  std::string name_;
  std::vector<KOVA_LONG_PTR> handles_;
};

TEST_F(LdapApiTest, FlushStoresTheChangesAndFetchesTheFileAfresh) {
  const std::string dn = Below("CN=a.lms,CN=Sessions");
  AddFile(dn, "a.lms", {"[S]\r\nK=old\r\n"});
  const KOVA_LONG_PTR h = Load("Sessions\\a.lms");
  EXPECT_EQ(Get(h, "K"), "old");
  EXPECT_EQ(TempFiles().size(), 1u) << "the cache copy";

  Set(h, "K", "new");
  EXPECT_EQ(Stored(dn), "[S]\r\nK=old\r\n") << "nothing is stored before the flush";
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  EXPECT_EQ(Stored(dn), "[S]\r\nK=new\r\n");
  // Changed behind the session's back: the flushed file was fetched afresh, and
  // an unchanged file is not written back.
  AddFile(Below("CN=b.lms,CN=Sessions"), "b.lms", {"[S]\r\nK=b\r\n"});
  EXPECT_EQ(Get(h, "K"), "new");
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  EXPECT_EQ(Stored(dn), "[S]\r\nK=new\r\n");

  UnInitialize(h);
  EXPECT_TRUE(TempFiles().empty()) << "the cache copy goes with the session";
  EXPECT_TRUE(MessageBoxLines().empty());
}

// The directory operations completed between two calls, by kind, from the
// server's monitor; the count's own bind and search are left out.
class OperationCounter {
 public:
  explicit OperationCounter(kova::test::SlapdServer& server) : server_(server) {
    last_ = Read();
  }
  std::map<std::string, long> Since() {
    std::map<std::string, long> now = Read(), done;
    for (const auto& [kind, count] : now) done[kind] = count - last_[kind];
    done["Bind"] -= 1;
    done["Search"] -= 1;
    last_ = Read();
    return done;
  }

 private:
  std::map<std::string, long> Read() {
    const kova::test::RunResult r = server_.RunTool(
        "ldapsearch",
        {"-LLL", "-b", "cn=Operations,cn=Monitor", "-s", "one", "monitorOpCompleted"});
    std::map<std::string, long> counts;
    std::string kind;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("dn: cn=", 0) == 0) kind = line.substr(7, line.find(',') - 7);
      if (line.rfind("monitorOpCompleted: ", 0) == 0) counts[kind] = std::atol(&line[20]);
    }
    return counts;
  }
  kova::test::SlapdServer& server_;
  std::map<std::string, long> last_;
};

// A load and a flush are one directory session each: the load's availability
// test and fetch share it. The write-back of a changed file is a single modify,
// whose answer carries the entry's new change stamp, so no fetch follows it; a
// flush of an unchanged file fetches it afresh.
TEST_F(LdapApiTest, OneDirectorySessionServesEachOperation) {
  const std::string dn = Below("CN=a.lms,CN=Sessions");
  AddFile(dn, "a.lms", {"[S]\r\nK=old\r\n"});
  OperationCounter counter(server());
  const KOVA_LONG_PTR h = Load("Sessions\\a.lms");
  auto load = counter.Since();
  EXPECT_EQ(load["Bind"], 1);
  EXPECT_EQ(load["Search"], 2) << "the availability test and the fetch";
  Set(h, "K", "new");
  counter.Since();
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  auto flush = counter.Since();
  EXPECT_EQ(flush["Bind"], 1);
  EXPECT_EQ(flush["Modify"], 1);
  EXPECT_EQ(flush["Add"], 0);
  EXPECT_EQ(flush["Search"], 0) << "no search before the modify, nor after it";
  EXPECT_EQ(Stored(dn), "[S]\r\nK=new\r\n");
  EXPECT_EQ(Get(h, "K"), "new");
  counter.Since();
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  auto unchanged = counter.Since();
  EXPECT_EQ(unchanged["Modify"], 0);
  EXPECT_EQ(unchanged["Search"], 1) << "the fetch afresh";
}

TEST_F(LdapApiTest, ANewFileIsStoredWithItsFoldersAtTheEndOfTheSession) {
  const KOVA_LONG_PTR h = Load("Projects\\Q4\\new.lms");
  EXPECT_EQ(Get(h, "K"), "<none>");
  Set(h, "K", " spaced ");
  UnInitialize(h);
  EXPECT_TRUE(EntryExists(Below("CN=Q4,CN=Projects")));
  EXPECT_EQ(Stored(Below("CN=new.lms,CN=Q4,CN=Projects")), "[S]\r\nK=' spaced '\r\n");

  const KOVA_LONG_PTR again = Load("Projects\\Q4\\new.lms");
  EXPECT_EQ(Get(again, "K"), " spaced ");
}

TEST_F(LdapApiTest, FilesOfTheDirectoryAreListedTestedRenamedAndDeleted) {
  AddFile(Below("CN=a.lms,CN=Sessions"), "a.lms", {"[S]\r\n"});
  AddFile(Below("CN=c.pn,CN=Sessions"), "c.pn", {"[S]\r\n"});
  AddFolder(Below("CN=Sub,CN=Sessions"), "Sub");

  KOVA_LONG_PTR find = 0;
  LONG count = -1;
  Bstr folder(KovaPath("Sessions")), filter(".*");
  ASSERT_EQ(api_.KovaFindInit(&find, folder.in(), filter.in(), APP_LUMASET, &count),
            S_OK);
  handles_.push_back(find);
  ASSERT_EQ(count, 1);
  OutBstr name;
  EXPECT_EQ(api_.KovaFindNext(find, 0, name.out()), S_OK);
  EXPECT_EQ(name.text(), "a.lms");

  const KOVA_LONG_PTR h = find;
  Bstr a(KovaPath("Sessions\\a.lms")), moved(KovaPath("Sessions\\Sub\\m.lms")),
      c(KovaPath("Sessions\\c.pn")), missing(KovaPath("Sessions\\none.lms"));
  EXPECT_EQ(api_.KovaFileExists(0, a.in()), S_OK);
  EXPECT_EQ(api_.KovaFileExists(h, missing.in()), S_FALSE);
  EXPECT_EQ(api_.KovaIsPathWriteAble(h, a.in()), S_OK);
  EXPECT_EQ(api_.KovaRenameFile(h, a.in(), moved.in()), S_OK);
  EXPECT_FALSE(EntryExists(Below("CN=a.lms,CN=Sessions")));
  EXPECT_TRUE(EntryExists(Below("CN=m.lms,CN=Sub,CN=Sessions")));
  EXPECT_EQ(api_.KovaDeleteFile(h, c.in()), S_OK);
  EXPECT_FALSE(EntryExists(Below("CN=c.pn,CN=Sessions")));
  EXPECT_EQ(api_.KovaDeleteFile(h, c.in()), S_FALSE);
}

TEST_F(LdapApiTest, ConversionToTheFileSystemRefusesADirectoryPath) {
  AddFile(Below("CN=a.lms,CN=Sessions"), "a.lms", {"[S]\r\n"});
  Bstr path(KovaPath("Sessions\\a.lms"));
  OutBstr out;
  EXPECT_EQ(api_.KovaPathConvertKovatoFS(path.in(), out.out()), S_FALSE);
  EXPECT_TRUE(out.is_null());
  EXPECT_TRUE(TempFiles().empty()) << "the fetched copy is removed again";

  OutBstr display;
  EXPECT_EQ(api_.KovaGetKovaDisplayPath(0, path.in(), display.out()), S_OK);
  EXPECT_EQ(display.text(), "<" + name_ + ">\\Sessions\\");
}

// A file the Kova could not fetch was once loaded as an empty new file: the
// load reported success, a write to it too, and the copy to the local file
// system emptied its destination.
TEST_F(LdapApiTest, AFetchThatFailedIsReportedAndNothingIsWrittenOrCopied) {
  AddFile(Below("CN=a.lms"), "a.lms", {"[S]\r\nK=stored\r\n"});
  const std::string kept = LocalOs("kept.txt");
  kova::test::WriteFileBytes(kept, "keep");
  struct Row {
    const char* why;
    std::string kova;
  } rows[] = {
      {"unreachable", DefineOther("Down", 1, kova::kLDAPAuthAnonymous, "", "")},
      {"bind refused", DefineOther("Refused", settings_.port, kova::kLDAPAuthSimple,
                                   settings_.userName, "wrong")},
      // No prompt component: the prompt counts as cancelled.
      {"prompt cancelled",
       DefineOther("Cancelled", settings_.port, kova::kLDAPAuthSimple, "", "")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.why);
    const std::string path = "<" + row.kova + ">\\a.lms";
    KOVA_LONG_PTR h = 0;
    ASSERT_NO_FATAL_FAILURE(LoadFailing(path, &h));
    Bstr load(path), none(""), target(LocalWin("kept.txt"));
    EXPECT_EQ(api_.KovaCopyFileToLocalFS(h, none.in(), target.in(), VARIANT_FALSE),
              S_FALSE);
    EXPECT_EQ(api_.KovaCopyFileToLocalFS(h, load.in(), target.in(), VARIANT_FALSE),
              S_FALSE);
    EXPECT_EQ(kova::test::ReadFileBytes(kept), "keep");
    // Nothing was written, so the end of the session has nothing to store: the
    // boxes are those of the connection alone.
    const std::size_t boxes = MessageBoxLines().size();
    EXPECT_GT(boxes, 0u) << "the failure is shown";
    UnInitialize(h);
    EXPECT_EQ(MessageBoxLines().size(), boxes);
  }
  EXPECT_EQ(Stored(Below("CN=a.lms")), "[S]\r\nK=stored\r\n");
  EXPECT_TRUE(TempFiles().empty());
}

// A file the directory does not hold yet loads as a new file; until something
// is written to it, there is nothing to copy.
TEST_F(LdapApiTest, ANewFileLoadsButIsNoSourceToCopyUntilWritten) {
  AddFile(Below("CN=a.lms,CN=Sessions"), "a.lms", {"[S]\r\nK=a\r\n"});
  const std::string kept = LocalOs("kept.txt");
  kova::test::WriteFileBytes(kept, "keep");
  Bstr target(LocalWin("kept.txt")), none("");
  const KOVA_LONG_PTR h = Load("Sessions\\new.lms");
  EXPECT_EQ(api_.KovaCopyFileToLocalFS(h, none.in(), target.in(), VARIANT_FALSE),
            S_FALSE);
  EXPECT_EQ(kova::test::ReadFileBytes(kept), "keep");
  Set(h, "K", "new");
  EXPECT_EQ(api_.KovaCopyFileToLocalFS(h, none.in(), target.in(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(kova::test::ReadFileBytes(kept), "[S]\r\nK=new\r\n");

  Bstr a(KovaPath("Sessions\\a.lms"));
  EXPECT_EQ(api_.KovaCopyFileToLocalFS(h, a.in(), target.in(), VARIANT_FALSE), S_OK);
  EXPECT_EQ(kova::test::ReadFileBytes(kept), "[S]\r\nK=a\r\n");
  EXPECT_TRUE(MessageBoxLines().empty());
}

// A Kova path naming no Kova once chose the active path of every Kova to see
// whether the text lay in it: servers were contacted, and a Kova without stored
// credentials asked for them. Each of these Kovas shows a box when contacted:
// one on a port where no server listens, one whose prompt cannot be shown.
TEST_F(LdapApiTest, AKovaPathNamingNoKovaContactsNoServer) {
  const std::string down = DefineOther("Down", 1, kova::kLDAPAuthAnonymous, "", "");
  const std::string asks =
      DefineOther("Asks", settings_.port, kova::kLDAPAuthSimple, "", "");
  kova::test::DefineKova(HKEY_CURRENT_USER, asks, {{"DefaultKova", DWORD{1}}});

  KOVA_LONG_PTR h = 0;
  const std::string nope_path = "<Nope>\\a.lms";
  Bstr nope(nope_path);
  ASSERT_NO_FATAL_FAILURE(LoadFailing(nope_path, &h));
  EXPECT_EQ(api_.KovaFileExists(h, nope.in()), S_FALSE);
  OutBstr fs;
  EXPECT_EQ(api_.KovaPathConvertKovatoFS(nope.in(), fs.out()), S_OK);
  EXPECT_EQ(fs.text(), "<Nope>/a.lms");
  UnInitialize(h);
  EXPECT_TRUE(MessageBoxLines().empty());

  // A dependent file named so is no Kova's: publishing says that of it, and
  // asks no server either.
  const KOVA_LONG_PTR session = Load("Sessions\\p.lms");
  Bstr lumaset("Lumaset"), count("Count"), one("1"), clients("Clients"), c1("C1");
  ASSERT_EQ(api_.KovaSetProfileString(session, lumaset.in(), count.in(), one.in()), S_OK);
  ASSERT_EQ(api_.KovaSetProfileString(session, clients.in(), c1.in(), nope.in()), S_OK);
  EXPECT_EQ(api_.KovaPublishLumasetDepFiles(session), S_OK);
  const auto boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Nope"), std::string::npos) << boxes[0];
  EXPECT_EQ(boxes[0].find("LDAP"), std::string::npos) << boxes[0];

  // The same Kovas named: each is contacted, and says so.
  for (const std::string& name : {down, asks}) {
    SCOPED_TRACE(name);
    KOVA_LONG_PTR named = 0;
    Bstr path("<" + name + ">\\a.lms");
    EXPECT_EQ(api_.KovaLoadFile(&named, path.in()), S_FALSE);
    handles_.push_back(named);
  }
  EXPECT_GE(MessageBoxLines().size(), 3u);
}

// The server's name and its own reason follow the system's text in every LDAP
// failure message.
TEST_F(LdapApiTest, FailureMessagesNameTheServerAndItsReason) {
  kova::test::DefineKova(HKEY_CURRENT_USER, name_ + "Down",
                         {{"Path1", folder()},
                          {"Type1", DWORD{1}},
                          {"Host1", settings_.host},
                          {"Port1", DWORD{9}},
                          {"Username1", settings_.userName},
                          {"Password1", settings_.password}});
  Bstr down("<" + name_ + "Down>\\Sessions\\a.lms");
  EXPECT_EQ(api_.KovaFileExists(0, down.in()), S_FALSE);
  std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_FALSE(boxes.empty());
  // A refused connection: LDAP result 81 and the system text of what it maps to.
  EXPECT_NE(boxes[0].find("LDAP: The server cannot perform the requested operation."),
            std::string::npos)
      << boxes[0];
  EXPECT_NE(boxes[0].find("Server: " + settings_.host + ":9 (LDAP result 81)"),
            std::string::npos)
      << boxes[0];

  // The server explains why it refuses the entry of a file whose object class it
  // does not know.
  kova::test::DefineKova(HKEY_CURRENT_USER, name_, {{"FileObjectClass1", "noSuchClass"}});
  const KOVA_LONG_PTR h = Load("Sessions\\new.lms");
  Set(h, "K", "v");
  const std::size_t before = MessageBoxLines().size();
  UnInitialize(h);
  boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_NE(boxes.back().find("Server: " + settings_.host + ":" +
                              std::to_string(settings_.port) + " (LDAP result "),
            std::string::npos)
      << boxes.back();
  EXPECT_NE(boxes.back().find("Reason given by the server: "), std::string::npos)
      << boxes.back();
}

// The base entry of a path is the administrator's: the Kova creates folders
// below it, never the base itself, and a store below a missing base says so.
TEST_F(LdapApiTest, AStoreBelowAMissingBaseEntrySaysSo) {
  const std::string base = "CN=Missing," + folder();
  kova::test::DefineKova(HKEY_CURRENT_USER, name_, {{"Path1", base}});
  const KOVA_LONG_PTR h = Load("Sessions\\a.lms");
  Set(h, "K", "v");
  EXPECT_EQ(api_.KovaFlushFile(h), S_FALSE);
  EXPECT_FALSE(EntryExists(base));
  std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  for (const std::string& line :
       {std::string("could not be stored"), std::string("LDAP: "),
        "Server: " + settings_.host + ":" + std::to_string(settings_.port) +
            " (LDAP result 32)",
        "Reason: the base entry " + base + " does not exist and must be created first."}) {
    EXPECT_NE(boxes[0].find(line), std::string::npos) << line << "\n" << boxes[0];
  }

  // Created, it takes the changes that waited in the loaded copy.
  AddFolder(base, "Missing");
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  EXPECT_EQ(Stored("CN=a.lms,CN=Sessions," + base), "[S]\r\nK=v\r\n");
  EXPECT_EQ(MessageBoxLines().size(), 1u);

  // A base whose own parent is missing too, of another naming attribute than
  // folders have: nothing above the base is made either.
  const std::string deeper = "ou=kovas,ou=gone," + folder();
  const std::string other = DefineOther("Deeper", settings_.port, kova::kLDAPAuthSimple,
                                        settings_.userName, settings_.password);
  kova::test::DefineKova(HKEY_CURRENT_USER, other, {{"Path1", deeper}});
  KOVA_LONG_PTR d = 0;
  Bstr path("<" + other + ">\\b.lms");
  ASSERT_EQ(api_.KovaLoadFile(&d, path.in()), S_OK);
  handles_.push_back(d);
  Set(d, "K", "b");
  EXPECT_EQ(api_.KovaFlushFile(d), S_FALSE);
  EXPECT_FALSE(EntryExists("ou=gone," + folder()));
  boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_NE(boxes[1].find("Reason: the base entry " + deeper + " does not exist"),
            std::string::npos)
      << boxes[1];
}

// A changed copy that cannot be stored when the session ends is kept in the
// user's unsaved copies, named after its Kova file, with what happened.
TEST_F(LdapApiTest, AChangedCopyThatCannotBeStoredIsKeptWithItsStory) {
  kova::test::DefineKova(HKEY_CURRENT_USER, name_, {{"FileObjectClass1", "noSuchClass"}});
  const KOVA_LONG_PTR h = Load("Sessions\\a.lms");
  Set(h, "K", "changed");
  UnInitialize(h);
  EXPECT_FALSE(EntryExists(Below("CN=a.lms,CN=Sessions")));
  EXPECT_TRUE(TempFiles().empty()) << "nothing is left anonymous in the temporary folder";

  const std::vector<kova::UnsavedCopy> kept = kova::ListUnsavedCopies();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0].name.find(name_ + "_Sessions_a.lms"), std::string::npos)
      << kept[0].name;
  EXPECT_EQ(kept[0].kovaPath, KovaPath("Sessions\\a.lms"));
  EXPECT_NE(kept[0].time.find(" UTC"), std::string::npos) << kept[0].time;
  EXPECT_EQ(kept[0].reason.rfind("LDAP: ", 0), 0u) << kept[0].reason;
  const std::string copy = kova::ToOsSeparators(kept[0].path);
  EXPECT_EQ(kova::test::ReadFileBytes(copy), "[S]\r\nK=changed\r\n");
  const std::filesystem::path folder = std::filesystem::path(copy).parent_path();
  EXPECT_EQ(folder, std::filesystem::path(std::getenv("XDG_STATE_HOME")) / "kovaintr" /
                        "unsaved");
  EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::mask,
            std::filesystem::perms::owner_all);
  // The message says where the changes are.
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_FALSE(boxes.empty());
  EXPECT_NE(boxes.back().find(copy), std::string::npos) << boxes.back();

  // A flush that fails keeps the changes in the loaded copy instead.
  const KOVA_LONG_PTR again = Load("Sessions\\a.lms");
  Set(again, "K", "second");
  EXPECT_EQ(api_.KovaFlushFile(again), S_FALSE);
  EXPECT_EQ(Get(again, "K"), "second");
  EXPECT_EQ(kova::ListUnsavedCopies().size(), 1u);
  UnInitialize(again);
  EXPECT_EQ(kova::ListUnsavedCopies().size(), 2u);
}

// The writability test removes its probe entry but not the folders it made: a
// writer that is filling them at the same time would see its add fail.
TEST_F(LdapApiTest, TheWritabilityTestKeepsTheFoldersItMade) {
  const KOVA_LONG_PTR h = Load("Sessions\\a.lms");
  Bstr deep(KovaPath("New\\Deeper\\probe.lms"));
  EXPECT_EQ(api_.KovaIsPathWriteAble(h, deep.in()), S_OK);
  EXPECT_TRUE(EntryExists(Below("CN=Deeper,CN=New")));
  EXPECT_FALSE(EntryExists(Below("CN=probe.lms,CN=Deeper,CN=New")));
}

}  // namespace
