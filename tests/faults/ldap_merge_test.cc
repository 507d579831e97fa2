// Two sessions that loaded one LDAP-stored file, both changing it: each write-back
// keeps what the other stored since its fetch, on a server with the assertion
// control and on one without it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "api/api_test_support.h"
#include "tests/faults/fault_support.h"
#include "tests/faults/ldap_kova_test.h"
#include "tests/test_util.h"

namespace {

using kova::test::Bstr;
using kova::test::SlapdServer;

constexpr int kModifyRequest = 0x66;

class LdapMergeTest : public kova::test::LdapKovaTest {
 protected:
  void SetUp() override {
    LdapKovaTest::SetUp();
    if (HasFatalFailure()) return;
    dn_ = Below("CN=a.lms");
    AddFile(dn_, "a.lms", {"[S]\r\nK=start\r\n"});
  }

  void SetIn(KOVA_LONG_PTR h, const std::string& section, const std::string& key,
             const std::string& value) {
    Bstr s(section), k(key), v(value);
    EXPECT_EQ(api_.KovaSetProfileString(h, s.in(), k.in(), v.in()), S_OK);
  }
  using Keys = std::vector<std::pair<std::string, std::string>>;
  struct Sessions {
    KOVA_LONG_PTR first;
    KOVA_LONG_PTR second;
  };
  // Two sessions load a.lms and each sets its own keys of [S]; then both flush,
  // the first one first.
  Sessions FlushTwoSessions(const Keys& first, const Keys& second) {
    const Sessions sessions{Load("a.lms"), Load("a.lms")};
    for (const auto& [key, value] : first) Set(sessions.first, key, value);
    for (const auto& [key, value] : second) Set(sessions.second, key, value);
    EXPECT_EQ(api_.KovaFlushFile(sessions.first), S_OK);
    EXPECT_EQ(api_.KovaFlushFile(sessions.second), S_OK);
    return sessions;
  }
  // Stores `contents` as a writer outside the system would.
  void StoreDirectly(const std::string& contents) {
    std::string error;
    ASSERT_TRUE(
        server().Add("dn: " + dn_ +
                         "\nchangetype: modify\nreplace: "
                         "corvantaFileContentsBinary\ncorvantaFileContentsBinary:: " +
                         kova::test::Base64(contents) + "\n",
                     &error))
        << error;
  }

