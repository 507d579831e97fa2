// TLS to the directory server, through the interface in client processes of their
// own (libldap reads LDAPTLS_CACERT once per process): a slapd with a test
// authority's certificate that refuses binds without TLS, and a plain one. Every
// TLS failure ends the attempt with a message naming the server and the reason,
// and no bind reaches the server (its log records every bind).
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/ldap_kova_test.h"
#include "tests/test_util.h"

namespace {

using kova::test::RunProgram;
using kova::test::RunResult;
using kova::test::ScopedEnv;
using kova::test::SlapdServer;
using kova::test::TestCertificates;

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++count;
  return count;
}

class LdapTlsTest : public kova::test::LdapKovaTest {
 protected:
  // The suite's server is the TLS one; the plain one answers StartTLS with a
  // refusal, as a server without TLS (or someone in between) does.
  static void SetUpTestSuite() {
    certificates_ = std::make_unique<TestCertificates>();
    if (!certificates_->Create(&setup_error_)) return;
    StartServer([](SlapdServer& server) {
      server.SetTls(certificates_.get(), true);
      server.SetLogOperations(true);
    });
    plain_ = std::make_unique<SlapdServer>();
    plain_->SetLogOperations(true);
    if (!plain_->Start(&setup_error_) && setup_error_.empty()) setup_error_ = "plain";
  }
  static void TearDownTestSuite() {
    plain_.reset();
    LdapKovaTest::TearDownTestSuite();
    certificates_.reset();
  }
  void SetUp() override {
    ASSERT_EQ(setup_error_, "");
    LdapKovaTest::SetUp();
  }

