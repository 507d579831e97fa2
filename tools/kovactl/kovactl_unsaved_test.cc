// kovactl's commands on the unsaved copies, run as the tool, on copies that an
// LDAP Kova of the private slapd could not store: its file entries name an
// object class the server does not know until the test corrects the Kova.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "files/unsaved_copies.h"
#include "model/ldap_kova_test_support.h"
#include "model/test_support.h"
#include "tests/test_util.h"

namespace {

using kova::test::Bstr;

// Each test gets an LDAP Kova under a process-unique name whose file object class the server
// rejects, so a session that changes a file leaves an unsaved copy. KOVA_USERDIR is set to
// /srv/user for the fixture's lifetime.
class KovactlUnsavedTest : public kova::test::LdapKovaStoreTest {
 protected:
  KovactlUnsavedTest() : user_dir_("KOVA_USERDIR", std::string("/srv/user")) {}

  void SetUp() override {
    LdapKovaStoreTest::SetUp();
    // If the base SetUp failed fatally, the Kova is not defined and the test body stops at its own
    // assertions.
    if (HasFatalFailure()) return;
    name_ = ProcessUniqueName("U");
    DefineKova("noSuchClass");
  }

  // Redefining the Kova with a class the server accepts is what lets a later store succeed.
  void DefineKova(const std::string& fileClass) {
    DefineLdapKova(name_, {{"FileObjectClass1", fileClass}});
  }
  std::string KovaPath(const std::string& file) const {
    // For a Kova named N and the file a.lms, this gives "<N>\a.lms".
    return "<" + name_ + ">\\" + file;
  }
  // A session that changes `file` and ends: its write-back is refused.
  void ChangeAndClose(const std::string& file, const std::string& value) {
    // All three calls succeed. The refusal happens in the write-back after KovaUnInitialize, and
    // that is what leaves the unsaved copy.
    kova::test::TestApi api;
    KOVA_LONG_PTR h = 0;
    Bstr path(KovaPath(file)), section("S"), key("K"), text(value);
    ASSERT_EQ(api.KovaLoadFile(&h, path.in()), S_OK);
    ASSERT_EQ(api.KovaSetProfileString(h, section.in(), key.in(), text.in()), S_OK);
    ASSERT_EQ(api.KovaUnInitialize(h), S_OK);
  }
  kova::test::RunResult Unsaved(std::vector<std::string> args) {
    args.insert(args.begin(), "unsaved");
    return kova::test::RunProgram("kovactl", args);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const kova::UnsavedCopy& copy : kova::ListUnsavedCopies())
      names.push_back(copy.name);
    return names;
  }

  kova::test::ScopedEnv user_dir_;
  std::string name_;
};

TEST_F(KovactlUnsavedTest, CopiesAreListedStoredAgainAndDiscarded) {
  EXPECT_EQ(Unsaved({}).out, "No unsaved copies.\n");
  ChangeAndClose("a.lms", "first");
  ChangeAndClose("b.lms", "second");
  const std::vector<kova::UnsavedCopy> kept = kova::ListUnsavedCopies();
  ASSERT_EQ(kept.size(), 2u);
  // The list order is not relied on; the copy for a.lms is picked out by its Kova path.
  const kova::UnsavedCopy& a = kept[0].kovaPath == KovaPath("a.lms") ? kept[0] : kept[1];
  // b is whichever element a is not, decided by comparing addresses.
  const kova::UnsavedCopy& b = &a == &kept[0] ? kept[1] : kept[0];

  auto run = Unsaved({"list"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find(a.name + "\n  file:   " + KovaPath("a.lms") + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  reason: LDAP: "), std::string::npos) << run.out;

  // While the cause remains the copy is refused again and stays.
  run = Unsaved({"store", a.name});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("Reason given by the server: "), std::string::npos) << run.err;
  EXPECT_EQ(Names().size(), 2u);

  // With an accepted class, the same store now succeeds: the stored text has CRLF line ends, and
  // the copy is removed from the list.
  DefineKova("corvantaFileBinary");
  run = Unsaved({"store", a.name});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "stored " + a.name + " as " + KovaPath("a.lms") + "\n");
  EXPECT_EQ(StoredContents(Below("CN=a.lms")),
            std::vector<std::string>{"[S]\r\nK=first\r\n"});
  EXPECT_EQ(Names(), std::vector<std::string>{b.name});

  run = Unsaved({"discard", b.name});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "discarded " + b.name + "\n");
  EXPECT_TRUE(Names().empty());
  // Discarding deletes the copy without storing it, so no directory entry for b.lms appears.
  EXPECT_FALSE(EntryExists(Below("CN=b.lms")));
}

TEST_F(KovactlUnsavedTest, NamesThatAreNoCopyAreRefused) {
  ChangeAndClose("a.lms", "kept");
  const std::string copy = kova::ListUnsavedCopies().at(0).name;
  for (const std::string& name :
       {std::string("none.lms"), "../unsaved/" + copy, copy + kova::kUnsavedInfoSuffix}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Unsaved({"store", name}).exit_code, 1);
    EXPECT_EQ(Unsaved({"discard", name}).exit_code, 1);
  }
  // A missing NAME and an unknown subcommand are usage errors (2), not failures (1).
  EXPECT_EQ(Unsaved({"discard"}).exit_code, 2);
  EXPECT_EQ(Unsaved({"keep", copy}).exit_code, 2);
  // None of the refused calls touched the real copy.
  EXPECT_EQ(Names(), std::vector<std::string>{copy});
}

}  // namespace
