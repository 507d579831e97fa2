/*
 * Runs a private slapd as a child process, makes test certificates with openssl, and drives
 * ldap-utils against the server. Start fills @NAME@ placeholders in the template config, then
 * tries up to kPortAttempts free loopback ports. For each try, StartOnce spawns slapd with its
 * output appended to a log in the run folder, and WaitReady polls over the ldapi socket until the
 * server answers or exits. Stop ends the process and deletes the run folder, while Kill keeps the
 * folder so Restart can reuse the same ports and database. SlapdTest keeps one server per suite
 * and fails each test's SetUp when start-up failed.
 */
#include "tests/ldap/slapd_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

// Passed to posix_spawn so slapd inherits this process's environment, including the LDAPNOINIT set
// below.
extern char** environ;

namespace kova::test {
namespace {

// libldap in this process and the tools it starts must not pick up the machine's
// or the user's client configuration.
[[maybe_unused]] const bool kClientConfigIgnored = [] {
  // Set with overwrite during static initialization, so every later libldap call here and every
  // spawned tool sees it.
  setenv("LDAPNOINIT", "1", 1);
  return true;
}();

constexpr const char* kSlapd = "/usr/sbin/slapd";
// Another process can take a probed port before slapd binds it; this bounds the retries.
constexpr int kPortAttempts = 8;
constexpr auto kReadyTimeout = std::chrono::seconds(10);

// An unreadable or missing file gives an empty string rather than an error.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each search resumes after the inserted value, so a value is never expanded again. Example with
// X=1: "a@X@b@X@" becomes "a1b@X@", the next search starts at index 2, and the result is "a1b1".
std::string Fill(std::string text,
                 const std::vector<std::pair<std::string, std::string>>& fields) {
  for (const auto& [name, value] : fields) {
    const std::string key = "@" + name + "@";
    for (size_t at = text.find(key); at != std::string::npos;
         at = text.find(key, at + value.size()))
      text.replace(at, key.size(), value);
  }
  return text;
}

// A loopback port that is free now (another process may still take it first: a
// taken port makes slapd exit 1 and the next one is tried).
int FreeLoopbackPort() {
  // Binding port 0 lets the kernel pick a port. A result of 0 means failure, and Start skips that
  // try. The socket is closed so slapd can bind the port.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(fd);
  return port;
}

// The socket path is the host part of an ldapi URI, so its slashes are escaped. Example:
// "/tmp/kslapd-ab/ldapi" becomes "%2Ftmp%2Fkslapd-ab%2Fldapi".
std::string EncodePath(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/')
      out += "%2F";
    else
      out.push_back(c);
  }
  return out;
}

}  // namespace

SlapdServer::~SlapdServer() { Stop(); }

std::string SlapdServer::uri() const {
  return "ldap://" + host_ + ":" + std::to_string(port_);
}

