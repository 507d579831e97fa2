// The LDAP client library against a real server: the private slapd of
// tests/ldap, a loopback port where nothing listens and a listener that never
// answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/ldap/slapd_fixture.h"
#include "tests/test_util.h"
#include "winldap.h"

namespace {

using kova::test::SlapdServer;

// Written into out parameters and result pointers before a call, so a test can tell whether the
// call overwrote them.
constexpr ULONG kSentinel = 0xdeadbeef;
constexpr const char* kContents = "corvantaFileContentsBinary";

// The A-functions take non-const PCHAR, so string literals are cast. A null pointer passes through
// unchanged, and this is how Open(nullptr, nullptr) reaches the library as an anonymous bind.
PCHAR P(const char* text) { return const_cast<PCHAR>(text); }
// Returns a pointer into the argument. A temporary such as P("cn=x," + folder) lives until the end
// of the full expression, which is long enough for the call it is passed to.
PCHAR P(const std::string& text) { return const_cast<PCHAR>(text.c_str()); }

// A loopback socket bound to a free port; listening when asked. Closed on
// destruction.
class LoopbackSocket {
 public:
  explicit LoopbackSocket(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      return;
    // getsockname fills sin_port in network byte order, so it is converted before it is handed to
    // ldap_initA.
    port_ = ntohs(addr.sin_port);
    // Without listen, connections to the port are refused. With it, the kernel accepts up to 8
    // pending handshakes that nobody ever reads.
    if (listening) listen(fd_, 8);
  }
  ~LoopbackSocket() { close(fd_); }
  ULONG port() const { return port_; }

 private:
  int fd_ = -1;
  ULONG port_ = 0;
};

// Uses bv_len rather than a terminating NUL, so embedded zero bytes such as "x\0y\xff" survive the
// copy.
std::string Bytes(const berval& bv) { return std::string(bv.bv_val, bv.bv_len); }

// Walks the NULL-terminated array that ldap_get_valuesA returns. A null array yields an empty
// vector rather than a crash.
std::vector<std::string> TextValues(PCHAR* values) {
  std::vector<std::string> out;
  // The null check comes first so the loop never indexes a null array.
  for (ULONG i = 0; values != nullptr && values[i] != nullptr; ++i)
    out.emplace_back(values[i]);
  return out;
}

// The modifications of one call, with storage for their values.
class Mods {
 public:
  // Each value's char pointer points into item.values. Those strings are not touched after Add
  // moves them in, so the pointers stay valid for as long as the Mods lives.
  Mods& Text(ULONG op, const char* type, std::vector<std::string> values) {
    Item& item = Add(op, type, std::move(values));
    for (std::string& v : item.values) item.text.push_back(v.data());
    // The library reads mod_values up to a null entry, so the list must end with one.
    item.text.push_back(nullptr);
    item.mod.mod_values = item.text.data();
    return *this;
  }
  // LDAP_MOD_BVALUES is OR-ed into the op so the library reads mod_bvalues, which carries explicit
  // lengths and so keeps binary values with NULs intact.
  Mods& Binary(ULONG op, const char* type, std::vector<std::string> values) {
    Item& item = Add(op | LDAP_MOD_BVALUES, type, std::move(values));
    for (std::string& v : item.values)
      item.bervals.push_back(berval{static_cast<ULONG>(v.size()), v.data()});
    // All bervals are pushed before any address is taken, because a later push_back could
    // reallocate the vector and invalidate earlier pointers.
    for (berval& bv : item.bervals) item.bpointers.push_back(&bv);
    item.bpointers.push_back(nullptr);
    item.mod.mod_bvalues = item.bpointers.data();
    return *this;
  }
  // Rebuilds the null-terminated array of LDAPModA pointers on each call. The returned pointer
  // stays valid until the next get() or until the Mods is destroyed.
  LDAPModA** get() {
    pointers_.clear();
    for (auto& item : items_) pointers_.push_back(&item->mod);
    pointers_.push_back(nullptr);
    return pointers_.data();
  }

 private:
  // Holds one LDAPModA together with every buffer its pointers refer to, so the modification and
  // its storage share a lifetime.
  struct Item {
    LDAPModA mod{};
    std::vector<std::string> values;
    std::vector<char*> text;
    std::vector<berval> bervals;
    std::vector<berval*> bpointers;
  };
  Item& Add(ULONG op, const char* type, std::vector<std::string> values) {
    // Items are held by unique_ptr so each Item keeps its address when items_ grows. Otherwise the
    // pointers built into earlier items, and those from get(), could dangle.
    items_.push_back(std::make_unique<Item>());
    Item& item = *items_.back();
    item.mod.mod_op = op;
    item.mod.mod_type = const_cast<PCHAR>(type);
    item.values = std::move(values);
    return item;
  }
  std::vector<std::unique_ptr<Item>> items_;
  std::vector<LDAPModA*> pointers_;
};

// A search result freed with ldap_msgfree.
struct Result {
  // Frees whatever the search left in res when the scope ends, including on early ASSERT returns.
  ~Result() { ldap_msgfree(res); }
  // Starts at kSentinel instead of null so a test can see whether the call stored a result.
  LDAPMessage* res = reinterpret_cast<LDAPMessage*>(kSentinel);
};

TEST(LdapNoServerTest, InitDoesNotContactTheServer) {
  // Bound but not listening, so a connection attempt to this port is refused at once.
  LoopbackSocket closed(false);  // bound, not listening: connections are refused
  ASSERT_NE(closed.port(), 0u);
  // Succeeds although nothing listens, because initialisation does not open a connection.
  LDAP* ld = ldap_initA(P("127.0.0.1"), closed.port());
  ASSERT_NE(ld, nullptr);
  ULONG version = LDAP_VERSION3;
  EXPECT_EQ(ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version), 0u);
  // The first network use is the bind, and this is where the refused connection shows up as
  // LDAP_SERVER_DOWN. The code is reported in three places: the return value, the thread's last
  // error and ld_errno.
  EXPECT_EQ(ldap_simple_bind_sA(ld, nullptr, nullptr),
            static_cast<ULONG>(LDAP_SERVER_DOWN));
  EXPECT_EQ(LdapGetLastError(), static_cast<ULONG>(LDAP_SERVER_DOWN));
  EXPECT_EQ(ld->ld_errno, static_cast<ULONG>(LDAP_SERVER_DOWN));
  l_timeval t{2, 0};
  EXPECT_EQ(ldap_connect(ld, &t), static_cast<ULONG>(LDAP_SERVER_DOWN));
  EXPECT_EQ(ldap_unbind_s(ld), 0u);

