/*
 * Runs the registrar's script parser against the test's HKEY_CURRENT_USER. Registering writes
 * keys, default and named values, and %NAME% replacements. Registering again rebuilds only
 * ForceRemove keys. Unregistering removes what the script wrote but keeps NoRemove keys and keys
 * still holding foreign values. Delete acts only on register, and a malformed script fails with
 * DISP_E_EXCEPTION before any write.
 */
#include "kova_registrar.h"

#include <string>

#include "com/com_registry.h"
#include "tests/test_util.h"
#include "winreg.h"

namespace {

using kova::com::CRegObject;
using kova::com::ReadText;

class RegistrarTest : public kova::test::IsolatedTest {
 protected:
  static bool Exists(const std::string& path) {
    return kova::test::RegistryKeyExists(HKEY_CURRENT_USER, path);
  }
  // "<missing>" keeps an absent value apart from an empty one.
  static std::string Text(const std::string& path, const char* name = nullptr) {
    std::string text;
    return ReadText(HKEY_CURRENT_USER, path, name, &text) ? text : "<missing>";
  }
  static DWORD Dword(const std::string& path, const char* name) {
    HKEY key = nullptr;
    // 0xFFFFFFFF marks a value that is absent or not REG_DWORD, so the checks for 16 and 7 also
    // prove the type.
    DWORD value = 0xFFFFFFFF, size = sizeof value, type = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) ==
        ERROR_SUCCESS) {
      if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &size) != ERROR_SUCCESS ||
          type != REG_DWORD) {
        value = 0xFFFFFFFF;
      }
      RegCloseKey(key);
    }
    return value;
  }
};

// Quoted names may hold spaces. Inside quotes, '' is one quote and %% is a literal percent. "val"
// names a value of the key, while a bare name is a subkey. A "d" value is given in hex or as
// quoted decimal.
constexpr char kScript[] = R"(HKCU
{
	NoRemove Software
	{
		NoRemove Test
		{
			'Plain Key' = s 'it''s %NAME%'
			{
				val Count = d 0x10
				val Ratio = d '7'
				val Percent = s '100%%'
				Child = s 'c'
			}
			ForceRemove Replaced = s '%NAME%'
			{
				Inner
			}
			{GUID-LIKE} = s 'bare braces'
		}
	}
}
)";

TEST_F(RegistrarTest, RegisterWritesKeysValuesAndReplacements) {
  CRegObject registrar;
  ASSERT_EQ(registrar.AddReplacement("Name", "first"), S_OK);
  // Replacement names match ignoring case, so the later value replaces "first" and %NAME% becomes
  // "kova".
  ASSERT_EQ(registrar.AddReplacement("NAME", "kova"), S_OK);  // same name: replaced
  ASSERT_EQ(registrar.StringRegister(kScript), S_OK);
  EXPECT_EQ(Text("Software\\Test\\Plain Key"), "it's kova");
  EXPECT_EQ(Dword("Software\\Test\\Plain Key", "Count"), 16u);
  EXPECT_EQ(Dword("Software\\Test\\Plain Key", "Ratio"), 7u);
  EXPECT_EQ(Text("Software\\Test\\Plain Key", "Percent"), "100%");
  EXPECT_EQ(Text("Software\\Test\\Plain Key\\Child"), "c");
  EXPECT_EQ(Text("Software\\Test\\Replaced"), "kova");
  EXPECT_TRUE(Exists("Software\\Test\\Replaced\\Inner"));
  // A name in braces, unquoted, is accepted as a plain key name.
  EXPECT_EQ(Text("Software\\Test\\{GUID-LIKE}"), "bare braces");
}

TEST_F(RegistrarTest, RegisterTwiceReplacesOnlyForceRemoveKeys) {
  CRegObject registrar;
  ASSERT_EQ(registrar.AddReplacement("NAME", "kova"), S_OK);
  ASSERT_EQ(registrar.StringRegister(kScript), S_OK);
  // Foreign content is added between the two registrations: a subkey under the ForceRemove key and
  // a value on the plain key.
  ASSERT_STATUS_OK(kova::com::WriteText(HKEY_CURRENT_USER,
                                        "Software\\Test\\Replaced\\Stale", nullptr, "x"));
  ASSERT_STATUS_OK(kova::com::WriteText(HKEY_CURRENT_USER, "Software\\Test\\Plain Key",
                                        "Other", "kept"));
  ASSERT_EQ(registrar.StringRegister(kScript), S_OK);
  // ForceRemove deletes the whole key before writing it again, so Stale goes and Inner is
  // recreated.
  EXPECT_FALSE(Exists("Software\\Test\\Replaced\\Stale"));
  EXPECT_TRUE(Exists("Software\\Test\\Replaced\\Inner"));
  // A plain key is only updated, so its foreign value survives.
  EXPECT_EQ(Text("Software\\Test\\Plain Key", "Other"), "kept");
}

