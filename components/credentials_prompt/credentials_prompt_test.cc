// The credentials prompt component: its registration, its interface through the
// vtable and through IDispatch, and the terminal dialog, with and without a
// controlling terminal.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/bstr_convert.h"
#include "kova_credentials_prompt.h"
#include "libloaderapi.h"
#include "objbase.h"
#include "oleauto.h"
#include "tests/test_util.h"

namespace {

using kova::test::LibDir;
using kova::test::RunProgram;

class CredentialsPromptTest : public kova::test::IsolatedTest {
 protected:
  void SetUp() override {
    ASSERT_GE(CoInitialize(nullptr), 0);
    module_ = LoadLibraryA((LibDir() + "/libKovaCredentialsPrompt.so").c_str());
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(Call("DllRegisterServer"), S_OK);
  }
  void TearDown() override {
    if (module_ != nullptr) FreeLibrary(module_);
    CoUninitialize();
  }

  HRESULT Call(const char* entry) {
    FARPROC proc = GetProcAddress(module_, entry);
    if (proc == nullptr) return E_FAIL;
    return reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(proc))();
  }

  HMODULE module_ = nullptr;
};

TEST_F(CredentialsPromptTest, RegistersItsProgIDAndUnregistersIt) {
  CLSID clsid = GUID_NULL;
  ASSERT_EQ(CLSIDFromProgID(kCredentialsPromptProgID, &clsid), S_OK);
  EXPECT_TRUE(clsid == CLSID_UserPasswordPromptDialog);
  ASSERT_EQ(Call("DllUnregisterServer"), S_OK);
  EXPECT_TRUE(FAILED(CLSIDFromProgID(kCredentialsPromptProgID, &clsid)));
}

TEST_F(CredentialsPromptTest, ServesItsValuesThroughTheVtableAndIDispatch) {
  IUserPasswordPromptDialog* prompt = nullptr;
  ASSERT_EQ(
      CoCreateInstance(CLSID_UserPasswordPromptDialog, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IUserPasswordPromptDialog, reinterpret_cast<void**>(&prompt)),
      S_OK);
  const kova::ScopedBstr preset("cn=preset");
  EXPECT_EQ(prompt->SetPassword(preset.get()), S_OK);
  kova::ScopedBstr password;
  EXPECT_EQ(prompt->GetPassword(password.receive()), S_OK);
  EXPECT_EQ(password.Text(), "cn=preset");

  // Late bound: SetUserName by name, read back through the vtable.
  OLECHAR name[] = u"SetUserName";
  LPOLESTR names[] = {name};
  DISPID id = 0;
  ASSERT_EQ(prompt->GetIDsOfNames(IID_NULL, names, 1, 0, &id), S_OK);
  EXPECT_EQ(id, 3);
  VARIANT argument;
  VariantInit(&argument);
  argument.vt = VT_BSTR;
  argument.bstrVal = kova::BstrFromAnsi("late");
  DISPPARAMS params = {&argument, nullptr, 1, 0};
  EXPECT_EQ(prompt->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr,
                           nullptr),
            S_OK);
  VariantClear(&argument);
  kova::ScopedBstr user;
  EXPECT_EQ(prompt->GetUserName(user.receive()), S_OK);
  EXPECT_EQ(user.Text(), "late");
  prompt->Release();
}

TEST_F(CredentialsPromptTest, WithoutATerminalThePromptIsCancelled) {
  const kova::test::RunResult run =
      RunProgram("credentials_prompt_probe", {"ldap.example", "cn=preset"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "hr=00000000\nresult=0\nuser=cn=preset\npassword=\n");
}

// A person at the prompt's terminal: each step waits until the terminal shows
// `after`, then types `keys`. The prompt runs in a probe process whose controlling
// terminal is a new pseudo-terminal, left raw (as a full-screen client keeps it)
// or in the usual line mode.
TEST_F(CredentialsPromptTest, AsksOnTheControllingTerminalUntilInputEnds) {
  struct Step {
    const char* after;
    const char* keys;
  };
  struct Row {
    const char* name;
    bool raw;
    std::vector<Step> steps;
    const char* out;
  } rows[] = {
      {"Enter keeps the preset user name; the password is not shown",
       false,
       {{"User name [cn=preset]: ", "\n"}, {"Password: ", "secret\n"}},
       "result=1\nuser=cn=preset\npassword=secret\n"},
      {"Ctrl-D cancels",
       false,
       {{"User name", "\x04"}},
       "result=0\nuser=cn=preset\npassword=\n"},
      {"Ctrl-D after some characters cancels",
       false,
       {{"User name", "someone\x04"}},
       "result=0\nuser=cn=preset\npassword=\n"},
      {"Ctrl-D at the password cancels both",
       false,
       {{"User name", "other\n"}, {"Password: ", "\x04"}},
       "result=0\nuser=cn=preset\npassword=\n"},
      {"a raw terminal gets Enter and the erase key",
       true,
       {{"User name",
         "ab\x7f"
         "c\r"},
        {"Password: ", "pw\r"}},
       "result=1\nuser=ac\npassword=pw\n"},
      {"Ctrl-D cancels on a raw terminal too",
       true,
       {{"User name", "\x04"}},
       "result=0\nuser=cn=preset\npassword=\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const std::string slave = ptsname(master);
    // Kept open to see the mode the prompt leaves behind.
    const int terminal = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios given{};
    ASSERT_EQ(tcgetattr(terminal, &given), 0);
    if (row.raw) cfmakeraw(&given);
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &given), 0);

    kova::test::RunResult run;
    std::atomic<bool> ended{false};
    std::thread probe([&] {
      run = RunProgram("credentials_prompt_probe", {"ldap.example", "cn=preset", slave});
      ended = true;
    });
    std::string shown;
    // Typing stops at the first step whose text does not show; the hang-up below
    // then ends the probe.
    [&] {
      std::size_t seen = 0;
      for (const Step& step : row.steps) {
        std::size_t at;
        char buffer[512];
        pollfd ready{master, POLLIN, 0};
        while ((at = shown.find(step.after, seen)) == std::string::npos &&
               poll(&ready, 1, 10000) > 0) {
          const ssize_t n = read(master, buffer, sizeof buffer);
          if (n <= 0) break;
          shown.append(buffer, std::size_t(n));
        }
        ASSERT_NE(at, std::string::npos)
            << "waited for " << step.after << " in " << shown;
        seen = at + std::strlen(step.after);
        const std::string keys = step.keys;
        ASSERT_EQ(write(master, keys.data(), keys.size()), ssize_t(keys.size()));
      }
    }();
    // What is still shown until the probe ends; after 10 s a hang-up ends it.
    for (int tick = 0; !ended && tick < 100; ++tick) {
      pollfd ready{master, POLLIN, 0};
      char buffer[512];
      if (poll(&ready, 1, 100) <= 0) continue;
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) shown.append(buffer, std::size_t(n));
    }
    // The mode the prompt leaves, read while the terminal is still there.
    termios left{};
    const bool read_mode = tcgetattr(terminal, &left) == 0;
    close(master);
    probe.join();
    EXPECT_EQ(run.out, std::string("hr=00000000\n") + row.out) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_TRUE(read_mode);
    EXPECT_EQ(left.c_lflag & (ICANON | ECHO), given.c_lflag & (ICANON | ECHO));
    EXPECT_EQ(left.c_iflag & ICRNL, given.c_iflag & ICRNL);
    close(terminal);
  }
}

}  // namespace