  // Unlike ldap_initA, ldap_openA connects immediately, so a refused port gives a null session.
  EXPECT_EQ(ldap_openA(P("127.0.0.1"), closed.port()), nullptr);
  EXPECT_EQ(LdapGetLastError(), static_cast<ULONG>(LDAP_SERVER_DOWN));
}

TEST(LdapNoServerTest, ConnectTimesOutAgainstASilentServer) {
  // The listening socket completes the handshake, so connect succeeds at the TCP level and then
  // waits for an LDAP answer that never comes.
  LoopbackSocket silent(true);  // the kernel completes the handshake; nobody answers
  ASSERT_NE(silent.port(), 0u);
  LDAP* ld = ldap_initA(P("127.0.0.1"), silent.port());
  ASSERT_NE(ld, nullptr);
  // A one-second time-out. The 950 ms lower bound below leaves room for clock granularity while
  // still ruling out an immediate failure.
  l_timeval t{1, 0};
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ldap_connect(ld, &t), static_cast<ULONG>(LDAP_TIMEOUT));
  // The wait ended by the time-out, not by an early failure.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
  EXPECT_EQ(LdapGetLastError(), static_cast<ULONG>(LDAP_TIMEOUT));
  // A negative time-out is rejected as LDAP_PARAM_ERROR; the same session, which is still
  // unconnected, is reused for this check.
  l_timeval negative{-1, 0};
  EXPECT_EQ(ldap_connect(ld, &negative), static_cast<ULONG>(LDAP_PARAM_ERROR));
  ldap_unbind(ld);
}

class LdapServerTest : public kova::test::SlapdTest {
 protected:
  // A version-3 session, bound as `dn` (anonymous for null).
  LDAP* Open(const char* dn = SlapdServer::user_dn(),
             const char* password = SlapdServer::user_password()) {
    // Every session goes into sessions_ as soon as it exists, even if the bind below fails, so
    // TearDown unbinds each one.
    LDAP* ld = ldap_initA(P(server().host()), static_cast<ULONG>(server().port()));
    EXPECT_NE(ld, nullptr);
    if (ld == nullptr) return nullptr;
    sessions_.push_back(ld);
    ULONG version = LDAP_VERSION3;
    EXPECT_EQ(ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version), 0u);
    // P(nullptr) passes null through, which makes the bind anonymous when dn and password are
    // null.
    EXPECT_EQ(ldap_simple_bind_sA(ld, P(dn), P(password)), 0u);
    return ld;
  }
  // Unbinds every session that Open created. Sessions made directly with ldap_initA in a test are
  // unbound by that test.
  void TearDown() override {
    for (LDAP* ld : sessions_) ldap_unbind_s(ld);
  }

  // A fresh folder below the base for one test: cn=<name>,dc=kova,dc=test.
  std::string Folder(LDAP* ld, const std::string& name) {
    // For example, name "Walk" gives the DN "cn=Walk," followed by the server's base DN.
    std::string dn = "cn=" + name + "," + SlapdServer::base_dn();
    Mods mods;
    mods.Text(LDAP_MOD_ADD, "objectClass", {"corvantaFolder"})
        .Text(LDAP_MOD_ADD, "cn", {name});
    // An add failure is reported with the DN but does not stop the test, so the DN is returned
    // either way.
    EXPECT_EQ(ldap_add_sA(ld, P(dn), mods.get()), 0u) << dn;
    return dn;
  }
  std::string AddFile(LDAP* ld, const std::string& parent, const std::string& name,
                      std::vector<std::string> contents) {
    std::string dn = "cn=" + name + "," + parent;
    Mods mods;
    // Text values for naming and class, plus binary contents sent through mod_bvalues so arbitrary
    // bytes are stored exactly.
    mods.Text(LDAP_MOD_ADD, "cn", {name})
        .Text(LDAP_MOD_ADD, "objectClass", {"corvantaFileBinary"})
        .Binary(LDAP_MOD_ADD, kContents, std::move(contents));
    EXPECT_EQ(ldap_add_sA(ld, P(dn), mods.get()), 0u) << dn;
    return dn;
  }
  // The contents values of one entry as read through the library.
  std::vector<std::string> Contents(LDAP* ld, const std::string& dn) {
    Result r;
    // A base-scope search with a null filter reads just the entry at dn.
    EXPECT_EQ(ldap_search_sA(ld, P(dn), LDAP_SCOPE_BASE, nullptr, nullptr, 0, &r.res),
              0u);
    LDAPMessage* entry = ldap_first_entry(ld, r.res);
    std::vector<std::string> out;
    // A failed search or a missing entry yields an empty vector instead of dereferencing null.
    if (entry == nullptr) return out;
    berval** values = ldap_get_values_lenA(ld, entry, P(kContents));
    for (ULONG i = 0; values != nullptr && values[i] != nullptr; ++i)
      out.push_back(Bytes(*values[i]));
    // The values array is freed after it has been copied out by Bytes.
    ldap_value_free_len(values);
    return out;
  }
  // The contents values as the real ldapsearch stores them, one file per value.
  std::vector<std::string> ContentsByLdapsearch(const std::string& dn) {
    // The temporary directory receives one file per value from ldapsearch -T. The files are read
    // back before dir goes out of scope.
    kova::test::TempDir dir;
    kova::test::RunResult r = server().RunTool(
        "ldapsearch", {"-LLL", "-o", "ldif-wrap=no", "-tt", "-T", dir.os_path(), "-b", dn,
                       "-s", "base", "(objectClass=*)", kContents});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // Each value line reads "attr:< file:///path"; values keep their order.
    std::vector<std::string> out;
    const std::string marker = "file://";
    for (size_t at = r.out.find(marker); at != std::string::npos;
         at = r.out.find(marker, at + 1)) {
      // If the last line has no newline, end is npos. substr clamps the oversized count to the
      // rest of the output, so the path is still taken whole.
      size_t end = r.out.find('\n', at);
      out.push_back(kova::test::ReadFileBytes(
          r.out.substr(at + marker.size(), end - at - marker.size())));
    }
    return out;
  }

 private:
  std::vector<LDAP*> sessions_;
};

