// The fixture of the kovactl tests that run the tool against the test server of
// the COM area, registered in the private registry under the ProgID Test.Calc.
#ifndef KOVA_TOOLS_KOVACTL_KOVACTL_TEST_SUPPORT_H_
#define KOVA_TOOLS_KOVACTL_KOVACTL_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_util.h"
#include "winreg.h"

namespace kova::test {

class KovactlCalcTest : public IsolatedTest {
 protected:
  void SetUp() override {
    const std::string clsid = "{5C3E6A10-0B7D-4C55-9F41-2B8E7A6D1C01}";
    const std::string server = LibDir() + "/libkovacomtestserver.so";
    Write("Software\\Classes\\Test.Calc\\CLSID", clsid);
    Write("Software\\Classes\\CLSID\\" + clsid + "\\InprocServer32", server);
  }
  static void Write(const std::string& key, const std::string& value) {
    HKEY handle = nullptr;
    ASSERT_STATUS_OK(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0,
                                     KEY_WRITE, nullptr, &handle, nullptr));
    ASSERT_STATUS_OK(RegSetValueExA(handle, nullptr, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(value.c_str()),
                                    DWORD(value.size() + 1)));
    RegCloseKey(handle);
  }
  static RunResult Kovactl(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), {"--progid", "Test.Calc"});
    return RunProgram("kovactl", args, {}, input);
  }
};

}  // namespace kova::test

#endif  // KOVA_TOOLS_KOVACTL_KOVACTL_TEST_SUPPORT_H_
