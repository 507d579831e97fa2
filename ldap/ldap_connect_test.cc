// Connecting and binding against the private slapd: the three bind methods, the
// credentials step with a scripted prompt, the cancelled flag across processes,
// the connect time-out rule and the reset after a failed attempt.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/error_message.h"
#include "kova_registrar.h"
#include "ldap/ldap_directory.h"
#include "ldap/testing/ldap_error_text.h"
#include "ldap/testing/prompt_double.h"
#include "objbase.h"
#include "tests/ldap/slapd_fixture.h"

namespace kova {
namespace {

using test::SlapdServer;

// A TCP listener on a free loopback port that accepts connections, notes the
// operation of the first request on each (an LDAP message's protocol-op tag:
// 0x60 bind, 0x63 search) and then either closes the connection or keeps it
// open without ever answering.
class FakeServer {
 public:
  enum class Mode { kCloseAfterFirstRequest, kNeverAnswer };

  // Binds to port 0 on loopback, so the system picks a free port, and getsockname then reads back
  // which one. If any step fails the constructor returns with port_ still 0 and no serving thread.
  // Every test checks port() != 0 before using the server.
  explicit FakeServer(Mode mode) : mode_(mode) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    // sin_port is in network byte order.
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the listener is listening and port_ is set. It captures this,
    // which is why the destructor joins it before any member goes away.
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeServer() {
    // Serve and ReadOperation both poll with a 20 ms limit and recheck stop_, so the join ends
    // within a few such waits even while a client holds its connection open.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // Held connections are closed only after the join, so held_ is no longer being appended to by
    // the serving thread.
    for (int fd : held_) close(fd);
    if (listener_ >= 0) close(listener_);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int port() const { return port_; }
  // Counts every accepted connection, also one whose read yielded no operation.
  int accepted() const { return accepted_; }
  // The first operation tag seen (0 when none arrived).
  int first_operation() const { return first_operation_; }

 private:
  // Serves one connection at a time. A connection is read until its operation tag is found, the
  // peer closes, the buffer fills or stop_ is set, and only then is the next one accepted.
  void Serve() {
    while (!stop_) {
      pollfd waiting{listener_, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (connection < 0) continue;
      ++accepted_;
      const int operation = ReadOperation(connection);
      // Only the first non-zero tag is kept. A connection that yielded 0 leaves the slot free for
      // a later one.
      if (first_operation_ == 0) first_operation_ = operation;
      if (mode_ == Mode::kNeverAnswer) {
        // The connection stays open and unanswered, so the client's wait can only end by its own
        // time-out.
        held_.push_back(connection);
      } else {
        close(connection);
      }
    }
  }

  // Reads the start of one LDAP message: SEQUENCE, length, message id, then the
  // protocol-op tag.
  int ReadOperation(int connection) {
    // 64 bytes is far more than the header up to the tag needs. When it fills without a complete
    // header, the loop ends and 0 is returned.
    unsigned char buffer[64];
    std::size_t have = 0;
    while (have < sizeof buffer && !stop_) {
      pollfd waiting{connection, POLLIN, 0};
      if (poll(&waiting, 1, 20) <= 0) continue;
      const ssize_t n = read(connection, buffer + have, sizeof buffer - have);
      // A closed connection (0) or a read error ends the attempt with 0.
      if (n <= 0) break;
      have += std::size_t(n);
      // The header is reparsed from byte 0 after every read, since the bytes may arrive in pieces.
      // Example: a bind beginning 30 0c 02 01 01 60 has a short-form length, so at = 2. The
      // INTEGER tag 02 is at buffer[2] with length 1, so at = 2 + 2 + 1 = 5, and buffer[5] is
      // 0x60.
      std::size_t at = 1;
      if (have < 2 || buffer[0] != 0x30) continue;
      // A long-form length adds its count of length bytes: for 30 84 00 00 00 2a, buffer[1] & 0x7f
      // is 4, so at = 6.
      at += 1 + ((buffer[1] & 0x80) != 0 ? (buffer[1] & 0x7f) : 0);
      if (have < at + 2 || buffer[at] != 0x02) continue;
      at += 2 + buffer[at + 1];
      // have > at makes sure the tag byte itself has arrived before it is returned.
      if (have > at) return buffer[at];
    }
    return 0;
  }

  Mode mode_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  // These three are atomic because the test thread reads them while the serving thread writes
  // them. held_ is touched only by the serving thread until the join.
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::atomic<int> first_operation_{0};
  std::vector<int> held_;
};

// A registrar script that registers the prompt double under the ProgID shown and a class entry
// whose in-process server is %MODULE%. RegisterPrompt replaces %MODULE% with the path of the test
// prompt library.
constexpr char kPromptScript[] = R"(HKCR
{
	'KovaBrowser.UserPasswordPromptDialog' = s 'Scripted prompt'
	{
		CLSID = s '{391C1BBB-FFB8-4C0B-86BF-69AD80D240FC}'
	}
	NoRemove CLSID
	{
		ForceRemove '{391C1BBB-FFB8-4C0B-86BF-69AD80D240FC}' = s 'Scripted prompt'
		{
			InprocServer32 = s '%MODULE%'
		}
	}
}
)";

// One prompt's record in the double's log.
struct Shown {
  // Fields 1 to 3 of a log line; field 0 is not kept.
  std::string host;
  std::string user;
  std::string password;
};

class LDAPConnectTest : public test::SlapdTest {
 protected:
  // Points the registry, temporary files, the message-box log and the prompt double's script and
  // log into this test's root_. BoxCount and Prompts read those files back. The ScopedEnv objects
  // are held in env_ for the fixture's lifetime.
  void SetUp() override {
    test::SlapdTest::SetUp();
    const auto set = [this](const char* name, const std::string& value) {
      env_.push_back(std::make_unique<test::ScopedEnv>(name, value));
    };
    set("KOVA_REGISTRY_DIR", root_.OsPath(""));
    set("TMPDIR", root_.os_path());
    set("KOVA_MESSAGEBOX_LOG", BoxLog());
    set(test::kPromptScriptVariable, root_.OsPath("prompt-script"));
    set(test::kPromptLogVariable, root_.OsPath("prompt-log"));
    // A result >= 0 accepts both S_OK and S_FALSE from CoInitialize.
    ASSERT_GE(CoInitialize(nullptr), 0);
    // TextFor and the expected error codes call through this table, so it must be loaded.
    ASSERT_TRUE(api_.Load());
  }
  // Balances the CoInitialize of SetUp.
  void TearDown() override { CoUninitialize(); }