TEST_F(LdapServerTest, TheDefaultProtocolVersionIsRefusedByTheServer) {
  LDAP* ld = ldap_initA(P(server().host()), static_cast<ULONG>(server().port()));
  ASSERT_NE(ld, nullptr);
  // Before any option is set, the session reports protocol version 2.
  EXPECT_EQ(ld->ld_version, static_cast<ULONG>(LDAP_VERSION2));
  // The connection itself is fine; only the version-2 bind is refused.
  l_timeval t{5, 0};
  EXPECT_EQ(ldap_connect(ld, &t), 0u);
  EXPECT_EQ(
      ldap_simple_bind_sA(ld, P(SlapdServer::user_dn()), P(SlapdServer::user_password())),
      static_cast<ULONG>(LDAP_PROTOCOL_ERROR));
  EXPECT_EQ(LdapGetLastError(), static_cast<ULONG>(LDAP_PROTOCOL_ERROR));
  ldap_unbind_s(ld);
}

TEST_F(LdapServerTest, BindsReportTheServersVerdict) {
  struct Row {
    const char* name;
    const char* dn;
    const char* password;
    // A nonzero method sends the row through ldap_bind_sA with that method instead.
    ULONG method;  // 0: ldap_simple_bind_sA
    ULONG expected;
  };
  const std::vector<Row> rows = {
      {"anonymous", nullptr, nullptr, 0, LDAP_SUCCESS},
      {"anonymous, empty dn", "", nullptr, 0, LDAP_SUCCESS},
      {"user", SlapdServer::user_dn(), SlapdServer::user_password(), 0, LDAP_SUCCESS},
      {"root, method simple", SlapdServer::root_dn(), SlapdServer::root_password(),
       LDAP_AUTH_SIMPLE, LDAP_SUCCESS},
      {"anonymous, method simple", nullptr, nullptr, LDAP_AUTH_SIMPLE, LDAP_SUCCESS},
      {"wrong password", SlapdServer::user_dn(), "nope", 0, LDAP_INVALID_CREDENTIALS},
      {"unknown dn", "cn=nobody,dc=kova,dc=test", "x", LDAP_AUTH_SIMPLE,
       LDAP_INVALID_CREDENTIALS},
      {"empty password", SlapdServer::user_dn(), "", 0, LDAP_UNWILLING_TO_PERFORM},
      {"invalid dn", "no-equals-sign", "x", 0, LDAP_INVALID_DN_SYNTAX},
      {"negotiate without Kerberos", nullptr, nullptr, LDAP_AUTH_NEGOTIATE,
       LDAP_AUTH_METHOD_NOT_SUPPORTED},
      {"other method", nullptr, nullptr, LDAP_AUTH_DIGEST,
       LDAP_AUTH_METHOD_NOT_SUPPORTED},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Each row gets its own session, so a failed bind cannot affect the next row.
    LDAP* ld = ldap_initA(P(server().host()), static_cast<ULONG>(server().port()));
    ASSERT_NE(ld, nullptr);
    ULONG version = LDAP_VERSION3;
    ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version), 0u);
    ULONG rc = row.method == 0 ? ldap_simple_bind_sA(ld, P(row.dn), P(row.password))
                               : ldap_bind_sA(ld, P(row.dn), P(row.password), row.method);
    EXPECT_EQ(rc, row.expected);
    EXPECT_EQ(ld->ld_errno, row.expected);
    // Only failing rows check LdapGetLastError. Rows that succeed compare only the return value
    // and ld_errno.
    if (row.expected != LDAP_SUCCESS) {
      EXPECT_EQ(LdapGetLastError(), row.expected);
    }
    ldap_unbind_s(ld);
  }
}

TEST_F(LdapServerTest, ConnectWithATimeOutLeavesAUsableSession) {
  LDAP* ld = ldap_initA(P(server().host()), static_cast<ULONG>(server().port()));
  ASSERT_NE(ld, nullptr);
  ULONG version = LDAP_VERSION3;
  ASSERT_EQ(ldap_set_option(ld, LDAP_OPT_PROTOCOL_VERSION, &version), 0u);
  l_timeval t{5, 0};
  ASSERT_EQ(ldap_connect(ld, &t), 0u);
  // A second connect on a connected session returns success, even with a null time-out.
  EXPECT_EQ(ldap_connect(ld, nullptr), 0u) << "a connected session stays connected";
  ASSERT_EQ(ldap_simple_bind_sA(ld, nullptr, nullptr), 0u);
  Result r;
  EXPECT_EQ(ldap_search_sA(ld, P(SlapdServer::base_dn()), LDAP_SCOPE_BASE, nullptr,
                           nullptr, 0, &r.res),
            0u);
  EXPECT_EQ(ldap_count_entries(ld, r.res), 1u);
  ldap_unbind_s(ld);

  // The host list is tried in order; "name:port" overrides the port argument.
  std::string hosts = "127.0.0.1:" + std::to_string(server().port());
  LDAP* listed = ldap_openA(P(hosts), 1);
  ASSERT_NE(listed, nullptr);
  ldap_unbind(listed);
}