TEST_F(RegistrarTest, UnregisterKeepsNoRemoveAndForeignContent) {
  CRegObject registrar;
  ASSERT_EQ(registrar.AddReplacement("NAME", "kova"), S_OK);
  ASSERT_EQ(registrar.StringRegister(kScript), S_OK);
  // Content the script does not know: a foreign key inside the replaced key goes
  // with it; a foreign value keeps its plain key alive.
  ASSERT_STATUS_OK(kova::com::WriteText(
      HKEY_CURRENT_USER, "Software\\Test\\Replaced\\Foreign", nullptr, "x"));
  ASSERT_STATUS_OK(kova::com::WriteText(HKEY_CURRENT_USER, "Software\\Test\\Plain Key",
                                        "Other", "kept"));
  ASSERT_EQ(registrar.StringUnregister(kScript), S_OK);
  // NoRemove keeps Software\Test even though nothing below it is left for it to hold.
  EXPECT_TRUE(Exists("Software\\Test"));
  EXPECT_FALSE(Exists("Software\\Test\\Replaced"));
  EXPECT_FALSE(Exists("Software\\Test\\{GUID-LIKE}"));
  EXPECT_FALSE(Exists("Software\\Test\\Plain Key\\Child"));
  // The foreign "Other" value keeps Plain Key, while its script-written default value and Count
  // are removed.
  ASSERT_TRUE(Exists("Software\\Test\\Plain Key"));
  EXPECT_EQ(Text("Software\\Test\\Plain Key", "Other"), "kept");
  EXPECT_EQ(Text("Software\\Test\\Plain Key"), "<missing>");
  EXPECT_EQ(Text("Software\\Test\\Plain Key", "Count"), "<missing>");

  // Unregistering again finds nothing to do.
  EXPECT_EQ(registrar.StringUnregister(kScript), S_OK);
  EXPECT_TRUE(Exists("Software\\Test"));
}

// Delete removes Old together with Deep when registering; unregistering the same script leaves a
// rewritten Old alone.
TEST_F(RegistrarTest, DeleteRemovesOnRegisterOnly) {
  ASSERT_STATUS_OK(
      kova::com::WriteText(HKEY_CURRENT_USER, "Software\\Old\\Deep", nullptr, "x"));
  CRegObject registrar;
  constexpr char kDelete[] = "HKCU { NoRemove Software { Delete Old } }";
  ASSERT_EQ(registrar.StringRegister(kDelete), S_OK);
  EXPECT_FALSE(Exists("Software\\Old"));
  ASSERT_STATUS_OK(
      kova::com::WriteText(HKEY_CURRENT_USER, "Software\\Old", nullptr, "y"));
  ASSERT_EQ(registrar.StringUnregister(kDelete), S_OK);
  EXPECT_EQ(Text("Software\\Old"), "y");
}

TEST_F(RegistrarTest, SyntaxErrorsChangeNothing) {
  CRegObject registrar;
  ASSERT_EQ(registrar.AddReplacement("NAME", "kova"), S_OK);
  // The rows are an unknown replacement, an unterminated quote, a value directly under the hive, a
  // negative or non-numeric dword, a "b" value, an unknown type, a missing brace, an unknown hive
  // and a backslash inside a key name.
  const char* const bad[] = {
      "HKCU { Software { First = s 'x' } Broken = s '%UNKNOWN%' }",
      "HKCU { Software { First = s 'unterminated } }",
      "HKCU { val Name = s 'x' }",
      "HKCU { Software { val Count = d -1 } }",
      "HKCU { Software { val Count = d 12abc } }",
      "HKCU { Software { val Blob = b 'abc' } }",
      "HKCU { Software { Key = q 'x' } }",
      "HKCU { Software { First = s 'x' }",
      "HKXX { Software }",
      "HKCU { Software { 'a\\b' } }",
  };
  for (const char* script : bad) {
    SCOPED_TRACE(script);
    EXPECT_EQ(registrar.StringRegister(script), DISP_E_EXCEPTION);
    // First appears before the error in every script, so its absence shows the whole script is
    // parsed before anything is written.
    EXPECT_FALSE(Exists("Software\\First"));
  }
  // A null script and an empty replacement name are argument errors, not script errors.
  EXPECT_EQ(registrar.StringRegister(nullptr), E_INVALIDARG);
  EXPECT_EQ(registrar.AddReplacement("", "x"), E_INVALIDARG);
}

}  // namespace
