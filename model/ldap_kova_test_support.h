// The LDAP storage fixture with Kova definitions: a Kova whose one path is the
// test's folder entry on the suite's private slapd. For the tests of the model
// and of the layers above it; the storage's own tests stay below the model.
#ifndef KOVA_MODEL_LDAP_KOVA_TEST_SUPPORT_H_
#define KOVA_MODEL_LDAP_KOVA_TEST_SUPPORT_H_

#include <initializer_list>
#include <string>
#include <vector>

#include "ldap/ldap_test_support.h"
#include "model/test_support.h"

namespace kova::test {

class LdapKovaStoreTest : public LdapStoreTest {
 protected:
  // Defines `kova` with one LDAP path to the test's folder entry on the suite's
  // server, signing on as the writer (with `password` when one is given), and
  // `extra` values after those of the path.
  void DefineLdapKova(const std::string& kova, std::initializer_list<RegValue> extra = {},
                      const std::string& password = std::string()) {
    DefineLdapKovaAt(kova, folder(), extra, password);
  }
  // The same with the path at `baseDn`.
  void DefineLdapKovaAt(const std::string& kova, const std::string& baseDn,
                        std::initializer_list<RegValue> extra = {},
                        const std::string& password = std::string()) {
    std::vector<RegValue> values = {
        {"Path1", baseDn},
        {"Type1", DWORD{1}},
        {"Host1", settings_.host},
        {"Port1", settings_.port},
        {"Username1", settings_.userName},
        {"Password1", password.empty() ? settings_.password : password}};
    values.insert(values.end(), extra);
    kova::test::DefineKova(HKEY_CURRENT_USER, kova, values);
  }
};

}  // namespace kova::test

#endif  // KOVA_MODEL_LDAP_KOVA_TEST_SUPPORT_H_