TEST_F(LdapServerTest, SearchScopesWalkEntriesAttributesAndValues) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Walk");
  // A four-byte value with an embedded NUL and a high byte, built with an explicit length because
  // the literal would otherwise end at the NUL.
  const std::string with_zero("x\0y\xff", 4);
  const std::string a = AddFile(ld, folder, "a.ini", {with_zero});
  AddFile(ld, folder, "b.ini", {"first", "second"});
  const std::string sub = "cn=Sub," + folder;
  Mods mods;
  mods.Text(LDAP_MOD_ADD, "objectClass", {"corvantaFolder"})
      .Text(LDAP_MOD_ADD, "cn", {"Sub"});
  ASSERT_EQ(ldap_add_sA(ld, P(sub), mods.get()), 0u);
  AddFile(ld, sub, "c.ini", {"c"});

  LDAP* reader = Open(nullptr, nullptr);  // anonymous read
  // Expected counts under folder Walk: base gives 1 (the folder itself); one level gives 3 (a.ini,
  // b.ini, Sub); subtree gives 5 (those four plus c.ini under Sub).
  for (auto [scope, count] : {std::pair{LDAP_SCOPE_BASE, 1u},
                              {LDAP_SCOPE_ONELEVEL, 3u},
                              {LDAP_SCOPE_SUBTREE, 5u}}) {
    SCOPED_TRACE(scope);
    Result r;
    ASSERT_EQ(ldap_search_sA(reader, P(folder), scope, P("(objectClass=*)"), nullptr, 0,
                             &r.res),
              0u);
    EXPECT_EQ(ldap_count_entries(reader, r.res), count);
    ULONG walked = 0;
    // The first/next walk must reach the same number of entries that ldap_count_entries reports.
    for (LDAPMessage* e = ldap_first_entry(reader, r.res); e != nullptr;
         e = ldap_next_entry(reader, e))
      ++walked;
    EXPECT_EQ(walked, count);
  }

  Result r;
  // Asking for exactly three attributes, with the list ending in null, lets the order check below
  // expect exactly those names.
  PCHAR attrs[] = {P("cn"), P("objectClass"), P(kContents), nullptr};
  ASSERT_EQ(ldap_search_sA(reader, P(a), LDAP_SCOPE_BASE, nullptr, attrs, 0, &r.res), 0u);
  LDAPMessage* entry = ldap_first_entry(reader, r.res);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ldap_next_entry(reader, entry), nullptr);
  PCHAR dn = ldap_get_dnA(reader, entry);
  EXPECT_STREQ(dn, a.c_str());
  ldap_memfreeA(dn);

  // Attributes come in the order the server stored them.
  std::vector<std::string> names;
  // The BerElement cursor is filled in by ldap_first_attributeA, carried through
  // ldap_next_attributeA, and released with ber_free after the loop.
  BerElement* cursor = nullptr;
  for (PCHAR name = ldap_first_attributeA(reader, entry, &cursor); name != nullptr;
       name = ldap_next_attributeA(reader, entry, cursor)) {
    names.emplace_back(name);
    // Each returned attribute name is an allocation of its own and is freed inside the loop.
    ldap_memfreeA(name);
  }
  ber_free(cursor, 0);
  EXPECT_EQ(names, (std::vector<std::string>{"cn", "objectClass", kContents}));

  // The lookup is by "CN" while the entry holds "cn", so attribute names are matched regardless of
  // case.
  PCHAR* cn = ldap_get_valuesA(reader, entry, P("CN"));
  EXPECT_EQ(TextValues(cn), std::vector<std::string>{"a.ini"});
  EXPECT_EQ(ldap_count_valuesA(cn), 1u);
  ldap_value_freeA(cn);
  // A text read of a binary value stops at its first NUL.
  PCHAR* as_text = ldap_get_valuesA(reader, entry, P(kContents));
  // The stored value is "x\0y\xff", so a text read yields just "x".
  EXPECT_EQ(TextValues(as_text), std::vector<std::string>{"x"});
  ldap_value_freeA(as_text);
  berval** binary = ldap_get_values_lenA(reader, entry, P(kContents));
  ASSERT_NE(binary, nullptr);
  ASSERT_NE(binary[0], nullptr);
  EXPECT_EQ(Bytes(*binary[0]), with_zero);
  // The single-value array ends right after its first element.
  EXPECT_EQ(binary[1], nullptr);
  ldap_value_free_len(binary);

  EXPECT_EQ(ldap_get_valuesA(reader, entry, P("description")), nullptr);
  // A missing attribute gives a null array and sets the last error to LDAP_NO_SUCH_ATTRIBUTE.
  EXPECT_EQ(LdapGetLastError(), static_cast<ULONG>(LDAP_NO_SUCH_ATTRIBUTE));
  EXPECT_EQ(Contents(reader, "cn=b.ini," + folder),
            (std::vector<std::string>{"first", "second"}));
}