  // An LDAP Kova with the writer's credentials; `security` absent leaves the value
  // out of the definition. Every server here answers, so the connect time-out
  // only has to outlast a slow start: a client built with the sanitizers on a
  // machine whose two cores run other tests and builds may need seconds for its
  // connect and first exchange, and an expired time-out passes for a server that
  // is down (the next path wins).
  void DefineSecureKova(const std::string& kova, const std::string& host, int port,
                        std::optional<DWORD> security, const std::string& base) {
    kova::test::DefineKova(HKEY_CURRENT_USER, kova,
                           {{"Path1", base},
                            {"Type1", DWORD{1}},
                            {"Host1", host},
                            {"Port1", DWORD(port)},
                            {"Username1", SlapdServer::user_dn()},
                            {"Password1", SlapdServer::user_password()},
                            {"ConnectTimeout1", DWORD{60}}});
    if (security)
      kova::test::DefineKova(HKEY_CURRENT_USER, kova, {{"Security1", *security}});
  }
  // The test's folder on the plain server, with `file` holding `contents`.
  std::string PlainFolder(const std::string& file, const std::string& contents) {
    const std::string dn = "CN=" + name_ + "," + SlapdServer::base_dn();
    std::string error;
    EXPECT_TRUE(plain_->Add(FolderLdif(dn, name_), &error)) << error;
    EXPECT_TRUE(plain_->Add(FileLdif("CN=" + file + "," + dn, file, {contents}), &error))
        << error;
    return dn;
  }
  // fault_client trusting `ca`, with libldap reading its configuration.
  static RunResult RunClient(const std::vector<std::string>& args,
                             const std::string& ca) {
    ScopedEnv read_config("LDAPNOINIT", std::nullopt);
    return RunProgram("fault_client", args, {{"LDAPTLS_CACERT", ca}});
  }
  // The message boxes shown since `before` of them were.
  std::string BoxesSince(size_t before) {
    const auto lines = MessageBoxLines();
    std::string text;
    for (size_t i = before; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }

  static std::unique_ptr<TestCertificates> certificates_;
  static std::unique_ptr<SlapdServer> plain_;
  static std::string setup_error_;
};

std::unique_ptr<TestCertificates> LdapTlsTest::certificates_;
std::unique_ptr<SlapdServer> LdapTlsTest::plain_;
std::string LdapTlsTest::setup_error_;

TEST_F(LdapTlsTest, BothModesLoadSetFlushAndReadBack) {
  AddFile(Below("CN=a.lms"), "a.lms", {"[S]\r\nK=stored\r\n"});
  for (DWORD security : {1u, 2u}) {
    SCOPED_TRACE(security);
    const std::string kova = name_ + std::to_string(security);
    const std::string value = "tls" + std::to_string(security) + "-";
    DefineSecureKova(kova, "127.0.0.1",
                     security == 2 ? server().tls_port() : server().port(), security,
                     folder());
    const std::string path = "<" + kova + ">\\a.lms";
    RunResult flush =
        RunClient({"flush", path, "K", value, "2"}, certificates_->ca_file());
    EXPECT_EQ(flush.exit_code, 0) << flush.out << flush.err;
    EXPECT_EQ(RunClient({"get", path, "S", "K"}, certificates_->ca_file()).out,
              value + "1\n");
    EXPECT_NE(Stored(Below("CN=a.lms")).find("K=" + value + "1"), std::string::npos);
  }
  // The server refuses binds without TLS, so every bind above was encrypted; and
  // neither a warning nor a failure was shown.
  EXPECT_EQ(BoxesSince(0), "");
}

TEST_F(LdapTlsTest, WithoutSecurityTheTlsServerRefusesAndAPlainOneStillServes) {
  DefineSecureKova(name_ + "T", "127.0.0.1", server().port(), std::nullopt, folder());
  AddFile(Below("CN=a.lms"), "a.lms", {"[S]\r\nK=stored\r\n"});
  EXPECT_TRUE(RunClient({"get", "<" + name_ + "T>\\a.lms", "S", "K"}, "")
                  .out.ends_with("<none>\n"));
  EXPECT_NE(server().Log().find("err=13"), std::string::npos)
      << "confidentiality required";
  EXPECT_NE(BoxesSince(0), "");

  const std::string plain = PlainFolder("a.lms", "[S]\r\nK=plain\r\n");
  DefineSecureKova(name_ + "P", "127.0.0.1", plain_->port(), DWORD{0}, plain);
  EXPECT_EQ(RunClient({"get", "<" + name_ + "P>\\a.lms", "S", "K"}, "").out, "plain\n");
}

TEST_F(LdapTlsTest, FailuresNameTheServerAndTheReasonAndBindNothing) {
  AddFile(Below("CN=a.lms"), "a.lms", {"[S]\r\nK=stored\r\n"});
  const std::string plain = PlainFolder("a.lms", "[S]\r\nK=plain\r\n");
  const std::string good = certificates_->ca_file();
  const std::string other = certificates_->other_ca_file();
  struct Row {
    const char* what;
    DWORD security;
    const char* host;
    int port;
    std::string ca;
    bool plain_server;
    std::string reason;
  };
  const int tls = server().tls_port();
  const int normal = server().port();
  const std::string untrusted =
      "the server's certificate is not signed by a trusted certificate authority; "
      "trusted certificates from " +
      other;
  const std::string misnamed =
      "the server's certificate does not name localhost (it names kova-directory.test, "
      "127.0.0.1)";
  const Row rows[] = {
      {"wrong authority, StartTLS", 1, "127.0.0.1", normal, other, false, untrusted},
      {"wrong authority, LDAPS", 2, "127.0.0.1", tls, other, false, untrusted},
      {"wrong host name, StartTLS", 1, "localhost", normal, good, false, misnamed},
      {"wrong host name, LDAPS", 2, "localhost", tls, good, false, misnamed},
      {"StartTLS refused", 1, "127.0.0.1", plain_->port(), good, true,
       "the server refused StartTLS: unsupported extended operation"},
      {"LDAPS to a plain port", 2, "127.0.0.1", normal, good, false,
       "no TLS session could be established: "},
      {"unreadable trust store", 1, "127.0.0.1", normal, "/nonexistent/ca.pem", false,
       "; the trusted certificates could not be loaded from /nonexistent/ca.pem"},
      {"unknown Security value", 7, "127.0.0.1", normal, good, false,
       "the path's Security value 7 is not 0 (none), 1 (StartTLS) or 2 (LDAP over TLS)"},
  };
  int n = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SlapdServer& target = row.plain_server ? *plain_ : server();
    const std::string kova = name_ + std::to_string(++n);
    DefineSecureKova(kova, row.host, row.port, row.security,
                     row.plain_server ? plain : folder());
    const int binds = Count(target.Log(), " BIND ");
    const size_t boxes = MessageBoxLines().size();
    RunResult run = RunClient({"get", "<" + kova + ">\\a.lms", "S", "K"}, row.ca);
    EXPECT_TRUE(run.out.ends_with("<none>\n")) << run.out;
    const std::string shown = BoxesSince(boxes);
    EXPECT_NE(shown.find("Server: " + std::string(row.host) + ":" +
                         std::to_string(row.port) + " (LDAP result "),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("\\r\\nReason: "), std::string::npos) << shown;
    EXPECT_NE(shown.find(row.reason), std::string::npos) << shown;
    EXPECT_EQ(Count(target.Log(), " BIND "), binds) << "a bind reached the server";
    EXPECT_EQ(run.err.find(SlapdServer::user_password()), std::string::npos);
  }
}

