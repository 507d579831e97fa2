// The example client against the component of this build, registered with
// kovactl in the test's own registry folder, on a Kova defined with kovareg.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace {

using kova::test::ReadFileBytes;
using kova::test::RunProgram;
using kova::test::WriteFileBytes;

// Each test gets a Kova named Work through kovareg, rooted at the test's own work folder, with one
// CRLF profile in its Sessions folder; registering the component is left to each test, so that one
// test can run without it.
class ProfileClientTest : public kova::test::IsolatedTest {
 protected:
  void SetUp() override {
    // The key's last part, Work, is what the <Work> prefix of the client's paths names; Path1
    // points it at the work folder.
    ASSERT_EQ(RunKovareg({"add", kKovaKey, "/v", "Path1", "/d", root().OsPath("work")}),
              0);
    ASSERT_EQ(RunKovareg({"add", kKovaKey, "/v", "Type1", "/t", "REG_DWORD", "/d", "0"}),
              0);
    std::filesystem::create_directories(root().OsPath("work/Sessions"));
    WriteFileBytes(root().OsPath("work/Sessions/a.ini"), kProfile);
  }

  void Register() {
    const auto run =
        RunProgram("kovactl", {"register", kova::test::LibDir() + "/libKovaIntr.so"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  }

  // Records a failed run as a test failure and also returns the exit code, so that SetUp's ASSERT
  // stops the set-up there.
  static int RunKovareg(const std::vector<std::string>& args) {
    const auto run = RunProgram("kovareg", args);
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    return run.exit_code;
  }

  static constexpr char kKovaKey[] = R"(HKLM\Software\Corvanta\Vintrel\Kovas\Work)";
  // The file is compared byte for byte after a write, so the CRLF line ends and the untouched Size
  // line must come back unchanged.
  static constexpr char kProfile[] = "[Display]\r\nColor=blue\r\nSize=12\r\n";
};

TEST_F(ProfileClientTest, ReadsThenWritesAndFlushesAValue) {
  Register();
  const std::string file = root().OsPath("work/Sessions/a.ini");

  // The key is given in lower case yet "blue" is read, so the look-up ignores the case of key
  // names.
  auto run =
      RunProgram("profile_client", {R"(<Work>\Sessions\a.ini)", "Display", "color"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("created KovaIntr.KovaIntrApi, class "
                         "{97CA7B07-A9F0-41FE-81E4-7A6A03DCB9BA}\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("KovaGetProfileString [Display] color: S_OK \"blue\"\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("KovaUnInitialize: S_OK\n"), std::string::npos) << run.out;
  // A session that only reads and uninitializes must not rewrite the file.
  EXPECT_EQ(ReadFileBytes(file), kProfile) << "a read changed the file";

  // With a fourth argument the client reads, sets, reads again, flushes and uninitializes, and the
  // output shows that order.
  run = RunProgram("profile_client",
                   {R"(<Work>\Sessions\a.ini)", "Display", "Color", "green"});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("KovaGetProfileString [Display] Color: S_OK \"blue\"\n"
                         "KovaSetProfileString [Display] Color = \"green\": S_OK\n"
                         "KovaGetProfileString [Display] Color: S_OK \"green\"\n"
                         "KovaFlushFile: S_OK\n"
                         "KovaUnInitialize: S_OK\n"),
            std::string::npos)
      << run.out;
  // Only the value changed; the key keeps its case, and the lines keep their order and CRLF ends.
  EXPECT_EQ(ReadFileBytes(file), "[Display]\r\nColor=green\r\nSize=12\r\n");
}

// A file in a folder the Kova does not have: the write is refused. A Kova no
// one defined: the load is. Either way the session still ends.
TEST_F(ProfileClientTest, NoticesAWriteThatDidNotTakeAndStillEndsTheSession) {
  Register();
  auto run =
      RunProgram("profile_client", {R"(<Work>\Missing\a.ini)", "Display", "Color", "x"});
  // A call answering S_FALSE makes the client exit with 1, yet it still ends the session.
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("KovaSetProfileString [Display] Color = \"x\": S_FALSE\n"
                         "KovaUnInitialize: S_OK\n"),
            std::string::npos)
      << run.out;
  // After a refused write the client does not flush.
  EXPECT_EQ(run.out.find("KovaFlushFile"), std::string::npos) << run.out;

  run = RunProgram("profile_client", {R"(<Elsewhere>\a.ini)", "Display", "Color", "x"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("KovaLoadFile <Elsewhere>\\a.ini: S_FALSE\n"
                         "KovaUnInitialize: S_OK\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFileBytes(root().OsPath("work/Sessions/a.ini")), kProfile);
  // A refused write creates no folder.
  EXPECT_FALSE(kova::test::PathExists(root().OsPath("work/Missing")));
}

TEST_F(ProfileClientTest, SaysWhenTheComponentIsNotRegistered) {
  // Without Register the ProgID does not resolve, and the client prints the failing code with a
  // hint.
  auto run =
      RunProgram("profile_client", {R"(<Work>\Sessions\a.ini)", "Display", "Color"});
  EXPECT_EQ(run.exit_code, 1) << run.out << run.err;
  EXPECT_NE(run.out.find("CLSIDFromProgID KovaIntr.KovaIntrApi: 0x"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("(is the component registered?)"), std::string::npos) << run.out;

  // Too few arguments are a usage error with exit code 2, before any COM call.
  run = RunProgram("profile_client", {"only-a-path"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("usage: profile_client"), std::string::npos) << run.err;
}

}  // namespace