TEST_F(LdapServerTest, FailedSearchesStillHandBackAResult) {
  LDAP* ld = Open(nullptr, nullptr);
  ASSERT_NE(ld, nullptr);
  struct Row {
    const char* base;
    const char* filter;
    ULONG expected;
  };
  // One row each for a base that does not exist, a base DN that does not parse, and an unbalanced
  // filter.
  for (const Row& row : {Row{"cn=missing,dc=kova,dc=test", nullptr, LDAP_NO_SUCH_OBJECT},
                         Row{"CN=a.ini,garbage", nullptr, LDAP_INVALID_DN_SYNTAX},
                         Row{SlapdServer::base_dn(), "(cn=a", LDAP_FILTER_ERROR}}) {
    SCOPED_TRACE(row.base);
    Result r;
    EXPECT_EQ(ldap_search_sA(ld, P(row.base), LDAP_SCOPE_SUBTREE, P(row.filter), nullptr,
                             0, &r.res),
              row.expected);
    EXPECT_EQ(LdapGetLastError(), row.expected);
    EXPECT_EQ(ld->ld_errno, row.expected);
    // kSentinel is set first, so matching row.expected proves ldap_get_option actually wrote the
    // number.
    ULONG number = kSentinel;
    EXPECT_EQ(ldap_get_option(ld, LDAP_OPT_ERROR_NUMBER, &number), 0u);
    EXPECT_EQ(number, row.expected);
    // Some failures may hand back no message at all, so the result is inspected only when one
    // exists. When it does exist, it holds no entries and carries the same code.
    if (r.res != nullptr) {
      EXPECT_EQ(ldap_count_entries(ld, r.res), 0u);
      // Passing 0 as the last argument leaves r.res allocated so that Result can free it.
      EXPECT_EQ(ldap_result2error(ld, r.res, 0), row.expected);
    }
  }
}

// The server's own words for a refusal are handed out until a call that ends
// without an answer from the server.
TEST_F(LdapServerTest, TheServersDiagnosticLastsUntilACallWithoutAnAnswer) {
  LDAP* ld = Open(nullptr, nullptr);
  ASSERT_NE(ld, nullptr);
  Mods mods;
  mods.Text(LDAP_MOD_ADD, "objectClass", {"corvantaFolder"})
      .Text(LDAP_MOD_ADD, "cn", {"anonymous"});
  const std::string dn = std::string("cn=anonymous,") + SlapdServer::base_dn();
  // An anonymous session may not add entries, so the server refuses and attaches its own
  // diagnostic text.
  EXPECT_NE(ldap_add_sA(ld, P(dn), mods.get()), 0u);
  PCHAR reason = nullptr;
  ASSERT_EQ(ldap_get_option(ld, LDAP_OPT_SERVER_ERROR, &reason), 0u);
  ASSERT_NE(reason, nullptr);
  EXPECT_STRNE(reason, "");
  // The diagnostic string is returned as a copy that the caller frees.
  ldap_memfreeA(reason);

  // A filter the library refuses itself: no request, so no diagnostic.
  Result r;
  EXPECT_EQ(ldap_search_sA(ld, P(SlapdServer::base_dn()), LDAP_SCOPE_BASE, P("(cn=a"),
                           nullptr, 0, &r.res),
            static_cast<ULONG>(LDAP_FILTER_ERROR));
  // A non-null value is stored first, so a null afterwards proves the option was overwritten with
  // null.
  reason = P("sentinel");
  ASSERT_EQ(ldap_get_option(ld, LDAP_OPT_SERVER_ERROR, &reason), 0u);
  EXPECT_EQ(reason, nullptr);
}

TEST_F(LdapServerTest, StoredBytesMatchWhatLdapsearchReads) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Bytes");
  // 200000 bytes, each set from i * 7 % 251. For example, i = 36 gives 252 % 251 = 1, so the bytes
  // cycle through 0 to 250 with no run of repeats.
  std::string large(200000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  // Two values: a short one with NULs, CR, LF and a high byte, then the large one. Both readers
  // must return them in this order.
  const std::vector<std::string> values = {std::string("\0\0\r\n\x80", 5), large};
  const std::string dn = AddFile(ld, folder, "data.bin", values);
  // Compared without printing 200 kB on a mismatch.
  const std::vector<std::string> stored = ContentsByLdapsearch(dn);
  // EXPECT_TRUE on == is used instead of EXPECT_EQ so a mismatch prints a count and not the 200 kB
  // of data.
  EXPECT_TRUE(stored == values) << stored.size() << " values from ldapsearch";
  const std::vector<std::string> read = Contents(ld, dn);
  EXPECT_TRUE(read == values) << read.size() << " values from the library";
}

TEST_F(LdapServerTest, ModifyReplacesAddsAndDeletesBinaryValues) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Modify");
  const std::string dn = AddFile(ld, folder, "m.ini", {"old"});

  Mods replace;
  // The replace drops the single "old" value and installs two values, the first of which contains
  // a NUL.
  replace.Binary(LDAP_MOD_REPLACE, kContents, {std::string("new\0one", 7), "two"});
  ASSERT_EQ(ldap_modify_sA(ld, P(dn), replace.get()), 0u);
  EXPECT_EQ(ContentsByLdapsearch(dn),
            (std::vector<std::string>{std::string("new\0one", 7), "two"}));

  Mods add;
  add.Binary(LDAP_MOD_ADD, kContents, {"three"});
  // The extended modify with null controls behaves like the plain modify for this add.
  ASSERT_EQ(ldap_modify_ext_sA(ld, P(dn), add.get(), nullptr, nullptr), 0u);
  Mods remove;
  remove.Binary(LDAP_MOD_DELETE, kContents, {"two"});
  ASSERT_EQ(ldap_modify_sA(ld, P(dn), remove.get()), 0u);
  // Adding "three" and then deleting "two" leaves the NUL value followed by "three".
  EXPECT_EQ(Contents(ld, dn),
            (std::vector<std::string>{std::string("new\0one", 7), "three"}));

  Mods duplicate;
  duplicate.Binary(LDAP_MOD_ADD, kContents, {"three"});
  // The server refuses a value that is already present.
  EXPECT_EQ(ldap_modify_sA(ld, P(dn), duplicate.get()),
            static_cast<ULONG>(LDAP_ATTRIBUTE_OR_VALUE_EXISTS));
  Mods bad_op;
  // An op of 7 is not add, delete or replace, and it is rejected as LDAP_PARAM_ERROR.
  bad_op.Text(7, "cn", {"x"});
  EXPECT_EQ(ldap_modify_sA(ld, P(dn), bad_op.get()),
            static_cast<ULONG>(LDAP_PARAM_ERROR));

  // The whole attribute goes with a null value list.
  Mods clear;
  clear.Binary(LDAP_MOD_DELETE, kContents, {});
  // Binary() with no values leaves mod_bvalues pointing at an array holding only a null. Replacing
  // that pointer with null sends a delete with no value list, which removes the attribute as a
  // whole.
  clear.get()[0]->mod_bvalues = nullptr;
  ASSERT_EQ(ldap_modify_sA(ld, P(dn), clear.get()), 0u);
  EXPECT_TRUE(Contents(ld, dn).empty());
}