TEST_F(LdapTlsTest, TheActivePathIsChosenOverTheSameSecurity) {
  // Over plain LDAP the directory path is refused and the folder would win.
  AddFile(Below("CN=a.lms"), "a.lms", {"[S]\r\nK=directory\r\n"});
  kova::test::WriteFileBytes(LocalOs("alt/a.lms"), "[S]\r\nK=folder\r\n");
  DefineSecureKova(name_, "127.0.0.1", server().port(), DWORD{1}, folder());
  kova::test::DefineKova(HKEY_CURRENT_USER, name_, {{"Path2", LocalWin("alt")}});
  EXPECT_EQ(RunClient({"get", KovaPath("a.lms"), "S", "K"}, certificates_->ca_file()).out,
            "directory\n");
}

TEST_F(LdapTlsTest, APlainPasswordToARemoteHostIsWarnedOfOncePerProcess) {
  // Nothing answers in 192.0.2.0/24 (reserved for documentation); each attempt
  // ends within the connect time-out.
  const std::string plain = PlainFolder("a.lms", "[S]\r\nK=plain\r\n");
  DefineSecureKova(name_ + "Anon", "192.0.2.1", 389, std::nullopt, plain);
  kova::test::DefineKova(HKEY_CURRENT_USER, name_ + "Anon",
                         {{"Authentication1", DWORD{0}}});
  DefineSecureKova(name_ + "Tls", "192.0.2.1", 389, DWORD{1}, plain);
  DefineSecureKova(name_ + "Loop", "127.0.0.1", plain_->port(), std::nullopt, plain);
  // Other spellings of this machine; nothing listens on their port 389.
  DefineSecureKova(name_ + "Caps", "LOCALHOST", 389, std::nullopt, plain);
  DefineSecureKova(name_ + "V6", "[::1]", 389, std::nullopt, plain);
  DefineSecureKova(name_ + "List", "127.0.0.2 localhost.:389", 389, std::nullopt, plain);
  DefineSecureKova(name_ + "Remote", "192.0.2.1", 389, std::nullopt, plain);
  DefineSecureKova(name_ + "Other", "192.0.2.2", 389, std::nullopt, plain);
  std::vector<std::string> paths;
  for (const char* k : {"Anon", "Tls", "Loop", "Caps", "V6", "List", "Remote", "Other"}) {
    kova::test::DefineKova(HKEY_CURRENT_USER, name_ + k, {{"ConnectTimeout1", DWORD{1}}});
    paths.push_back("<" + name_ + k + ">\\a.lms");
  }
  paths.insert(paths.begin(), "load");
  RunClient(paths, "");
  const std::string shown = BoxesSince(0);
  EXPECT_EQ(Count(shown, "unencrypted"), 1) << shown;
  EXPECT_NE(shown.find("directory server 192.0.2.1:389 unencrypted"), std::string::npos)
      << shown;
}

}  // namespace