bool SlapdServer::Start(std::string* error) {
  if (access(kSlapd, X_OK) != 0) {
    *error = std::string(kSlapd) + " is missing: install slapd and ldap-utils";
    return false;
  }
  // The ldapi socket path must stay below 108 bytes: a short folder under /tmp.
  char pattern[] = "/tmp/kslapd-XXXXXX";
  // mkdtemp replaces the XXXXXX in pattern in place.
  if (mkdtemp(pattern) == nullptr) {
    *error = "cannot create the run folder";
    return false;
  }
  run_dir_ = pattern;
  std::filesystem::create_directories(run_dir_ + "/db");
  ldapi_uri_ = "ldapi://" + EncodePath(run_dir_ + "/ldapi");
  const std::string dir = KOVA_SLAPD_FIXTURE_DIR;
  std::string global = extra_global_;
  if (certificates_ != nullptr) {
    global += "\nTLSCACertificateFile " + certificates_->ca_file() +
              "\nTLSCertificateFile " + certificates_->certificate_file() +
              "\nTLSCertificateKeyFile " + certificates_->key_file() + "\n";
    // TLS gives 128 and more, the private socket 71, plain TCP 0.
    if (tls_required_) global += "security ssf=64 simple_bind=64\n";
  }
  // The same fields fill both slapd.conf.in and base.ldif.in.
  const std::vector<std::pair<std::string, std::string>> fields = {
      {"SCHEMA", dir + "/kova.schema"},
      {"RUN_DIR", run_dir_},
      {"BASE_DN", base_dn()},
      {"ROOT_DN", root_dn()},
      {"ROOT_PASSWORD", root_password()},
      {"USER_DN", user_dn()},
      {"USER_PASSWORD", user_password()},
      {"EXTRA_GLOBAL", global},
      {"EXTRA_DATABASE", extra_database_}};
  // The temporary stream is flushed and closed at the end of this statement, before slapd reads
  // the file.
  std::ofstream(run_dir_ + "/slapd.conf")
      << Fill(ReadText(dir + "/slapd.conf.in"), fields);

  for (int attempt = 0; attempt < kPortAttempts; ++attempt) {
    bool port_taken = false;
    int port = FreeLoopbackPort();
    // The two ports are probed separately and may coincide, so that case is skipped.
    int tls_port = certificates_ != nullptr ? FreeLoopbackPort() : 0;
    if (port == 0 || (certificates_ != nullptr && (tls_port == 0 || tls_port == port)))
      continue;
    if (StartOnce(port, tls_port, &port_taken, error)) {
      // The ports are recorded only after a successful start; Restart relies on port_ being
      // nonzero.
      port_ = port;
      tls_port_ = tls_port;
      if (!load_base_entries_) return true;
      return Add(Fill(ReadText(dir + "/base.ldif.in"), fields), error);
    }
    // Only a taken port is retried; any other failure ends Start with StartOnce's error.
    if (!port_taken) return false;
  }
  *error = "no free port for slapd after several attempts";
  return false;
}

bool SlapdServer::StartOnce(int port, int tls_port, bool* port_taken,
                            std::string* error) {
  std::string urls = "ldap://" + host_ + ":" + std::to_string(port) + "/ " + ldapi_uri_;
  if (tls_port != 0) urls += " ldaps://" + host_ + ":" + std::to_string(tls_port) + "/";
  const std::string conf = run_dir_ + "/slapd.conf";
  // With -d, slapd stays in the foreground, so pid_ names the server itself, and Stop, Kill and
  // waitpid act on it.
  std::vector<std::string> args = {
      kSlapd, "-d", log_operations_ ? "stats" : "none", "-h", urls, "-f", conf};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The log is opened in append mode, so output from a Restart follows the earlier run's; fd 2 is
  // duplicated onto it.
  posix_spawn_file_actions_addopen(&actions, 1, (run_dir_ + "/slapd.log").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  int rc = posix_spawn(&pid_, kSlapd, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    *error = "cannot start slapd";
    return false;
  }
  return WaitReady(port_taken, error);
}

// Ready when an anonymous search of the root entry answers on the private socket;
// an exit before that (status 1 for a taken port) ends the wait.
bool SlapdServer::WaitReady(bool* port_taken, std::string* error) {
  const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    // WNOHANG keeps the poll from blocking. An exit status of 1 is taken as a taken port and makes
    // Start try another.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      *port_taken = WIFEXITED(status) && WEXITSTATUS(status) == 1;
      *error = "slapd exited during start-up: " + ReadText(run_dir_ + "/slapd.log");
      return false;
    }
    // A base-scope search of the root entry that asks for attribute 1.1, meaning no attributes;
    // only its exit code matters.
    RunResult probe = RunProgram("/usr/bin/ldapsearch",
                                 {"-H", ldapi_uri_, "-x", "-s", "base", "-b", "", "1.1"});
    if (probe.exit_code == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  *error = "slapd did not answer within the start-up time";
  // After a time-out the run folder is gone as well, so such a server cannot be restarted.
  Stop();
  return false;
}

// Sends SIGTERM and waits up to five seconds before SIGKILL. Safe to call twice, since pid_ and
// run_dir_ are cleared.
void SlapdServer::Stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // waitpid returns 0 while the child runs; an error return also ends the wait.
    while (waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    pid_ = -1;
  }
  if (!run_dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(run_dir_, ec);
    run_dir_.clear();
  }
}

// Leaves run_dir_ and the ports as they are, which is exactly what Restart requires.
void SlapdServer::Kill() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool SlapdServer::Restart(std::string* error) {
  if (pid_ > 0 || run_dir_.empty() || port_ == 0) {
    *error = "only a server that was started and killed can be restarted";
    return false;
  }
  bool port_taken = false;
  return StartOnce(port_, tls_port_, &port_taken, error);
}