// A server control goes out with the extended modify: an assertion (RFC 4528) on
// the entry's entryCSN lets the modify through while it holds and fails it with
// the server's 122 afterwards; a compare of the stamp tells the same.
TEST_F(LdapServerTest, ExtendedModifyCarriesAnAssertionControl) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  // The folder is created inline; its DN only serves as the parent of a.ini.
  const std::string dn = AddFile(ld, Folder(ld, "Assert"), "a.ini", {"old"});
  std::string csn;
  {
    Result r;
    char* attrs[] = {P("entryCSN"), nullptr};
    ASSERT_EQ(ldap_search_sA(ld, P(dn), LDAP_SCOPE_BASE, nullptr, attrs, 0, &r.res), 0u);
    berval** values =
        ldap_get_values_lenA(ld, ldap_first_entry(ld, r.res), P("entryCSN"));
    ASSERT_NE(values, nullptr);
    // The entry's first entryCSN value, read as raw bytes. It is compared against later and
    // embedded in the assertion filter.
    csn = Bytes(*values[0]);
    ldap_value_free_len(values);
  }
  // equalityMatch [3] { "entryCSN", csn }
  std::string filter = std::string("\x04\x08") + "entryCSN";
  filter += static_cast<char>(0x04);
  filter += static_cast<char>(csn.size());
  // The outer length counts the attribute element, the value's tag and length bytes, and the csn
  // bytes that follow.
  filter = "\xA3" + std::string(1, static_cast<char>(filter.size() + csn.size())) +
           filter + csn;
  LDAPControlA control{};
  control.ldctl_oid = P("1.3.6.1.1.12");
  control.ldctl_value = {static_cast<ULONG>(filter.size()), filter.data()};
  // The control is critical, so the server has to evaluate the assertion rather than ignore it.
  control.ldctl_iscritical = TRUE;
  PLDAPControlA controls[] = {&control, nullptr};
  // The berval points into csn, which stays alive and unchanged for the rest of the test.
  berval stamp{static_cast<ULONG>(csn.size()), csn.data()};
  EXPECT_EQ(
      ldap_compare_ext_sA(ld, P(dn), P("entryCSN"), nullptr, &stamp, nullptr, nullptr),
      static_cast<ULONG>(LDAP_COMPARE_TRUE));

  Mods first;
  first.Binary(LDAP_MOD_REPLACE, kContents, {"first"});
  // The first modify passes because entryCSN still equals the stamp, and the change gives the
  // entry a new CSN.
  ASSERT_EQ(ldap_modify_ext_sA(ld, P(dn), first.get(), controls, nullptr), 0u);
  Mods second;
  second.Binary(LDAP_MOD_REPLACE, kContents, {"second"});
  // The second modify carries the same, now stale assertion, so the server fails it and the value
  // stays "first".
  EXPECT_EQ(ldap_modify_ext_sA(ld, P(dn), second.get(), controls, nullptr), 122u);
  EXPECT_EQ(LdapGetLastError(), 122u);
  EXPECT_EQ(ContentsByLdapsearch(dn), std::vector<std::string>{"first"});
  EXPECT_EQ(
      ldap_compare_ext_sA(ld, P(dn), P("entryCSN"), nullptr, &stamp, nullptr, nullptr),
      static_cast<ULONG>(LDAP_COMPARE_FALSE));
}

TEST_F(LdapServerTest, RenameMovesLeavesAndFoldersWithTheirChildren) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Rename");
  const std::string target = Folder(ld, "RenameTarget");
  const std::string file = AddFile(ld, folder, "r.ini", {"r"});

  // Renames the leaf in place (null new superior). The last-but-two argument of 1 drops the old
  // RDN value, so the old DN stops existing.
  ASSERT_EQ(ldap_rename_ext_sA(ld, P(file), P("cn=s.ini"), nullptr, 1, nullptr, nullptr),
            0u);
  EXPECT_EQ(Contents(ld, "cn=s.ini," + folder), std::vector<std::string>{"r"});
  Result gone;
  EXPECT_EQ(ldap_search_sA(ld, P(file), LDAP_SCOPE_BASE, nullptr, nullptr, 0, &gone.res),
            static_cast<ULONG>(LDAP_NO_SUCH_OBJECT));

  // A non-leaf entry moves under a new parent with its subtree.
  ASSERT_EQ(
      ldap_rename_ext_sA(ld, P(folder), P("cn=Moved"), P(target), 1, nullptr, nullptr),
      0u);
  EXPECT_EQ(Contents(ld, "cn=s.ini,cn=Moved," + target), std::vector<std::string>{"r"});

  EXPECT_EQ(ldap_rename_ext_sA(ld, P("cn=absent," + target), P("cn=x"), nullptr, 1,
                               nullptr, nullptr),
            static_cast<ULONG>(LDAP_NO_SUCH_OBJECT));
  // t.ini is renamed to cn=Moved under target, where the moved folder already sits, so the server
  // reports the name as taken.
  AddFile(ld, target, "t.ini", {"t"});
  EXPECT_EQ(ldap_rename_ext_sA(ld, P("cn=t.ini," + target), P("cn=Moved"), nullptr, 1,
                               nullptr, nullptr),
            static_cast<ULONG>(LDAP_ALREADY_EXISTS));
}