  void RegisterPrompt() {
    com::CRegObject registrar;
    const std::string module = test::LibDir() + "/libkovatestprompt.so";
    ASSERT_EQ(registrar.AddReplacement("MODULE", module.c_str()), S_OK);
    ASSERT_EQ(registrar.StringRegister(kPromptScript), S_OK);
  }
  // The answers of the prompts to come, one line each ("confirm\tuser\tpassword"
  // or "cancel").
  void ScriptPrompt(const std::vector<std::string>& answers) {
    RegisterPrompt();
    std::ofstream script(root_.OsPath("prompt-script"));
    for (const std::string& answer : answers) script << answer << '\n';
  }
  static std::string Confirm(const std::string& user, const std::string& password) {
    return "confirm\t" + user + "\t" + password;
  }
  // Splits each log line on tabs. resize(4) gives missing fields the empty text rather than
  // indexing past the end: "a\th" yields host "h", user "" and password "".
  std::vector<Shown> Prompts() const {
    std::vector<Shown> shown;
    std::ifstream in(root_.OsPath("prompt-log"));
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> fields;
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos;
           start = tab + 1) {
        fields.push_back(line.substr(start, tab - start));
      }
      fields.push_back(line.substr(start));
      fields.resize(4);
      shown.push_back({fields[1], fields[2], fields[3]});
    }
    return shown;
  }
  std::string BoxLog() const { return root_.OsPath("boxes.jsonl"); }
  // One JSONL line per message box shown. A log that was never written counts 0.
  std::size_t BoxCount() const {
    std::ifstream in(BoxLog());
    std::size_t count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    return count;
  }