  std::string dn_;
};

TEST_F(LdapMergeTest, TwoSessionsChangingDifferentKeysBothKeepTheirChanges) {
  DefineKova();
  const Sessions sessions = FlushTwoSessions({{"a", "1"}}, {{"b", "2"}});
  EXPECT_EQ(Stored(dn_), "[S]\r\nK=start\r\na=1\r\nb=2\r\n");
  EXPECT_EQ(Get(sessions.second, "a"), "1") << "the flush fetched the merged file";
  UnInitialize(sessions.first);
  UnInitialize(sessions.second);
  EXPECT_TRUE(TempFiles().empty());
  EXPECT_TRUE(MessageBoxLines().empty());
}

// A flush that kept its copy (the server returned the new stamp with the
// store) merges later from what it stored, not from what it first fetched: a
// key it did not touch since then takes the other writer's value.
TEST_F(LdapMergeTest, AFlushedCopyMergesFromWhatItStored) {
  DefineKova();
  const KOVA_LONG_PTR h = Load("a.lms");
  Set(h, "K", "mine");
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  StoreDirectly("[S]\r\nK=theirs\r\n");
  Set(h, "M", "1");
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  EXPECT_EQ(Stored(dn_), "[S]\r\nK=theirs\r\nM=1\r\n");
  EXPECT_EQ(Get(h, "K"), "theirs");
  UnInitialize(h);
  EXPECT_TRUE(MessageBoxLines().empty());
}

TEST_F(LdapMergeTest, TheSameKeyTakesTheLaterWriteAndOtherKeysSurvive) {
  DefineKova();
  FlushTwoSessions({{"K", "first"}, {"x", "1"}}, {{"K", "second"}, {"y", "2"}});
  EXPECT_EQ(Stored(dn_), "[S]\r\nK=second\r\nx=1\r\ny=2\r\n");
}

// The session-end write-back and the release by a new load merge as a flush does.
TEST_F(LdapMergeTest, RemovalsAndNewSectionsMergeAtSessionEndAndOnANewLoad) {
  StoreDirectly("[S]\r\nK=start\r\nL=1\r\n");
  DefineKova();
  const KOVA_LONG_PTR first = Load("a.lms");
  const KOVA_LONG_PTR second = Load("a.lms");
  Set(first, "K", "");  // removes K
  SetIn(first, "New", "m", "1");
  Set(second, "L", "2");
  SetIn(second, "New", "t", "2");
  Bstr other(KovaPath("other.lms"));
  KOVA_LONG_PTR reload = first;
  EXPECT_EQ(api_.KovaLoadFile(&reload, other.in()), S_OK);
  EXPECT_EQ(Stored(dn_), "[S]\r\nL=1\r\n[New]\r\nm=1\r\n");
  UnInitialize(second);
  EXPECT_EQ(Stored(dn_), "[S]\r\nL=2\r\n[New]\r\nm=1\r\nt=2\r\n");
  EXPECT_TRUE(MessageBoxLines().empty());
}

// A third writer stores while the second session's merge is on its way to the
// server: the assertion fails once more and the next round stores all three.
TEST_F(LdapMergeTest, AThirdWriterDuringTheMergeIsMergedInTheNextRound) {
  auto tripwire = std::make_unique<kova::test::LdapTripwire>(
      server().port(), kModifyRequest, 2, true,
      [this] { StoreDirectly("[S]\r\nK=start\r\na=1\r\nc=3\r\n"); });
  ASSERT_NE(tripwire->port(), 0);
  DefineKova(DWORD(tripwire->port()));
  const KOVA_LONG_PTR h = Load("a.lms");
  StoreDirectly("[S]\r\nK=start\r\na=1\r\n");
  Set(h, "b", "2");
  EXPECT_EQ(api_.KovaFlushFile(h), S_OK);
  EXPECT_TRUE(tripwire->triggered());
  EXPECT_EQ(Stored(dn_), "[S]\r\nK=start\r\na=1\r\nc=3\r\nb=2\r\n");
  EXPECT_EQ(Get(h, "c"), "3");
  EXPECT_TRUE(MessageBoxLines().empty());
}

// Another writer that stores before every modify of the session: the write-back
// gives up after its rounds, the flush fails, and the merged copy stays loaded.
TEST_F(LdapMergeTest, AWriterThatAlwaysStoresFirstMakesTheWriteBackGiveUp) {
  int stores = 0;
  auto tripwire = std::make_unique<kova::test::LdapTripwire>(
      server().port(), kModifyRequest, 0, true, [this, &stores] {
        StoreDirectly("[S]\r\nK=start\r\nz=" + std::to_string(++stores) + "\r\n");
      });
  ASSERT_NE(tripwire->port(), 0);
  DefineKova(DWORD(tripwire->port()));
  const KOVA_LONG_PTR h = Load("a.lms");
  Set(h, "b", "2");
  EXPECT_EQ(api_.KovaFlushFile(h), S_FALSE);
  EXPECT_EQ(Stored(dn_), "[S]\r\nK=start\r\nz=" + std::to_string(stores) + "\r\n");
  EXPECT_EQ(Get(h, "b"), "2");
  EXPECT_EQ(Get(h, "z"), std::to_string(stores)) << "merged with the last one stored";
  const auto boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("Other writers stored the file each time"), std::string::npos)
      << boxes[0];
  tripwire.reset();
  client_.reset();
}

// A database that does not offer the assertion control (slapd's ldif back end
// answers "critical extension unavailable"): compare, then modify.
TEST_F(LdapMergeTest, AServerWithoutTheAssertionControlComparesBeforeTheModify) {
  kova::test::TempDir ldif;
  SlapdServer plain;
  plain.SetExtraConfig("", std::string("database ldif\nsuffix \"dc=plain,dc=test\"\n") +
                               "directory " + ldif.os_path() +
                               "\naccess to *\n\tby dn.exact=\"" +
                               SlapdServer::root_dn() + "\" write\n\tby dn.exact=\"" +
                               SlapdServer::user_dn() + "\" write\n\tby * read\n");
  std::string error;
  ASSERT_TRUE(plain.Start(&error)) << error;
  const std::string dn = "CN=a.lms,CN=f,dc=plain,dc=test";
  ASSERT_TRUE(
      plain.Add("dn: dc=plain,dc=test\nobjectClass: dcObject\nobjectClass: "
                "organization\no: plain\ndc: plain\n\n" +
                    FolderLdif("CN=f,dc=plain,dc=test", "f") + "\n" +
                    FileLdif(dn, "a.lms", {"[S]\r\nK=start\r\n"}),
                &error))
      << error;
  kova::test::DefineKova(HKEY_CURRENT_USER, name_,
                         {{"Path1", std::string("CN=f,dc=plain,dc=test")},
                          {"Type1", DWORD{1}},
                          {"Host1", settings_.host},
                          {"Port1", DWORD(plain.port())},
                          {"Username1", settings_.userName},
                          {"Password1", settings_.password}});
  const Sessions sessions = FlushTwoSessions({{"a", "1"}}, {{"b", "2"}});
  UnInitialize(sessions.first);
  UnInitialize(sessions.second);
  kova::test::RunResult stored =
      plain.RunTool("ldapsearch", {"-LLL", "-o", "ldif-wrap=no", "-b", dn, "-s", "base",
                                   "corvantaFileContentsBinary"});
  EXPECT_NE(stored.out.find(kova::test::Base64("[S]\r\nK=start\r\na=1\r\nb=2\r\n")),
            std::string::npos)
      << stored.out;
  EXPECT_TRUE(MessageBoxLines().empty());
}

}  // namespace