TEST_F(LdapServerTest, DeleteAndAddReportTheServersCodes) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Delete");
  const std::string file = AddFile(ld, folder, "d.ini", {"d"});

  // The folder still holds d.ini, so it cannot be deleted yet.
  EXPECT_EQ(ldap_delete_sA(ld, P(folder)),
            static_cast<ULONG>(LDAP_NOT_ALLOWED_ON_NONLEAF));
  EXPECT_EQ(LdapGetLastError(), static_cast<ULONG>(LDAP_NOT_ALLOWED_ON_NONLEAF));
  Mods again;
  again.Text(LDAP_MOD_ADD, "cn", {"d.ini"})
      .Text(LDAP_MOD_ADD, "objectClass", {"corvantaFileBinary"});
  EXPECT_EQ(ldap_add_sA(ld, P(file), again.get()),
            static_cast<ULONG>(LDAP_ALREADY_EXISTS));
  // Deleting the leaf first makes the folder a leaf, and then the extended delete succeeds.
  EXPECT_EQ(ldap_delete_sA(ld, P(file)), 0u);
  EXPECT_EQ(ldap_delete_ext_sA(ld, P(folder), nullptr, nullptr), 0u);
  EXPECT_EQ(ldap_delete_sA(ld, P(folder)), static_cast<ULONG>(LDAP_NO_SUCH_OBJECT));

  LDAP* anonymous = Open(nullptr, nullptr);
  Mods folder_mods;
  folder_mods.Text(LDAP_MOD_ADD, "objectClass", {"corvantaFolder"})
      .Text(LDAP_MOD_ADD, "cn", {"Anon"});
  ULONG rc = ldap_add_sA(anonymous, P("cn=Anon,dc=kova,dc=test"), folder_mods.get());
  // Either refusal code is accepted, because the server may answer an anonymous add with either
  // one.
  EXPECT_TRUE(rc == LDAP_STRONG_AUTH_REQUIRED || rc == LDAP_INSUFFICIENT_RIGHTS) << rc;
  EXPECT_EQ(LdapGetLastError(), rc);
}

TEST_F(LdapServerTest, AsynchronousCallsDeliverThroughResult) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Async");

  Mods mods;
  mods.Text(LDAP_MOD_ADD, "cn", {"q.ini"})
      .Text(LDAP_MOD_ADD, "objectClass", {"corvantaFileBinary"})
      .Binary(LDAP_MOD_ADD, kContents, {"q"});
  const std::string file = "cn=q.ini," + folder;
  // The asynchronous add returns a message id at once, or -1 if the request could not be sent.
  ULONG add = ldap_addA(ld, P(file), mods.get());
  ASSERT_NE(add, static_cast<ULONG>(-1));
  LDAPMessage* res = nullptr;
  ASSERT_EQ(ldap_result(ld, add, LDAP_MSG_ALL, nullptr, &res),
            static_cast<ULONG>(LDAP_RES_ADD));
  EXPECT_EQ(res->lm_msgid, add);
  // A nonzero last argument frees res, so the same pointer can be reused for the next ldap_result.
  EXPECT_EQ(ldap_result2error(ld, res, 1), 0u);

  // One message at a time: the entries, then the final result.
  ULONG search = ldap_searchA(ld, P(folder), LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0);
  ASSERT_NE(search, static_cast<ULONG>(-1));
  std::vector<ULONG> types;
  for (;;) {
    l_timeval t{10, 0};
    // LDAP_MSG_ONE hands back a single message per call. A return of 0 means the 10 s time-out
    // passed, and -1 means an error; both stop the test.
    ULONG type = ldap_result(ld, search, LDAP_MSG_ONE, &t, &res);
    ASSERT_NE(type, 0u);
    ASSERT_NE(type, static_cast<ULONG>(-1));
    types.push_back(type);
    if (type == LDAP_RES_SEARCH_ENTRY) {
      EXPECT_NE(ldap_first_entry(ld, res), nullptr);
    }
    // Called for every message so each one is freed, entries as well as the final result.
    ULONG code = ldap_result2error(ld, res, 1);
    if (type == LDAP_RES_SEARCH_RESULT) {
      EXPECT_EQ(code, 0u);
      break;
    }
  }
  // The subtree holds the folder and q.ini, so two entries arrive before the final result.
  EXPECT_EQ(types, (std::vector<ULONG>{LDAP_RES_SEARCH_ENTRY, LDAP_RES_SEARCH_ENTRY,
                                       LDAP_RES_SEARCH_RESULT}));

  EXPECT_EQ(ldap_compare_sA(ld, P(file), P("cn"), P("q.ini")),
            static_cast<ULONG>(LDAP_COMPARE_TRUE));
  berval other{1, P("z")};
  EXPECT_EQ(
      ldap_compare_ext_sA(ld, P(file), P(kContents), nullptr, &other, nullptr, nullptr),
      static_cast<ULONG>(LDAP_COMPARE_FALSE));
  ULONG number = kSentinel;
  berval same{1, P("q")};
  // The asynchronous compare returns 0 and stores its message id in number. The TRUE verdict then
  // arrives as the code of the result message.
  ASSERT_EQ(ldap_compare_extA(ld, P(file), P(kContents), nullptr, &same, nullptr, nullptr,
                              &number),
            0u);
  ASSERT_EQ(ldap_result(ld, number, LDAP_MSG_ALL, nullptr, &res),
            static_cast<ULONG>(LDAP_RES_COMPARE));
  EXPECT_EQ(ldap_result2error(ld, res, 1), static_cast<ULONG>(LDAP_COMPARE_TRUE));

  // ldap_modrdn2A returns a message id directly; the final 1 removes the old RDN value.
  ULONG rename = ldap_modrdn2A(ld, P(file), P("cn=w.ini"), 1);
  ASSERT_NE(rename, static_cast<ULONG>(-1));
  ASSERT_EQ(ldap_result(ld, rename, LDAP_MSG_ALL, nullptr, &res),
            static_cast<ULONG>(LDAP_RES_MODRDN));
  EXPECT_EQ(ldap_result2error(ld, res, 1), 0u);
  ULONG del = kSentinel;
  ASSERT_EQ(ldap_delete_extA(ld, P("cn=w.ini," + folder), nullptr, nullptr, &del), 0u);
  ASSERT_EQ(ldap_result(ld, del, LDAP_MSG_ALL, nullptr, &res),
            static_cast<ULONG>(LDAP_RES_DELETE));
  EXPECT_EQ(ldap_result2error(ld, res, 1), 0u);

  // A search left pending is cancelled by its message id without its results ever being read.
  ULONG pending = ldap_searchA(ld, P(folder), LDAP_SCOPE_SUBTREE, nullptr, nullptr, 0);
  EXPECT_EQ(ldap_abandon(ld, pending), 0u);
}