  LDAPSettings ServerSettings(DWORD authentication) const {
    LDAPSettings settings;
    settings.host = server().host();
    settings.port = DWORD(server().port());
    settings.authentication = authentication;
    return settings;
  }
  // Anonymous, so only the connect and the first request matter. connectTimeout is the value under
  // test.
  LDAPSettings FakeSettings(const FakeServer& fake, DWORD timeout) const {
    LDAPSettings settings;
    settings.host = "127.0.0.1";
    settings.port = DWORD(fake.port());
    settings.authentication = kLDAPAuthAnonymous;
    settings.connectTimeout = timeout;
    return settings;
  }
  std::string TextFor(ULONG ldapCode, const LDAPSettings& settings,
                      const std::string& reason = "") {
    return test::LdapErrorText(api_, ldapCode, settings, reason);
  }
  // Holds the test's name and the process id, and the rows add suffixes. Each test, row and run
  // therefore gets its own Kova name, and state keyed by that name (prompted credentials, the
  // cancelled flag, the last error) starts empty. The child processes below see that state under
  // the same name.
  std::string kova_ = std::string("conn-") +
                      ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                      "-" + std::to_string(GetCurrentProcessId());
  test::TempDir root_;
  std::vector<std::unique_ptr<test::ScopedEnv>> env_;
  LDAPApi api_;
};

TEST_F(LDAPConnectTest, AnonymousAndStoredSimpleCredentialsBindWithoutAPrompt) {
  ScriptPrompt({});
  struct Row {
    const char* name;
    DWORD authentication;
    const char* user;
    const char* password;
  };
  const Row rows[] = {
      {"anonymous", kLDAPAuthAnonymous, "", ""},
      {"simple", kLDAPAuthSimple, SlapdServer::user_dn(), SlapdServer::user_password()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LDAPSettings settings = ServerSettings(row.authentication);
    settings.userName = row.user;
    settings.password = row.password;
    CLDAPDirectory directory(&settings, kova_ + row.name);
    // A successful Connect leaves the text argument untouched, which the sentinel shows.
    std::string text = "sentinel";
    ASSERT_TRUE(directory.Connect(&text)) << text;
    EXPECT_EQ(text, "sentinel");
    // Connected: a second Connect is immediate and the session can be closed.
    EXPECT_TRUE(directory.Connect(&text));
    EXPECT_TRUE(directory.Disconnect());
    // A new session after the old one was closed.
    EXPECT_TRUE(directory.Connect(&text));
    EXPECT_TRUE(directory.Disconnect());
  }
  EXPECT_TRUE(Prompts().empty());
  EXPECT_EQ(BoxCount(), 0u);
}

TEST_F(LDAPConnectTest, DestroyingOneDirectoryObjectLeavesAnothersTableUsable) {
  LDAPSettings settings = ServerSettings(kLDAPAuthAnonymous);
  // Both objects use one settings block and one Kova, each with its own LDAPApi table.
  auto first = std::make_unique<CLDAPDirectory>(&settings, kova_);
  CLDAPDirectory second(&settings, kova_);
  std::string text;
  ASSERT_TRUE(first->Connect(&text)) << text;
  ASSERT_TRUE(second.Connect(&text)) << text;
  // The first object's session is closed with it, its library reference given back.
  first.reset();
  EXPECT_TRUE(second.Disconnect());
  ASSERT_TRUE(second.Connect(&text)) << text;
  EXPECT_TRUE(second.Disconnect());
}

TEST_F(LDAPConnectTest, PromptedCredentialsAreSharedWithTheKovasOtherObjects) {
  ScriptPrompt({Confirm(SlapdServer::user_dn(), SlapdServer::user_password())});
  LDAPSettings settings = ServerSettings(kLDAPAuthSimple);
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  ASSERT_TRUE(directory.Connect(&text)) << text;
  const std::vector<Shown> shown = Prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].host, server().host());
  // The prompt showed an empty user, since the settings held none. Its answer is written back into
  // the caller's settings.
  EXPECT_EQ(shown[0].user, "");
  EXPECT_EQ(settings.userName, SlapdServer::user_dn());
  EXPECT_EQ(settings.password, SlapdServer::user_password());

  // An object of the same Kova whose path stores nothing uses the block's.
  LDAPSettings empty = ServerSettings(kLDAPAuthSimple);
  CLDAPDirectory other(&empty, kova_);
  ASSERT_TRUE(other.Connect(&text)) << text;
  EXPECT_EQ(Prompts().size(), 1u);
  EXPECT_EQ(empty.userName, SlapdServer::user_dn());
  EXPECT_EQ(empty.password, SlapdServer::user_password());

  // So does another process.
  const test::RunResult child = test::RunProgram(
      "ldap_probe", {"connect", kova_, server().host(), std::to_string(server().port()),
                     "1", "120", "", ""});
  ASSERT_EQ(child.exit_code, 0) << child.err;
  EXPECT_NE(child.out.find("connect=1\n"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find(std::string("user=") + SlapdServer::user_dn()),
            std::string::npos);
  EXPECT_EQ(Prompts().size(), 1u);
  EXPECT_EQ(BoxCount(), 0u);
}

// A stored but wrong password: one box for the refused bind, then a prompt preset with the stored
// values, whose answer replaces the password.
TEST_F(LDAPConnectTest, AWrongPasswordShowsTheErrorThenPromptsWithThePreviousValues) {
  ScriptPrompt({Confirm(SlapdServer::user_dn(), SlapdServer::user_password())});
  LDAPSettings settings = ServerSettings(kLDAPAuthSimple);
  settings.userName = SlapdServer::user_dn();
  settings.password = "wrong";
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  ASSERT_TRUE(directory.Connect(&text)) << text;
  // The refused bind's message, in the box and in the text.
  EXPECT_EQ(text, TextFor(LDAP_INVALID_CREDENTIALS, settings));
  EXPECT_EQ(BoxCount(), 1u);
  const std::vector<Shown> shown = Prompts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].user, SlapdServer::user_dn());
  EXPECT_EQ(shown[0].password, "wrong");
  EXPECT_EQ(settings.password, SlapdServer::user_password());
  // A successful bind clears the shared last error.
  EXPECT_EQ(CLDAPSharedInfo(kova_).GetLastLDAPError(), 0u);
}

