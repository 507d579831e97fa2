// kovactl's operation reference against the component's type library, its
// readable errors and exit codes, and its everyday commands on a folder Kova,
// all through the tool.
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>

#include "model/test_support.h"
#include "oleauto.h"
#include "tests/test_util.h"
#include "tools/kovactl/kovactl_test_support.h"
#include "tools/kovactl/operations.h"

namespace {

using kova::kovactl::Operations;
using kova::kovactl::Parameter;
using kova::test::RunProgram;

// Keeps the low byte of each UTF-16 unit, which is enough for the ASCII names in the type library;
// a null BSTR gives an empty string.
std::string Narrow(BSTR text) {
  std::string narrow;
  for (UINT i = 0; i < SysStringLen(text); ++i) narrow += char(text[i]);
  return narrow;
}

// The PARAMFLAG bits the type library should carry for each direction.
USHORT FlagsOf(Parameter::Direction direction) {
  switch (direction) {
    case Parameter::Direction::kIn:
      return PARAMFLAG_FIN;
    case Parameter::Direction::kOut:
      return PARAMFLAG_FOUT;
    case Parameter::Direction::kInOut:
      return PARAMFLAG_FIN | PARAMFLAG_FOUT;
    case Parameter::Direction::kRetval:
      return PARAMFLAG_FOUT | PARAMFLAG_FRETVAL;
    case Parameter::Direction::kNone:
      return 0;
  }
  // Equals no real flag combination, so a direction outside the enum fails the comparison.
  return 0xFFFF;
}

// Finds IKovaIntrApi by name and requires as many functions as Operations() lists. The index i is
// used both for Operations()[i] and GetFuncDesc(i), so the reference table must keep the type
// library's function order.
TEST(KovactlReferenceTest, EveryOperationAsTheTypeLibraryDeclaresIt) {
  const std::string path = kova::test::LibDir() + "/libKovaIntr.so";
  const std::u16string wide(path.begin(), path.end());
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(wide.c_str(), &lib), S_OK);
  ITypeInfo* info = nullptr;
  // Stops scanning as soon as the interface is found.
  for (UINT i = 0; i < lib->GetTypeInfoCount() && info == nullptr; ++i) {
    BSTR name = nullptr;
    ASSERT_EQ(lib->GetDocumentation(INT(i), &name, nullptr, nullptr, nullptr), S_OK);
    if (Narrow(name) == "IKovaIntrApi") {
      ASSERT_EQ(lib->GetTypeInfo(i, &info), S_OK);
    }
    SysFreeString(name);
  }
  lib->Release();
  ASSERT_NE(info, nullptr);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
  ASSERT_EQ(std::size_t(attr->cFuncs), Operations().size());
  info->ReleaseTypeAttr(attr);

  for (UINT i = 0; i < Operations().size(); ++i) {
    const kova::kovactl::Operation& op = Operations()[i];
    SCOPED_TRACE(op.name);
    FUNCDESC* desc = nullptr;
    ASSERT_EQ(info->GetFuncDesc(i, &desc), S_OK);
    EXPECT_EQ(desc->memid, op.dispatch_id);
    ASSERT_EQ(std::size_t(desc->cParams), op.parameters.size());
    BSTR names[16] = {};
    UINT count = 0;
    // GetNames returns the function's name first, then its parameters, so count is parameters plus
    // one; 16 slots bound the check.
    ASSERT_EQ(info->GetNames(desc->memid, names, 16, &count), S_OK);
    ASSERT_EQ(count, op.parameters.size() + 1);
    EXPECT_EQ(Narrow(names[0]), op.name);
    for (std::size_t p = 0; p < op.parameters.size(); ++p) {
      EXPECT_EQ(Narrow(names[p + 1]), op.parameters[p].name);
      EXPECT_EQ(desc->lprgelemdescParam[p].paramdesc.wParamFlags,
                FlagsOf(op.parameters[p].direction))
          << op.parameters[p].name;
    }
    for (UINT n = 0; n < count; ++n) SysFreeString(names[n]);
    info->ReleaseFuncDesc(desc);

    // The tool shows it, looked up in any letter case.
    std::string lower = op.name;
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    const auto help = RunProgram("kovactl", {"help", lower});
    EXPECT_EQ(help.exit_code, 0) << help.err;
    EXPECT_NE(help.out.find(kova::kovactl::CallShape(op)), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("S_FALSE (1)"), std::string::npos);
  }
  info->Release();
}

