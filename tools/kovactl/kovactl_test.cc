/*
 * Tests kovactl at two levels: ParseLine is called directly for the line syntax, and the built
 * program runs as a child process against the test server that the KovactlCalcTest fixture
 * registers under Test.Calc. The run tests compare exact standard output and exit status. They
 * cover text and JSON output, how failures stop a run, scripts read from a file, and an
 * interactive session typed into a tmux pane. The interactive test depends on the order of the
 * lines it types, because history recall counts back from the newest entry.
 */
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/test_util.h"
#include "tests/tmux_pane.h"
#include "tools/kovactl/kovactl_test_support.h"
#include "tools/kovactl/runner.h"
#include "tools/kovactl/script.h"
#include "winreg.h"

namespace {

using kova::kovactl::Argument;
using kova::kovactl::Call;
using kova::kovactl::ParseLine;
using kova::test::TmuxPane;

TEST(KovactlScriptTest, ParsesCalls) {
  Call call;
  bool is_call = false;
  std::string error;
  // The line holds every argument kind at once. The trailing "# x" is a comment and is dropped,
  // and "$h" before "=" names the variable the result goes to.
  ASSERT_TRUE(ParseLine(
      R"(  $h = KovaLoadFile $h "<Work>\a \"b\" \\c" -12 0x80004005 true out # x)", &call,
      &is_call, &error))
      << error;
  ASSERT_TRUE(is_call);
  EXPECT_EQ(call.assign_to, "h");
  EXPECT_EQ(call.operation, "KovaLoadFile");
  ASSERT_EQ(call.arguments.size(), 6u);
  EXPECT_EQ(call.arguments[0].kind, Argument::Kind::kVariable);
  EXPECT_EQ(call.arguments[0].text, "h");
  EXPECT_EQ(call.arguments[1].kind, Argument::Kind::kText);
  EXPECT_EQ(call.arguments[1].text, R"(<Work>\a "b" \c)");
  EXPECT_EQ(call.arguments[2].number, -12);
  // 0x80004005 is above INT32_MAX, so it is expected as the wrapped 32-bit value rather than
  // rejected as out of range.
  EXPECT_EQ(call.arguments[3].number, std::int32_t(0x80004005u));
  EXPECT_EQ(call.arguments[4].kind, Argument::Kind::kBool);
  EXPECT_TRUE(call.arguments[4].flag);
  EXPECT_EQ(call.arguments[5].kind, Argument::Kind::kOut);

  // A Kova root before a blank or the line's end keeps its backslash.
  ASSERT_TRUE(ParseLine(R"(KovaFindInit $f "<Work>\" ".*" 1)", &call, &is_call, &error));
  ASSERT_EQ(call.arguments.size(), 4u);
  EXPECT_EQ(call.arguments[1].text, "<Work>\\");
  EXPECT_EQ(call.arguments[2].text, ".*");
  // The same root rule applies at the end of the line: the quote after "<Work>\" closes the string
  // instead of being escaped.
  ASSERT_TRUE(ParseLine(R"(KovaX "<Work>\")", &call, &is_call, &error));
  EXPECT_EQ(call.arguments[0].text, "<Work>\\");
  // Here the backslash quote is followed by b rather than by a blank or the line's end, so it
  // stays an escape and yields a literal quote.
  ASSERT_TRUE(ParseLine(R"(KovaX "a>\"b")", &call, &is_call, &error));
  EXPECT_EQ(call.arguments[0].text, "a>\"b");

  // Empty, blank and comment-only lines still parse successfully, but they report that they hold
  // no call.
  for (const char* skipped : {"", "   ", "# comment", "\t# x"}) {
    SCOPED_TRACE(skipped);
    EXPECT_TRUE(ParseLine(skipped, &call, &is_call, &error));
    EXPECT_FALSE(is_call);
  }
}

TEST(KovactlScriptTest, RejectsBadLines) {
  // Each line breaks a different rule: an unterminated string, an empty variable name, an
  // assignment without "=", junk after a number, a number too large for 32 bits, a bare "$", two
  // strings with no blank between them, "=" with no variable, and an assignment with no operation.
  const char* const bad[] = {
      "KovaLoadFile \"open", "$ = KovaInitialize",       "$h KovaInitialize",
      "KovaFindNext $h 12x", "KovaFindNext 99999999999", "KovaX $",
      "KovaX \"a\"\"b\"",    "= KovaInitialize",         "$h = ",
  };
  for (const char* line : bad) {
    SCOPED_TRACE(line);
    Call call;
    bool is_call = true;
    std::string error;
    EXPECT_FALSE(ParseLine(line, &call, &is_call, &error));
    EXPECT_FALSE(error.empty());
  }
}

// kovactl against the test server of the COM area, registered under a ProgID.
using KovactlRunTest = kova::test::KovactlCalcTest;

TEST_F(KovactlRunTest, TextOutputWithVariablesAndOutPlaceholders) {
  // Values flow between lines: $n keeps 42 from the first Add, Echo writes "seen" into $e through
  // its by-reference argument, and $s is used without ever being assigned.
  const auto run =
      Kovactl({"$n = Add 2 40", "Add $n -2", "$e = Echo \"a\\\"b\"", "Echo $e",
               "Format 7 out", "Adjust $s false 3", "Adjust $s true 0", "Result 1"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // After each call, every $variable argument is printed with the value it then holds, and each
  // out placeholder is printed as #N with its 1-based position ("Format 7 out" gives #2). An hr of
  // 1 is not a failure, so the run finishes with status 0.
  EXPECT_EQ(run.out,
            "Add: hr=0x00000000 retval=42\n"
            "Add: hr=0x00000000 retval=40 $n=42\n"
            "Echo: hr=0x00000000 retval=\"<a\\\"b>\"\n"
            "Echo: hr=0x00000000 retval=\"<<a\\\"b>>\" $e=\"seen\"\n"
            "Format: hr=0x00000000 #2=\"7\"\n"
            "Adjust: hr=0x00000000 $s=3\n"
            "Adjust: hr=0x00000000 $s=-3\n"
            "Result: hr=0x00000001\n");
}

TEST_F(KovactlRunTest, JsonLinesFromStandardInput) {
  // With no line arguments, lines are read from standard input. The comment line produces no
  // output, and the JSON object has "vars" and "out" only when the call had such arguments.
  const auto run = Kovactl({"--json"}, "$n = Add 1 2\n# comment\nFormat $n out\n");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\"op\":\"Add\",\"hr\":\"0x00000000\",\"retval\":3}\n"
            "{\"op\":\"Format\",\"hr\":\"0x00000000\",\"out\":{\"2\":\"3\"},\"vars\":{"
            "\"n\":3}}\n");
}

TEST_F(KovactlRunTest, FailuresStopTheRun) {
  // The third line never runs: the first failing hr ends the run with status 1, after the output
  // already printed.
  auto run = Kovactl({"Add 1 2", "Subtract 1 2", "Add 3 4"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "Add: hr=0x00000000 retval=3\nSubtract: hr=0x80020006\n");

  run = Kovactl({"Add 1 \"x\""});
  EXPECT_EQ(run.exit_code, 1);
  // For a refused argument, the output line for the call names the argument's 1-based position.
  EXPECT_EQ(run.out, "Add: hr=0x80020005 argument=2\n");

  run = Kovactl({"Result 0x80070005"});
  EXPECT_EQ(run.exit_code, 1);
  // The code passed to Result is printed as scode next to the call's own hr.
  EXPECT_EQ(run.out, "Result: hr=0x80020009 scode=0x80070005\n");

  // A syntax error anywhere runs nothing.
  run = Kovactl({"Add 1 2", "Add \"open"});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.out, "");
  // The error names the failing line by its number in the input, counting from 1.
  EXPECT_NE(run.err.find("line 2"), std::string::npos) << run.err;

  // This bypasses the fixture's helper, so only the unregistered ProgID is given; creation fails
  // and the status is 1.
  run = kova::test::RunProgram("kovactl", {"--progid", "No.Such.Class", "Add 1 2"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("0x800401F3"), std::string::npos) << run.err;
}

TEST_F(KovactlRunTest, LinesFromAFile) {
  const std::string script = root().OsPath("calls.txt");
  // CRLF line ends must be accepted. The second Add passes $a twice, so the variable is printed
  // once for each argument.
  kova::test::WriteFileBytes(script, "$a = Add 5 5\r\nAdd $a $a\r\n");
  const auto run = Kovactl({"-f", script});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out,
            "Add: hr=0x00000000 retval=10\nAdd: hr=0x00000000 retval=20 $a=10 $a=10\n");
  // An unreadable script file counts as a usage error (2), not as a failed run.
  EXPECT_EQ(Kovactl({"-f", root().OsPath("missing.txt")}).exit_code, 2);
}

// On a terminal: a prompt, each line run as typed, names completed with Tab,
// earlier lines recalled with the up arrow (also in the next session, from the
// history file), Ctrl-D ending with status 0.
TEST_F(KovactlRunTest, PromptsOnATerminalWithHistory) {
  if (!TmuxPane::Available()) GTEST_SKIP() << "tmux is not installed";
  const std::string history = root().OsPath("state/kovaintr/kovactl_history");
  // Lines from a pipe: no prompt, and no history.
  const auto piped = Kovactl({}, "Add 1 1\n");
  EXPECT_EQ(piped.out, "Add: hr=0x00000000 retval=2\n") << piped.err;
  EXPECT_FALSE(kova::test::PathExists(history));

  std::string script;
  // tmux starts a fresh shell, so the variables that point the tool at the isolated registry,
  // folders and libraries are copied into the script it runs.
  for (const char* name : {"KOVA_REGISTRY_DIR", "TMPDIR", "HOME", "XDG_CONFIG_HOME",
                           "XDG_STATE_HOME", "KOVA_WINDOWS_DIR", "LD_LIBRARY_PATH"}) {
    if (const char* value = std::getenv(name))
      script += "export " + std::string(name) + "='" + value + "'\n";
  }
  const std::string kovactl = "'" + kova::test::BinDir() + "/kovactl' --progid Test.Calc";
  // The script runs kovactl twice. In between it writes the first session's exit status to
  // first.done and clears the screen, so the second session's prompt can be told apart.
  script += kovactl + "\necho \"exit=$?\" > '" + root().OsPath("first.done") +
            "'\nclear\n" + kovactl + "\n";
  std::ofstream(root().OsPath("prompt.sh")) << script;
  TmuxPane pane(root().OsPath("tmux.sock"), root().OsPath("prompt.sh"));
  ASSERT_TRUE(pane.started());
  ASSERT_TRUE(pane.WaitFor("kovactl>")) << pane.Screen();

  pane.Type("$n = Add 2 40");
  pane.Enter();
  ASSERT_TRUE(pane.WaitFor("Add: hr=0x00000000 retval=42\nkovactl>")) << pane.Screen();
  // A failed line is reported and the session goes on.
  pane.Type("Subtract 1 2");
  pane.Enter();
  ASSERT_TRUE(pane.WaitFor("no operation named Subtract")) << pane.Screen();
  pane.Type("help KovaLoadF");
  pane.Press("Tab");
  pane.Enter();
  // Tab has completed "KovaLoadF" to KovaLoadFile, and help printed that operation's entry.
  ASSERT_TRUE(pane.WaitFor("KovaLoadFile (dispatch id 4)")) << pane.Screen();
  // Tab after "$" completes to $n, the only variable so far, so the line becomes "Add $n 1" and
  // returns 43.
  pane.Type("Add $");
  pane.Press("Tab");
  pane.Type(" 1");
  pane.Enter();
  ASSERT_TRUE(pane.WaitFor("retval=43 $n=42")) << pane.Screen();
  // Up four times: the first line again.
  for (int i = 0; i < 4; ++i) pane.Press("Up");
  pane.Enter();
  ASSERT_TRUE(
      pane.WaitFor("$n=42\nkovactl> $n = Add 2 40\nAdd: hr=0x00000000 retval=42\n"))
      << pane.Screen();
  pane.Press("C-d");
  const std::string done = root().OsPath("first.done");
  // Polls for up to 30 seconds (300 × 100 ms) for the shell to write first.done after Ctrl-D ends
  // the first session.
  for (int i = 0; i < 300 && !kova::test::PathExists(done); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(kova::test::ReadFileBytes(done), "exit=0\n");
  EXPECT_TRUE(kova::test::PathExists(history));

  // The next session, on a cleared screen, recalls the last line of the first.
  for (int i = 0; i < 300; ++i) {
    const std::string screen = pane.Screen();
    if (screen.find("kovactl>") != std::string::npos &&
        screen.find("retval") == std::string::npos)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // A single Up recalls the last line of the first session, read back from the history file.
  pane.Press("Up");
  EXPECT_TRUE(pane.WaitFor("kovactl> $n = Add 2 40")) << pane.Screen();
}

}  // namespace