std::string SlapdServer::Log() const { return ReadText(run_dir_ + "/slapd.log"); }

RunResult SlapdServer::RunTool(const std::string& tool,
                               const std::vector<std::string>& args,
                               const std::string& stdin_text) const {
  // The connection and root-bind options come first; the caller's args follow.
  std::vector<std::string> all = {"-H",      ldapi_uri_, "-x",           "-D",
                                  root_dn(), "-w",       root_password()};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram("/usr/bin/" + tool, all, {}, stdin_text);
}

bool SlapdServer::Add(const std::string& ldif, std::string* error) const {
  RunResult r = RunTool("ldapadd", {}, ldif);
  if (r.exit_code == 0) return true;
  *error = "ldapadd failed (" + std::to_string(r.exit_code) + "): " + r.err;
  return false;
}

std::unique_ptr<SlapdServer> SlapdTest::server_;
std::string SlapdTest::start_error_;

void SlapdTest::SetUpTestSuite() {
  StartServer([](SlapdServer&) {});
}

// Replaces any earlier server. An empty error after a failed Start becomes "unknown" so SetUp
// still fails.
void SlapdTest::StartServer(const std::function<void(SlapdServer&)>& configure) {
  server_ = std::make_unique<SlapdServer>();
  start_error_.clear();
  configure(*server_);
  if (!server_->Start(&start_error_) && start_error_.empty()) start_error_ = "unknown";
}

bool TestCertificates::Create(std::string* error) {
  const std::string openssl = "/usr/bin/openssl";
  // P-256 keys are made in milliseconds.
  const std::vector<std::string> new_key = {"-newkey", "ec", "-pkeyopt",
                                            "ec_paramgen_curve:prime256v1", "-nodes"};
  // Records the failing openssl command and its stderr; the && chain below stops at the first
  // failure.
  auto run = [&](std::vector<std::string> args) {
    RunResult r = RunProgram(openssl, args);
    if (r.exit_code != 0) *error = "openssl " + args[0] + " failed: " + r.err;
    return r.exit_code == 0;
  };
  auto authority = [&](const std::string& name, const std::string& file) {
    std::vector<std::string> args = {"req",     "-x509",
                                     "-days",   "30",
                                     "-subj",   "/CN=" + name,
                                     "-keyout", dir_.OsPath(file + ".key"),
                                     "-out",    dir_.OsPath(file + ".pem"),
                                     "-addext", "basicConstraints=critical,CA:TRUE",
                                     "-addext", "keyUsage=critical,keyCertSign,cRLSign"};
    // The key options must follow "req", which is args[0].
    args.insert(args.begin() + 1, new_key.begin(), new_key.end());
    return run(args);
  };
  if (access(openssl.c_str(), X_OK) != 0) {
    *error = openssl + " is missing: install openssl (see scripts/install-deps)";
    return false;
  }
  std::ofstream(dir_.OsPath("server.ext"))
      << "subjectAltName=IP:127.0.0.1,DNS:kova-directory.test\n"
         "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
         "extendedKeyUsage=serverAuth\n";
  std::vector<std::string> request = {
      "req",      "-subj", "/CN=kova-directory.test", "-keyout",
      key_file(), "-out",  dir_.OsPath("server.csr")};
  request.insert(request.begin() + 1, new_key.begin(), new_key.end());
  // The CA must exist first because ca.key signs the server request. other-ca issues nothing, and
  // serves as an authority the server does not match.
  return authority("Kova Test CA", "ca") && authority("Other Test CA", "other-ca") &&
         run(request) &&
         run({"x509", "-req", "-days", "30", "-in", dir_.OsPath("server.csr"), "-CA",
              ca_file(), "-CAkey", dir_.OsPath("ca.key"), "-CAcreateserial", "-out",
              certificate_file(), "-extfile", dir_.OsPath("server.ext")});
}

void SlapdTest::TearDownTestSuite() { server_.reset(); }

// Every test of the suite fails here when the shared server did not start.
void SlapdTest::SetUp() {
  ASSERT_TRUE(start_error_.empty())
      << "the private slapd did not start: " << start_error_;
}

}  // namespace kova::test