// Sixty refused answers and then a cancel: the prompt is asked 61 times, showing that Connect sets
// no lower retry limit.
TEST_F(LDAPConnectTest, APromptThatKeepsConfirmingWrongCredentialsIsAskedUntilItCancels) {
  constexpr int kWrongAnswers = 60;
  std::vector<std::string> answers(kWrongAnswers, Confirm(SlapdServer::user_dn(), "bad"));
  answers.push_back("cancel");
  ScriptPrompt(answers);
  LDAPSettings settings = ServerSettings(kLDAPAuthSimple);
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(Prompts().size(), std::size_t(kWrongAnswers + 1));
  // One box per refused bind, and one for the cancelled prompt.
  EXPECT_EQ(BoxCount(), std::size_t(kWrongAnswers + 1));
  EXPECT_EQ(text, TextFor(LDAP_USER_CANCELLED, settings));
}

TEST_F(LDAPConnectTest, ACancelledPromptStopsEveryProcessWithoutABox) {
  ScriptPrompt({"cancel"});
  LDAPSettings settings = ServerSettings(kLDAPAuthSimple);
  settings.userName = SlapdServer::user_dn();
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(text, TextFor(LDAP_USER_CANCELLED, settings));
  // The current error is the system code that the table maps LDAP_USER_CANCELLED to.
  EXPECT_EQ(directory.GetCurrentError(), api_.LdapMapErrorToWin32(LDAP_USER_CANCELLED));
  EXPECT_EQ(BoxCount(), 1u);
  // A cancelled prompt leaves the stored password empty.
  EXPECT_EQ(settings.password, "");

  // Later attempts fail at once: no prompt, no box.
  text.clear();
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(text, TextFor(LDAP_USER_CANCELLED, settings));

  // The block this process holds stops another process too, even with
  // credentials that would bind.
  const test::RunResult child = test::RunProgram(
      "ldap_probe", {"connect", kova_, server().host(), std::to_string(server().port()),
                     "1", "120", SlapdServer::user_dn(), SlapdServer::user_password()});
  ASSERT_EQ(child.exit_code, 0) << child.err;
  EXPECT_NE(child.out.find("connect=0\n"), std::string::npos) << child.out;
  EXPECT_NE(child.out.find("text=" + TextFor(LDAP_USER_CANCELLED, settings)),
            std::string::npos)
      << child.out;
  EXPECT_EQ(Prompts().size(), 1u);
  EXPECT_EQ(BoxCount(), 1u);
}

TEST_F(LDAPConnectTest, AStoredWrongPasswordOfAKindThatNeverPromptsFailsOnce) {
  ScriptPrompt({Confirm(SlapdServer::user_dn(), SlapdServer::user_password())});
  // Kinds other than 0, 1 and 2 bind simply and never prompt.
  LDAPSettings settings = ServerSettings(5);
  settings.userName = SlapdServer::user_dn();
  settings.password = "wrong";
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(text, TextFor(LDAP_INVALID_CREDENTIALS, settings));
  EXPECT_TRUE(Prompts().empty());
  EXPECT_EQ(BoxCount(), 1u);
  // Nothing was reset: with the right password the same object binds.
  settings.password = SlapdServer::user_password();
  EXPECT_TRUE(directory.Connect(&text)) << text;
}

TEST_F(LDAPConnectTest, TheDefaultTimeOutLetsTheBindConnect) {
  struct Row {
    DWORD timeout;
    int first_operation;
  };
  // 0x60 a bind request, 0x63 the search with which ldap_connect opens.
  const Row rows[] = {{120, 0x60}, {0, 0x63}, {5, 0x63}, {119, 0x63}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.timeout);
    FakeServer fake(FakeServer::Mode::kCloseAfterFirstRequest);
    ASSERT_NE(fake.port(), 0);
    LDAPSettings settings = FakeSettings(fake, row.timeout);
    CLDAPDirectory directory(&settings, kova_ + std::to_string(row.timeout));
    std::string text;
    EXPECT_FALSE(directory.Connect(&text));
    EXPECT_EQ(fake.first_operation(), row.first_operation);
  }
}

