// The directory object without a server: error texts and codes, the shared
// block's part in them, credentials kept in the settings and the block, and the
// failures that need no directory server.
#include "ldap/ldap_directory.h"

#include <gtest/gtest.h>

#include <string>

#include "files/error_message.h"
#include "ldap/testing/ldap_error_text.h"
#include "objbase.h"
#include "tests/test_util.h"

namespace kova {
namespace {

// Builds a name from the running test's name and the process id, such as
// "dir-ReportErrorMapsTheCodeAndShowsOnlyWhenAsked-1234". Each directory and each CLDAPSharedInfo
// in a test is keyed by it, so the shared state differs between tests and between processes
// running at once.
std::string UniqueKova() {
  const ::testing::TestInfo* info =
      ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string("dir-") + info->name() + "-" + std::to_string(GetCurrentProcessId());
}

class LDAPDirectoryTest : public test::IsolatedTest {
 protected:
  // The library must load before any test runs. CoInitialize's result counts as success when it is
  // S_OK or S_FALSE, which are both non-negative. TearDown balances either result with
  // CoUninitialize.
  void SetUp() override {
    ASSERT_TRUE(api_.Load());
    ASSERT_GE(CoInitialize(nullptr), 0);
  }
  void TearDown() override { CoUninitialize(); }

  // Builds the expected text with the same loaded library the test holds, so tests never hard-code
  // an error message.
  std::string TextFor(ULONG ldapCode, const LDAPSettings& settings,
                      const std::string& reason = "") {
    return test::LdapErrorText(api_, ldapCode, settings, reason);
  }

  LDAPApi api_;
  std::string kova_ = UniqueKova();
};

// A new object reports code 0 until something is reported. ReportError writes the text when it is
// given one, and it shows a box and sets the shared last error only when the show flag is TRUE.
TEST_F(LDAPDirectoryTest, ReportErrorMapsTheCodeAndShowsOnlyWhenAsked) {
  CLDAPDirectory directory(nullptr, kova_);
  EXPECT_EQ(directory.GetCurrentError(), api_.LdapMapErrorToWin32(0));
  EXPECT_EQ(directory.GetErrorText(), "LDAP: Unknown Error");

  std::string text = "sentinel";
  directory.ReportError(LDAP_NO_SUCH_OBJECT, FALSE, &text);
  EXPECT_EQ(text, TextFor(LDAP_NO_SUCH_OBJECT, LDAPSettings()));
  EXPECT_EQ(directory.GetCurrentError(), api_.LdapMapErrorToWin32(LDAP_NO_SUCH_OBJECT));
  EXPECT_TRUE(MessageBoxLines().empty());
  // Without the show flag the shared last error is left alone.
  CLDAPSharedInfo shared(kova_);
  EXPECT_EQ(shared.GetLastLDAPError(), 0u);

  // The show flag both stores the code in the shared block and shows exactly one box with the
  // product caption.
  directory.ReportError(LDAP_INSUFFICIENT_RIGHTS, TRUE, nullptr);
  EXPECT_EQ(shared.GetLastLDAPError(), ULONG(LDAP_INSUFFICIENT_RIGHTS));
  const std::vector<std::string> boxes = MessageBoxLines();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].find("\"caption\":\"Corvanta\""), std::string::npos) << boxes[0];
  EXPECT_NE(boxes[0].find("\"text\":\"LDAP: "), std::string::npos) << boxes[0];

  // A reported code of 0 records it and says nothing.
  text = "sentinel";
  // A code of 0 leaves the caller's text untouched and adds no box.
  directory.ReportError(0, FALSE, &text);
  EXPECT_EQ(text, "sentinel");
  EXPECT_EQ(MessageBoxLines().size(), 1u);
}