// Three checks. The help list shows each operation as "  Name ". A near miss gets a suggestion and
// exit status 2. The man page's operations section must equal "help --roff" output byte for byte.
TEST(KovactlReferenceTest, ListNearestNameAndManualPage) {
  auto run = RunProgram("kovactl", {"help"});
  EXPECT_EQ(run.exit_code, 0);
  for (const auto& op : Operations()) {
    EXPECT_NE(run.out.find("  " + std::string(op.name) + " "), std::string::npos)
        << op.name;
  }
  run = RunProgram("kovactl", {"help", "KovaLodFile"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err,
            "kovactl: no operation named KovaLodFile; did you mean KovaLoadFile?\n");
  run = RunProgram("kovactl", {"help", "Frobnicate"});
  EXPECT_EQ(run.err, "kovactl: no operation named Frobnicate\n");

  // kovactl(1) carries the reference as "kovactl help --roff" prints it.
  std::ifstream page(std::string(KOVA_SOURCE_DIR) + "/man/kovactl.1");
  std::stringstream text;
  text << page.rdbuf();
  const std::string man = text.str();
  const std::string begin = ".\\\" BEGIN OPERATIONS\n", end = ".\\\" END OPERATIONS\n";
  const std::size_t from = man.find(begin), to = man.find(end);
  ASSERT_NE(from, std::string::npos);
  ASSERT_NE(to, std::string::npos);
  run = RunProgram("kovactl", {"help", "--roff"});
  // The text strictly between the BEGIN and END marker lines is compared.
  EXPECT_TRUE(man.substr(from + begin.size(), to - from - begin.size()) == run.out)
      << "regenerate the OPERATIONS section of man/kovactl.1 with kovactl help --roff";
}

// Both tools print the same "(KovaIntr)" version line.
TEST(KovactlReferenceTest, Versions) {
  for (const char* tool : {"kovactl", "kovareg"}) {
    const auto run = RunProgram(tool, {"--version"});
    EXPECT_EQ(run.exit_code, 0) << tool;
    EXPECT_EQ(run.out, std::string(tool) + " (KovaIntr) " KOVA_VERSION "\n");
  }
}

// Against the test server of the COM area (operations Add, Echo, Format,
// Adjust, Result).
using KovactlErrorTest = kova::test::KovactlCalcTest;

// A failed line still writes its hr on standard output. Standard error names the HRESULT, and then
// the nearest operation name.
TEST_F(KovactlErrorTest, FailuresAreNamedOnStandardError) {
  auto run = Kovactl({"Add 1 2", "Addd 1 2"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "Add: hr=0x00000000 retval=3\nAddd: hr=0x80020006\n");
  EXPECT_EQ(run.err,
            "kovactl: line 2: Addd: 0x80020006 DISP_E_UNKNOWNNAME: unknown name\n"
            "kovactl: no operation named Addd; did you mean Add?\n");

  run = Kovactl({"Add 1 2 3"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "kovactl: line 1: Add: 0x8002000E DISP_E_BADPARAMCOUNT: wrong number of "
            "arguments\n");
  // The operation raises an exception carrying the given code; the message shows both the dispatch
  // error and the inner code.
  run = Kovactl({"Result 0x80070005"});
  EXPECT_EQ(
      run.err,
      "kovactl: line 1: Result: 0x80020009 DISP_E_EXCEPTION: the operation raised an "
      "exception (0x80070005 E_ACCESSDENIED: access denied)\n");
  // An unknown ProgID fails at creation with CO_E_CLASSSTRING.
  run = RunProgram("kovactl", {"--progid", "No.Such.Class", "Add 1 2"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("0x800401F3 CO_E_CLASSSTRING"), std::string::npos) << run.err;
}

TEST_F(KovactlErrorTest, FailOnFalseOptionsEndAndStandardInput) {
  // S_FALSE is an answer, not a failure, unless -e says so.
  EXPECT_EQ(Kovactl({"Result 1", "Add 1 1"}).exit_code, 0);
  for (const char* option : {"-e", "--fail-on-false"}) {
    // Under -e, the run stops at the first S_FALSE with status 3: "Add 1 1" never runs, so only
    // two results are printed.
    const auto run = Kovactl({option, "Result 0", "Result 1", "Add 1 1"});
    EXPECT_EQ(run.exit_code, 3) << option;
    EXPECT_EQ(run.out, "Result: hr=0x00000000\nResult: hr=0x00000001\n");
    EXPECT_EQ(run.err, "kovactl: line 2: Result returned S_FALSE\n");
  }
  // "-f -" reads the lines from standard input.
  auto run = Kovactl({"-e", "-f", "-"}, "Add 2 2\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Add: hr=0x00000000 retval=4\n");
  // After --, "-e" is a line (and not a valid one).
  run = Kovactl({"--", "-e"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Kovactl({"--bogus"}).exit_code, 2);
}

// The everyday commands on the folder Kova Work ("Work Files"), with the
// component registered in the test's own registry.
class KovactlCommandTest : public kova::test::IsolatedTest {
 protected:
  // Two .lms files and one .pn file, so that ls lists under both labels. The Kova Work has one
  // folder path, and the component is registered in the test's own registry.
  void SetUp() override {
    folder_ = root().OsPath("kovas/work");
    kova::test::WriteFileBytes(folder_ + "/Sessions/a.lms", "[Session]\r\nHost=old\r\n");
    kova::test::WriteFileBytes(folder_ + "/Sessions/b.lms", "[Session]\r\n");
    kova::test::WriteFileBytes(folder_ + "/Sessions/c.pn", "[Profile]\r\n");
    kova::test::DefineKova(
        HKEY_CURRENT_USER, "Work",
        {{"Path1", folder_}, {"DisplayName.eng", std::string("Work Files")}});
    const auto run = RunProgram("kovactl", {"register"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
  }
  std::string folder_;
};

// Runs in order, since later steps depend on earlier ones. "set" appends Port=23 with CRLF line
// ends, and cat and convert then see the changed file. "cp -n" onto the existing copy fails and
// leaves its contents.
TEST_F(KovactlCommandTest, ReadWriteAndListThroughTheInterface) {
  auto run = RunProgram("kovactl", {"kovas"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "<Work>  \"Work Files\"  default\n  Path1  folder  " + folder_ +
                         "  active  reachable\n");

  run = RunProgram("kovactl", {"ls", "<Work>/Sessions"});
  EXPECT_EQ(run.out, "lumaset  a.lms\nlumaset  b.lms\npendrel  c.pn\n");
  run = RunProgram("kovactl", {"get", "<Work>\\Sessions\\a.lms", "Session", "Host"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "old\n");
  run = RunProgram("kovactl", {"get", "<Work>/Sessions/a.lms", "Session", "Port"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "");

  run = RunProgram("kovactl", {"set", "<Work>/Sessions/a.lms", "Session", "Port", "23"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(kova::test::ReadFileBytes(folder_ + "/Sessions/a.lms"),
            "[Session]\r\nHost=old\r\nPort=23\r\n");
  run = RunProgram("kovactl", {"cat", "<Work>/Sessions/a.lms"});
  EXPECT_EQ(run.out, "[Session]\r\nHost=old\r\nPort=23\r\n");
  run = RunProgram("kovactl", {"cat", "<Work>/Sessions/none.lms"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "kovactl: cannot read <Work>\\Sessions\\none.lms\n");

  run = RunProgram("kovactl", {"convert", "<Work>/Sessions/a.lms"});
  EXPECT_EQ(run.out, folder_ + "/Sessions/a.lms\n");
  const std::string copy = root().OsPath("copy.lms");
  EXPECT_EQ(RunProgram("kovactl", {"cp", "<Work>/Sessions/b.lms", copy}).exit_code, 0);
  EXPECT_EQ(kova::test::ReadFileBytes(copy), "[Session]\r\n");
  run = RunProgram("kovactl", {"cp", "-n", "<Work>/Sessions/a.lms", copy});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(kova::test::ReadFileBytes(copy), "[Session]\r\n");
}

// Also in order: after mv, b.lms no longer exists. The second rm fails with a message, and a get
// with one argument too few gets the usage line and status 2.
TEST_F(KovactlCommandTest, MoveRemoveExistsAndUsage) {
  EXPECT_EQ(RunProgram("kovactl", {"exists", "<Work>/Sessions/b.lms"}).exit_code, 0);
  EXPECT_EQ(
      RunProgram("kovactl", {"mv", "<Work>/Sessions/b.lms", "<Work>/b2.lms"}).exit_code,
      0);
  EXPECT_TRUE(kova::test::PathExists(folder_ + "/b2.lms"));
  EXPECT_EQ(RunProgram("kovactl", {"exists", "<Work>/Sessions/b.lms"}).exit_code, 1);
  EXPECT_EQ(RunProgram("kovactl", {"rm", "<Work>\\b2.lms"}).exit_code, 0);
  EXPECT_FALSE(kova::test::PathExists(folder_ + "/b2.lms"));
  auto run = RunProgram("kovactl", {"rm", "<Work>\\b2.lms"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, "kovactl: cannot delete <Work>\\b2.lms\n");
  run = RunProgram("kovactl", {"get", "<Work>/Sessions/a.lms", "Session"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.err, "usage: kovactl get KOVA-PATH SECTION KEY\n");
}

TEST_F(KovactlCommandTest, APlainUserIsToldWhyRegistrationFails) {
  // The registry folder belongs to the superuser; "nobody" may read it only.
  ASSERT_EQ(chmod(root().OsPath("").c_str(), 0755), 0);
  ASSERT_EQ(chmod(registry_dir().c_str(), 0755), 0);
  // The return values 10, 11 and 12 identify the check that failed inside the child process.
  const int status = kova::test::RunAsUser(65534, 65534, {}, [] {
    const auto run = RunProgram("kovactl", {"register"});
    if (run.exit_code != 1) return 10;
    if (run.err.find("0x80070005 E_ACCESSDENIED: access denied") == std::string::npos) {
      return 11;
    }
    if (run.err.find(
            "may not change.\nkovactl: register as an administrator (sudo kovactl "
            "register --machine ") == std::string::npos) {
      return 12;
    }
    return 0;
  });
  // -1 means the user could not be switched.
  if (status == -1) GTEST_SKIP() << "needs the superuser";
  EXPECT_EQ(status, 0);
}

}  // namespace