TEST_F(LDAPConnectTest, AServerThatNeverAnswersEndsWithTheTimeOut) {
  FakeServer fake(FakeServer::Mode::kNeverAnswer);
  ASSERT_NE(fake.port(), 0);
  // A one-second time-out against a server that accepts but never answers: exactly one connection
  // is made and the text is the time-out's.
  LDAPSettings settings = FakeSettings(fake, 1);
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(text, TextFor(LDAP_TIMEOUT, settings));
  EXPECT_EQ(fake.accepted(), 1);
}

// Both rows store credentials that would bind, and no prompt is expected in either row.
TEST_F(LDAPConnectTest, AFailedConnectResetsTheObjectWhichThenFailsWithoutTheServer) {
  ScriptPrompt({Confirm(SlapdServer::user_dn(), SlapdServer::user_password())});
  FakeServer fake(FakeServer::Mode::kCloseAfterFirstRequest);
  ASSERT_NE(fake.port(), 0);
  struct Row {
    const char* name;
    DWORD authentication;
    std::size_t prompts;
  };
  // The shared last error says the server was not reached, which is no reason to
  // ask for the credentials again.
  const Row rows[] = {{"anonymous", kLDAPAuthAnonymous, 0},
                      {"simple", kLDAPAuthSimple, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const int accepted = fake.accepted();
    LDAPSettings settings = FakeSettings(fake, 5);
    settings.authentication = row.authentication;
    settings.userName = SlapdServer::user_dn();
    settings.password = SlapdServer::user_password();
    CLDAPDirectory directory(&settings, kova_ + row.name);
    std::string text;
    EXPECT_FALSE(directory.Connect(&text));
    EXPECT_EQ(fake.accepted(), accepted + 1);
    // The first failure's text begins with "LDAP: ". Its exact wording is not checked.
    EXPECT_EQ(text.rfind("LDAP: ", 0), 0u) << text;
    const std::size_t boxes = BoxCount();
    const std::size_t prompts = Prompts().size();

    // Even with the server's address corrected the object stays unusable.
    settings.port = DWORD(server().port());
    EXPECT_FALSE(directory.Connect(&text));
    EXPECT_EQ(text, TextFor(LDAP_SERVER_DOWN, settings));
    EXPECT_EQ(BoxCount(), boxes + 1);
    EXPECT_EQ(Prompts().size(), prompts + row.prompts);
    EXPECT_EQ(fake.accepted(), accepted + 1);
  }
}

TEST_F(LDAPConnectTest, ARefusedAnonymousBindStopsTheKova) {
  // The server refuses binds of protocol version 2.
  LDAPSettings settings = ServerSettings(kLDAPAuthAnonymous);
  // Protocol version 2, which this server refuses.
  settings.version = 2;
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  EXPECT_FALSE(directory.Connect(&text));
  // The server's own reason follows the system text and the server's name.
  EXPECT_EQ(text, TextFor(LDAP_PROTOCOL_ERROR, settings,
                          "historical protocol version requested, use LDAPv3 instead"));
  EXPECT_TRUE(CLDAPSharedInfo(kova_).IsCancelled());
  settings.version = 3;
  // A new object of the same Kova, now with version 3, fails too, and no second box is shown: the
  // whole test counts only one.
  CLDAPDirectory fresh(&settings, kova_);
  EXPECT_FALSE(fresh.Connect(&text));
  EXPECT_EQ(BoxCount(), 1u);
}

// kLDAPAuthNegotiate binds with the logon and never prompts, even with a script ready. Its refusal
// sets the Kova's cancelled flag and shows one box.
TEST_F(LDAPConnectTest, ALogonBindNeverPromptsAndARefusalStopsTheKova) {
  ScriptPrompt({Confirm(SlapdServer::user_dn(), SlapdServer::user_password())});
  LDAPSettings settings = ServerSettings(kLDAPAuthNegotiate);
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  // This server offers no GSSAPI: the logon bind is refused, credentials cannot help.
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(text.rfind("LDAP: ", 0), 0u) << text;
  EXPECT_TRUE(Prompts().empty());
  EXPECT_TRUE(CLDAPSharedInfo(kova_).IsCancelled());
  EXPECT_EQ(BoxCount(), 1u);
}

}  // namespace
}  // namespace kova