// While the shared last error is non-zero, every object on the same key reports it in place of its
// own. Clearing the shared error brings back the object's own code, LDAP_NO_SUCH_OBJECT here.
TEST_F(LDAPDirectoryTest, TheSharedLastErrorOutranksTheObjectsOwn) {
  CLDAPDirectory first(nullptr, kova_);
  CLDAPDirectory second(nullptr, kova_);
  std::string text;
  second.ReportError(LDAP_NO_SUCH_OBJECT, FALSE, &text);
  first.ReportError(LDAP_INVALID_CREDENTIALS, TRUE, &text);
  EXPECT_EQ(second.GetCurrentError(), api_.LdapMapErrorToWin32(LDAP_INVALID_CREDENTIALS));
  EXPECT_EQ(second.GetErrorText(), TextFor(LDAP_INVALID_CREDENTIALS, LDAPSettings()));
  CLDAPSharedInfo(kova_).SetLastLDAPError(0);
  EXPECT_EQ(second.GetCurrentError(), api_.LdapMapErrorToWin32(LDAP_NO_SUCH_OBJECT));
}

TEST_F(LDAPDirectoryTest, CredentialsGoIntoTheSettingsAndTheSharedBlock) {
  LDAPSettings settings;
  settings.host = "ldap.example";
  CLDAPDirectory directory(&settings, kova_);
  directory.SetUserName("cn=someone");
  // The password is 300 characters long. The settings and the directory keep all of it, but the
  // shared block hands back only the first 259.
  directory.SetPassword(std::string(300, 'p'));
  EXPECT_EQ(settings.userName, "cn=someone");
  EXPECT_EQ(directory.GetUserName(), "cn=someone");
  EXPECT_EQ(settings.password, std::string(300, 'p'));
  EXPECT_EQ(directory.GetHost(), "ldap.example");
  CLDAPSharedInfo shared(kova_);
  EXPECT_EQ(shared.GetUserName(), "cn=someone");
  EXPECT_EQ(shared.GetPassword(), std::string(259, 'p'));
}

// Nothing listens on port 9 of the local host. With no prompt to ask for credentials, each Connect
// fails as LDAP_USER_CANCELLED and shows one box. The stored password is kept, and the shared
// cancelled flag stays clear.
TEST_F(LDAPDirectoryTest, WithoutAPromptComponentEveryConnectFailsAsCancelled) {
  LDAPSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 9;
  settings.password = "stored";
  CLDAPDirectory directory(&settings, kova_);
  // Two attempts prove that the first attempt leaves nothing behind that stops the second from
  // asking again.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    std::string text;
    EXPECT_FALSE(directory.Connect(&text));
    EXPECT_EQ(text, TextFor(LDAP_USER_CANCELLED, settings));
    EXPECT_EQ(directory.GetCurrentError(), api_.LdapMapErrorToWin32(LDAP_USER_CANCELLED));
    // No prompt was shown, so nothing was cancelled: the next attempt asks again.
    EXPECT_EQ(MessageBoxLines().size(), std::size_t(attempt));
    EXPECT_EQ(settings.password, "stored");
    EXPECT_FALSE(CLDAPSharedInfo(kova_).IsCancelled());
  }
}

// A failed anonymous bind leaves LDAP_SERVER_DOWN as the shared last error and sets the cancelled
// flag. Any later Connect on the same key then fails at once without showing another box.
TEST_F(LDAPDirectoryTest, AFailedAnonymousBindKeepsEveryProcessFromTrying) {
  LDAPSettings settings;
  settings.host = "127.0.0.1";
  settings.port = 9;  // nothing listens: the bind's own connect fails
  settings.authentication = kLDAPAuthAnonymous;
  CLDAPDirectory directory(&settings, kova_);
  std::string text;
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(text, TextFor(LDAP_SERVER_DOWN, settings));
  EXPECT_EQ(MessageBoxLines().size(), 1u);
  CLDAPSharedInfo shared(kova_);
  EXPECT_TRUE(shared.IsCancelled());
  EXPECT_EQ(shared.GetLastLDAPError(), ULONG(LDAP_SERVER_DOWN));
  // The cancelled flag answers first: no box, the shared error's text.
  EXPECT_FALSE(directory.Connect(&text));
  EXPECT_EQ(MessageBoxLines().size(), 1u);
}

// With no session open, Disconnect returns TRUE, and it does so again when called twice.
TEST_F(LDAPDirectoryTest, DisconnectWithoutASessionSucceeds) {
  CLDAPDirectory directory(nullptr, kova_);
  EXPECT_TRUE(directory.Disconnect());
  EXPECT_TRUE(directory.Disconnect());
}

}  // namespace
}  // namespace kova