TEST_F(LdapServerTest, SizeLimitsComeFromTheSessionOrTheCall) {
  LDAP* ld = Open();
  ASSERT_NE(ld, nullptr);
  const std::string folder = Folder(ld, "Limits");
  for (const char* name : {"1.ini", "2.ini", "3.ini"}) AddFile(ld, folder, name, {"x"});

  // A session-wide limit of 2 against three children truncates the result. The search reports
  // LDAP_SIZELIMIT_EXCEEDED but still hands back the two entries.
  ld->ld_sizelimit = 2;  // older callers set the field directly
  Result r;
  EXPECT_EQ(
      ldap_search_sA(ld, P(folder), LDAP_SCOPE_ONELEVEL, nullptr, nullptr, 0, &r.res),
      static_cast<ULONG>(LDAP_SIZELIMIT_EXCEEDED));
  EXPECT_EQ(ldap_count_entries(ld, r.res), 2u);
  // Reset to 0 so the later calls are not capped by the session limit.
  ld->ld_sizelimit = 0;

  ULONG number = kSentinel;
  // Arguments after the null attribute list: attrsonly 1, no controls, time limit 0 and size limit
  // 1 for this call alone. The message id goes into number.
  ASSERT_EQ(ldap_search_extA(ld, P(folder), LDAP_SCOPE_ONELEVEL, nullptr, nullptr, 1,
                             nullptr, nullptr, 0, 1, &number),
            0u);
  LDAPMessage* res = nullptr;
  ASSERT_NE(ldap_result(ld, number, LDAP_MSG_ALL, nullptr, &res), static_cast<ULONG>(-1));
  EXPECT_EQ(ldap_count_entries(ld, res), 1u);
  // The truncated search delivers its one entry, and the final code shows the limit was hit.
  EXPECT_EQ(ldap_result2error(ld, res, 1), static_cast<ULONG>(LDAP_SIZELIMIT_EXCEEDED));

  Result timed;
  l_timeval t{10, 0};
  // With the session limit cleared, a search with its own 10 s time-out returns all three
  // children.
  EXPECT_EQ(ldap_search_stA(ld, P(folder), LDAP_SCOPE_ONELEVEL, nullptr, nullptr, 0, &t,
                            &timed.res),
            0u);
  EXPECT_EQ(ldap_count_entries(ld, timed.res), 3u);
}

TEST_F(LdapServerTest, TlsIsRefusedByAServerWithoutCertificates) {
  LDAP* ld = Open(nullptr, nullptr);
  ASSERT_NE(ld, nullptr);
  ULONG server_code = kSentinel;
  LDAPMessage* res = reinterpret_cast<LDAPMessage*>(kSentinel);
  // Both out parameters are preset to kSentinel values so the test can see that the call overwrote
  // them.
  ULONG rc = ldap_start_tls_sA(ld, &server_code, &res, nullptr, nullptr);
  EXPECT_NE(rc, 0u);
  // The server's refusal code is returned both as the call's result and through server_code, and
  // res comes back null.
  EXPECT_EQ(server_code, rc);
  EXPECT_EQ(res, nullptr);
  EXPECT_EQ(LdapGetLastError(), rc);
  EXPECT_EQ(ldap_stop_tls_s(ld), 0);

  // ldaps against a plain port cannot complete its handshake.
  LDAP* secure =
      ldap_sslinitA(P(server().host()), static_cast<ULONG>(server().port()), 1);
  ASSERT_NE(secure, nullptr);
  ULONG on = kSentinel;
  EXPECT_EQ(ldap_get_option(secure, LDAP_OPT_SSL, &on), 0u);
  EXPECT_EQ(on, 1u);
  ULONG version = LDAP_VERSION3;
  ldap_set_option(secure, LDAP_OPT_PROTOCOL_VERSION, &version);
  // The bind fails because the server on this port speaks plain LDAP and cannot complete an SSL
  // handshake.
  EXPECT_NE(ldap_simple_bind_sA(secure, nullptr, nullptr), 0u);
  ldap_unbind(secure);
}

}  // namespace
