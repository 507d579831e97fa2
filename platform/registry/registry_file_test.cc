// The hive files behind the Reg* calls: their bytes, their locations, other
// processes, damage and read-only files.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/test_util.h"
#include "winerror.h"
#include "winreg.h"

namespace {

using kova::test::PathExists;
using kova::test::ReadFileBytes;
using kova::test::RunProgram;
using kova::test::WriteFileBytes;

const std::string kHeader = "Windows Registry Editor Version 5.00\r\n\r\n";

// The helpers below work on the files in registry_dir() from the base fixture, and go through the
// public Reg* calls only, so every result has passed through a hive file.
class RegistryFileTest : public kova::test::IsolatedTest {
 protected:
  // user.reg holds HKEY_CURRENT_USER and system.reg holds HKEY_LOCAL_MACHINE; the
  // class-registration test shows HKEY_CLASSES_ROOT writes landing in system.reg when the user
  // hive has no such key.
  std::string UserHive() const { return registry_dir() + "/user.reg"; }
  std::string MachineHive() const { return registry_dir() + "/system.reg"; }

  // Creates the key with any missing parents, then sets one value. It returns the first status
  // that is not ERROR_SUCCESS, and closes the key even when the set fails. Exactly data.size()
  // bytes are passed, so callers add a NUL only when they want one stored; the read-only test
  // shows "old" (3 bytes) reading back as 4 bytes with a NUL.
  LSTATUS Set(HKEY root, const char* path, const char* name, DWORD type,
              const std::string& data) {
    HKEY key;
    LSTATUS status = RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                     &key, nullptr);
    if (status != ERROR_SUCCESS) return status;
    status =
        RegSetValueExA(key, name, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                       static_cast<DWORD>(data.size()));
    RegCloseKey(key);
    return status;
  }
  // "type:data" of a value, or "error N".
  std::string Get(HKEY root, const char* path, const char* name) {
    HKEY key;
    LSTATUS status = RegOpenKeyExA(root, path, 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
    // Values longer than 4096 bytes would come back as an error string rather than data; every
    // value in these tests is far smaller.
    std::vector<char> buffer(4096);
    DWORD size = static_cast<DWORD>(buffer.size()), type = 0;
    status = RegQueryValueExA(key, name, nullptr, &type,
                              reinterpret_cast<BYTE*>(buffer.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) return "error " + std::to_string(status);
    // size is the byte count the query returned, so a stored NUL is part of the result. For
    // example, REG_SZ "ok" reads as "1:ok\0", which Typed(REG_SZ, "ok\0") matches.
    return std::to_string(type) + ":" + std::string(buffer.data(), size);
  }
  // Builds the expected result in the same "type:data" form as Get, so the two compare with one
  // EXPECT_EQ.
  static std::string Typed(DWORD type, const std::string& data) {
    return std::to_string(type) + ":" + data;
  }
};

TEST_F(RegistryFileTest, EveryTypeRoundTripsThroughTheFile) {
  struct Row {
    const char* name;
    DWORD type;
    std::string data;
  };
  // 100 bytes stepping by 7 that wrap past 255 when narrowed to char; for example i = 37 gives
  // 259, stored as 3.
  std::string big;
  for (int i = 0; i < 100; ++i) big.push_back(char(i * 7));
  // String lengths count their own NUL, for example "the default" has 11 characters plus 1 for 12.
  // The Latin, Expand, Binary and Multi rows are not searched for in the text, only read back
  // after the LF rewrite.
  const Row rows[] = {
      {"", REG_SZ, std::string("the default\0", 12)},
      {"Quote \"and\" \\slash", REG_SZ, std::string("C:\\dir\\\"x\"\0", 11)},
      {"Lines", REG_SZ, std::string("one\r\ntwo\0", 9)},
      {"Latin", REG_SZ, std::string("\xE9t\xE9\0", 4)},  // not UTF-8
      {"Utf8", REG_SZ, std::string("\xC3\xA9t\xC3\xA9\0", 6)},
      {"Expand", REG_EXPAND_SZ, std::string("%HOME%\\kovas\0", 13)},
      {"Dword", REG_DWORD, std::string("\x2a\0\0\0", 4)},
      {"Binary", REG_BINARY, big},
      {"Multi", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
      {"None", REG_NONE, ""},
      {"Qword", REG_QWORD, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
  };
  // Streaming row.name makes a failure name the value that could not be set.
  for (const Row& row : rows)
    ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Types", row.name, row.type, row.data),
              ERROR_SUCCESS)
        << row.name;

  std::string file = ReadFileBytes(UserHive());
  // The writer emits the parent Software as its own empty section before Software\Types, although
  // only Types was written to.
  const std::string start = kHeader +
                            "[HKEY_CURRENT_USER\\Software]\r\n\r\n"
                            "[HKEY_CURRENT_USER\\Software\\Types]\r\n";
  EXPECT_EQ(file.substr(0, start.size()), start);
  // Each expected line starts after a CRLF, so it must begin a line. The default value is written
  // as @, and quotes and backslashes are escaped. A string holding CR LF goes out as hex(1) with
  // two bytes per character ("one\r\ntwo\0", 9 bytes, becomes 18 bytes), while UTF-8 stays quoted.
  // 42 becomes dword:0000002a, REG_NONE becomes hex(0): with no bytes, and QWORD becomes hex(b).
  for (const char* line :
       {"\r\n@=\"the default\"\r\n",
        "\r\n\"Quote \\\"and\\\" \\\\slash\"=\"C:\\\\dir\\\\\\\"x\\\"\"\r\n",
        "\r\n\"Lines\"=hex(1):6f,00,6e,00,65,00,0d,00,0a,00,74,00,77,00,6f,00,00,00\r\n",
        "\r\n\"Utf8\"=\"\xC3\xA9t\xC3\xA9\"\r\n", "\r\n\"Dword\"=dword:0000002a\r\n",
        "\r\n\"None\"=hex(0):\r\n", "\r\n\"Qword\"=hex(b):01,02,03,04,05,06,07,08\r\n"}) {
    // On failure the whole file is printed after the missing line.
    EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
  }

  // Another writer's copy with LF line ends: a new file that is read again.
  std::string lf;
  // Drops every CR, so each line ends in LF alone.
  for (char c : file)
    if (c != '\r') lf.push_back(c);
  // Writing the file gives it a new stamp, so the next Get finds the cached tree stale and parses
  // this LF copy.
  WriteFileBytes(UserHive(), lf);
  // Every row must come back with its exact type and bytes, including the Latin bytes that are not
  // UTF-8 and the 100-byte binary.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Types", row.name),
              Typed(row.type, row.data));
  }
  // The next write puts CRLF back and gives the same bytes as before.
  ASSERT_EQ(
      Set(HKEY_CURRENT_USER, "Software\\Types", "Dword", REG_DWORD, std::string(4, '\0')),
      ERROR_SUCCESS);
  // The first Set stores a different DWORD, so the file is surely rewritten. This one restores 42,
  // leaving the tree identical to the one that produced `file`.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Types", "Dword", REG_DWORD, rows[6].data),
            ERROR_SUCCESS);
  // Byte equality shows the output is fully determined by the tree: the LF copy leaves no trace
  // once the file is written again.
  EXPECT_EQ(ReadFileBytes(UserHive()), file);
}

// The file uses LF endings, a ';' comment line, and section names in two different letter cases.
TEST_F(RegistryFileTest, HandWrittenHiveIsRead) {
  // No write has happened yet, so the folder must be made before the file can be placed in it.
  std::filesystem::create_directories(registry_dir());
  WriteFileBytes(
      MachineHive(),
      "Windows Registry Editor Version 5.00\n"
      "\n"
      "; the administrator's own notes\n"
      "[HKEY_LOCAL_MACHINE\\Software\\Corvanta\\Vintrel\\Kovas\\Work\\Deeper]\n"
      "\n"
      "[hkey_local_machine\\SOFTWARE\\corvanta\\vintrel\\kovas\\work]\n"
      "\"Path1\"=\"/srv/kovas/work\"\n"
      "\"Type1\"=dword:00000000\n");
  // The value name is Path1 in the file and path1 here, so value lookup ignores case. The quoted
  // string reads back as REG_SZ with a NUL added: 15 characters plus 1 gives 16.
  EXPECT_EQ(Get(HKEY_LOCAL_MACHINE, "Software\\Corvanta\\Vintrel\\Kovas\\Work", "path1"),
            Typed(REG_SZ, std::string("/srv/kovas/work\0", 16)));
  // Ancestors implied by a deeper section exist; the first spelling is kept.
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Corvanta", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  // size goes in as the buffer's capacity and comes back as the name's length.
  char name[32];
  DWORD size = sizeof name;
  ASSERT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_STREQ(name, "Vintrel");
  RegCloseKey(key);
  // Only system.reg exists, so HKEY_CURRENT_USER has no Software key and the open fails with
  // ERROR_FILE_NOT_FOUND (2).
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software", ""), "error 2");
}

TEST_F(RegistryFileTest, MissingHiveIsEmptyAndCreatedOnFirstWrite) {
  // A folder three levels deep that does not exist yet; the variable set below points the hive
  // files at it.
  std::string dir = root().OsPath("not/yet/there");
  kova::test::ScopedEnv env("KOVA_REGISTRY_DIR", dir);
  // A missing hive file reads as an empty hive, so Software does not exist.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software", "x"), "error 2");
  EXPECT_FALSE(PathExists(dir));  // reading creates nothing
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\New", "x", REG_SZ, "1"), ERROR_SUCCESS);
  struct stat st;
  // The first write creates the missing folders and user.reg itself.
  ASSERT_EQ(stat((dir + "/user.reg").c_str(), &st), 0);
  // The new hive can be read and written by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Only the hive that was written is created.
  EXPECT_FALSE(PathExists(dir + "/system.reg"));
}

// With KOVA_REGISTRY_DIR unset, the user hive is corvanta/user.reg under XDG_CONFIG_HOME, and
// without that under .config in the home folder, which this fixture places at root()/home.
TEST_F(RegistryFileTest, UserHiveWithoutRegistryDirFollowsXdg) {
  kova::test::ScopedEnv env("KOVA_REGISTRY_DIR", std::nullopt);
  kova::test::ScopedEnv xdg("XDG_CONFIG_HOME", root().OsPath("xdg"));
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Xdg", "x", REG_SZ, "1"), ERROR_SUCCESS);
  EXPECT_TRUE(PathExists(root().OsPath("xdg/corvanta/user.reg")));
  // KOVA_REGISTRY_DIR stays unset here, so the home folder fallback is the only path left.
  kova::test::ScopedEnv no_xdg("XDG_CONFIG_HOME", std::nullopt);
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Home", "x", REG_SZ, "1"), ERROR_SUCCESS);
  EXPECT_TRUE(PathExists(root().OsPath("home/.config/corvanta/user.reg")));
}

TEST_F(RegistryFileTest, ClassRegistrationWithOnlyTheRegistryFolder) {
  HKEY key;
  // The user hive has no CLSID key, so both the create and the value go to the machine's
  // Software\Classes.
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CLASSES_ROOT,
                      "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32", 0,
                      nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const char path[] = "/opt/kova/libKovaIntr.so";
  // A null name sets the default value, written as @. sizeof path counts the NUL (24 + 1 = 25
  // bytes), yet the file shows the text without it.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                           sizeof path),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_NE(
      ReadFileBytes(MachineHive())
          .find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{11111111-2222-3333-"
                "4444-555555555555}\\InprocServer32]\r\n@=\"/opt/kova/libKovaIntr.so\""),
      std::string::npos);
  // A write through HKEY_CLASSES_ROOT that lands in the machine hive creates no user hive.
  EXPECT_FALSE(PathExists(UserHive()));
}

TEST_F(RegistryFileTest, ChangeByAnotherProcessIsSeenAtTheNextOpen) {
  // p0 starts as 0x09090909, so the other process's 0 is plainly a new value.
  ASSERT_EQ(
      Set(HKEY_CURRENT_USER, "Software\\Shared", "p0", REG_DWORD, std::string(4, '\x09')),
      ERROR_SUCCESS);
  HKEY held;
  // This handle is opened before the other process writes, and is used again after the file is
  // emptied.
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Shared", 0, KEY_READ, &held),
            ERROR_SUCCESS);
  // The assertions below show that the writer program sets DWORD values p0, p1 and p2 to 0, 1 and
  // 2.
  kova::test::RunResult run =
      RunProgram("registry_test_writer", {"Software\\Shared", "p", "3"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // Get opens through the root key, which reads the changed file again, so p0 shows the writer's
  // value.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Shared", "p0"),
            Typed(REG_DWORD, std::string("\0\0\0\0", 4)));
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Shared", "p2"),
            Typed(REG_DWORD, std::string("\x02\0\0\0", 4)));

  // A key deleted by another process leaves this process's handle on a deleted key.
  WriteFileBytes(UserHive(), kHeader);
  DWORD size = 0;
  // The file now holds only the header, so Software\Shared is gone. A query through the handle
  // opened before reports ERROR_KEY_DELETED, not a missing value. Null data with size 0 asks for
  // the size alone.
  EXPECT_EQ(RegQueryValueExA(held, "p0", nullptr, nullptr, nullptr, &size),
            ERROR_KEY_DELETED);
  RegCloseKey(held);
}

TEST_F(RegistryFileTest, ConcurrentWritersLoseNothing) {
  // Two processes each write 200 values, one file rewrite per value.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Race", "seed", REG_SZ, "x"), ERROR_SUCCESS);
  kova::test::RunResult a, b;
  // Threads are used only so that both writer processes run at the same time; each thread waits
  // for its own program to finish.
  std::thread first([&] {
    a = RunProgram("registry_test_writer", {"Software\\Race", "a", "200"});
  });
  std::thread second([&] {
    b = RunProgram("registry_test_writer", {"Software\\Race", "b", "200"});
  });
  first.join();
  second.join();
  ASSERT_EQ(a.exit_code, 0) << a.err;
  ASSERT_EQ(b.exit_code, 0) << b.err;
  HKEY key;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Race", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &values, nullptr, nullptr, nullptr, nullptr),
            ERROR_SUCCESS);
  // 401 is 200 values from each writer plus seed; any write that a writer made on a stale file
  // content would show as a lower count.
  EXPECT_EQ(values, 401u);
  for (const char* prefix : {"a", "b"}) {
    for (DWORD i = 0; i < 200; ++i) {
      std::string name = prefix + std::to_string(i);
      // ~0u ensures that a query which fills nothing cannot pass for a0 or b0, whose expected
      // value is 0.
      DWORD data = ~0u, size = sizeof data;
      ASSERT_EQ(RegQueryValueExA(key, name.c_str(), nullptr, nullptr,
                                 reinterpret_cast<BYTE*>(&data), &size),
                ERROR_SUCCESS)
          << name;
      EXPECT_EQ(data, i) << name;
    }
  }
  RegCloseKey(key);
  // The lock file stays in the folder after both writers exit; any other entry left there fails
  // the test.
  for (const auto& entry : std::filesystem::directory_iterator(registry_dir()))
    EXPECT_TRUE(entry.path().filename() == "user.reg" ||
                entry.path().filename() == "user.reg.lock")
        << entry.path();  // no temporary file left behind
}

TEST_F(RegistryFileTest, DamagedHiveIsAnErrorNamingFileAndLine) {
  struct Row {
    std::string text;
    int line;
  };
  const Row rows[] = {
      {"garbage\r\n", 1},
      {kHeader + "[HKEY_CURRENT_USER\\Software\\A]\r\n\"v\"=\"unterminated\r\n", 4},
      {kHeader + "[HKEY_CURRENT_USER\\Software\\A]\r\n\r\n\"v\"=hex:zz\r\n", 5},
      {kHeader + "[HKEY_LOCAL_MACHINE\\Software\\A]\r\n", 3},  // another hive's key
      {kHeader + "\"v\"=\"no section\"\r\n", 3},
  };
  // A machine-side class value gives the merged HKEY_CLASSES_ROOT view something to show while the
  // user hive is damaged.
  ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\Classes\\Kept", "", REG_SZ, "machine"),
            ERROR_SUCCESS);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    // Taken on each pass, to show that refused class writes never reach the machine file either.
    const std::string machine_before = ReadFileBytes(MachineHive());
    WriteFileBytes(UserHive(), row.text);
    HKEY key;
    // Opening, creating and setting a value all refuse the damaged hive with
    // ERROR_REGISTRY_CORRUPT.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\B", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_REGISTRY_CORRUPT);
    // The value is set directly on the root handle; 2 bytes are "x" and its NUL.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "v", 0, REG_SZ,
                             reinterpret_cast<const BYTE*>("x"), 2),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(ReadFileBytes(UserHive()), row.text);  // never overwritten

    // The merged classes show the machine's alone and take no change, whose place
    // depends on what the damaged file holds.
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, "Kept", ""),
              Typed(REG_SZ, std::string("machine\0", 8)));
    // The key exists only on the machine side, but with the user hive left out the code cannot
    // tell where the change would belong, so it is refused.
    EXPECT_EQ(Set(HKEY_CLASSES_ROOT, "Kept", "", REG_SZ, "changed"),
              ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(Set(HKEY_CLASSES_ROOT, "New", "", REG_SZ, "x"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(RegDeleteTreeA(HKEY_CLASSES_ROOT, "Kept"), ERROR_REGISTRY_CORRUPT);
    EXPECT_EQ(ReadFileBytes(MachineHive()), machine_before);

    char text[512];
    DWORD length = KovaRegGetHiveDamage(HKEY_CURRENT_USER, text, sizeof text);
    ASSERT_GT(length, 0u);
    std::string damage(text, length);
    EXPECT_EQ(damage.find(UserHive() + ": line " + std::to_string(row.line) + ": "), 0u)
        << damage;
    // With only 3 characters of room, the text does not fit and the return is length + 1: the size
    // needed, including the NUL.
    EXPECT_EQ(KovaRegGetHiveDamage(HKEY_CURRENT_USER, text, 3), length + 1);
    // The machine hive is sound, so it reports no damage text.
    EXPECT_EQ(KovaRegGetHiveDamage(HKEY_LOCAL_MACHINE, text, sizeof text), 0u);
    // The machine hive is sound and still works.
    EXPECT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\Fine", "v", REG_SZ, "1"), ERROR_SUCCESS);
  }

  // One message box per process and damaged content, however many calls meet it,
  // with file and line; by default it goes to standard error.
  const std::string box = "\"text\":\"" + UserHive() +
                          ": line 4: a line that is neither a key section nor a value; "
                          "the hive is not used until the file is repaired.\"";
  // The number of message boxes shown so far, as recorded in the fixture's log; one more is
  // expected for each new damaged content.
  std::size_t boxes = MessageBoxLines().size();
  // Each junk text is a different file content, so each one gets its own box.
  for (const char* junk : {"first junk", "second junk"}) {
    SCOPED_TRACE(junk);
    WriteFileBytes(UserHive(), kHeader + "[HKEY_CURRENT_USER\\A]\r\n" + junk + "\r\n");
    // 1015 is ERROR_REGISTRY_CORRUPT. Three reads of the same content still add only one box.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(HKEY_CURRENT_USER, "A", "v"), "error 1015");
    EXPECT_EQ(Get(HKEY_CLASSES_ROOT, "Kept", ""),
              Typed(REG_SZ, std::string("machine\0", 8)));
    std::vector<std::string> lines = MessageBoxLines();
    ASSERT_EQ(lines.size(), ++boxes);
    // Type 16 is MB_OK combined with MB_ICONERROR, as ShowDamageReports passes them, and the
    // caption is "Registry".
    EXPECT_EQ(lines.back(), "{\"caption\":\"Registry\"," + box + ",\"type\":16}");
  }
  // With no message-box log, boxes go to standard error. The writer is a new process with nothing
  // reported yet, so it shows the box for the same content again.
  kova::test::ScopedEnv no_log("KOVA_MESSAGEBOX_LOG", std::nullopt);
  kova::test::RunResult run =
      RunProgram("registry_test_writer", {"Software\\A", "x", "2"});
  // The writer prints its box, then the failed call and its status, and exits with 1.
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err,
            "Registry: " + UserHive() +
                ": line 4: a line that is neither a key section nor a value; the "
                "hive is not used until the file is repaired.\n"
                "RegCreateKeyExA: 1015\n");

  // Once repaired, the hive is used again.
  WriteFileBytes(UserHive(), kHeader + "[HKEY_CURRENT_USER\\A]\r\n\"v\"=\"ok\"\r\n");
  // The repaired file has a new stamp, so it is read and parsed again.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "A", "v"), Typed(REG_SZ, std::string("ok\0", 3)));
  char text[64];
  // The new read cleared the damage text, so 0 comes back.
  EXPECT_EQ(KovaRegGetHiveDamage(HKEY_CURRENT_USER, text, sizeof text), 0u);
}

TEST_F(RegistryFileTest, ReadOnlyHiveRefusesWritesAndStillReads) {
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\Locked", "v", REG_SZ, "old"),
            ERROR_SUCCESS);
  std::string before = ReadFileBytes(UserHive());
  // The registry folder itself stays writable; only the file loses write permission.
  ASSERT_EQ(chmod(UserHive().c_str(), 0444), 0);
  EXPECT_EQ(Set(HKEY_CURRENT_USER, "Software\\Locked", "v", REG_SZ, "new"),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Locked"), ERROR_ACCESS_DENIED);
  // Reads go on from the unchanged file. "old" was stored as 3 bytes and reads back as 4 with a
  // NUL.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Locked", "v"),
            Typed(REG_SZ, std::string("old", 4)));
  EXPECT_EQ(ReadFileBytes(UserHive()), before);

  // A read-only folder: the machine hive cannot be created there.
  ASSERT_EQ(chmod(registry_dir().c_str(), 0555), 0);
  // system.reg does not exist yet, and the folder refuses a new file.
  EXPECT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\X", "v", REG_SZ, "1"),
            ERROR_ACCESS_DENIED);
  EXPECT_FALSE(PathExists(MachineHive()));
  // The user hive is still readable inside the read-only folder.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\Locked", "v"),
            Typed(REG_SZ, std::string("old", 4)));
  ASSERT_EQ(chmod(registry_dir().c_str(), 0755), 0);
}

}  // namespace

// A hive is replaced through its folder, which must not stand in for the file's own
// permission nor hand the file to the writer.
TEST_F(RegistryFileTest, ReplacedHiveKeepsModeOwnerAndGroupAndHonoursPermissions) {
  // chown to another user needs the superuser.
  if (geteuid() != 0) GTEST_SKIP() << "needs the superuser to give files away";
  constexpr unsigned kNobody = 65534, kOtherGroup = 65533;
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\A", "v", REG_SZ, "1"), ERROR_SUCCESS);
  ASSERT_EQ(Set(HKEY_LOCAL_MACHINE, "Software\\A", "v", REG_SZ, "1"), ERROR_SUCCESS);
  struct Row {
    HKEY root;
    std::string hive;
    mode_t mode;
  };
  // The two hives get different modes, so the test would catch a writer that applies one default
  // mode to every new file.
  for (const Row& row : {Row{HKEY_CURRENT_USER, UserHive(), 0640},
                         Row{HKEY_LOCAL_MACHINE, MachineHive(), 0604}}) {
    SCOPED_TRACE(row.hive);
    // Owner, group and mode are set before a write by the superuser, whose replacement file must
    // carry all three over.
    ASSERT_EQ(chown(row.hive.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(chmod(row.hive.c_str(), row.mode), 0);
    ASSERT_EQ(Set(row.root, "Software\\A", "v", REG_SZ, "2"), ERROR_SUCCESS);
    struct stat st;
    ASSERT_EQ(stat(row.hive.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, row.mode);
    EXPECT_EQ(st.st_uid, kNobody);
    EXPECT_EQ(st.st_gid, kNobody);
  }

  // An ordinary user in a folder he may write: a hive of someone else's that he may
  // not write is refused and stays as it was.
  ASSERT_EQ(chmod(root().os_path().c_str(), 0711), 0);
  // Anyone may create and rename files in the folder, so only the file's own mode can refuse the
  // write.
  ASSERT_EQ(chmod(registry_dir().c_str(), 0777), 0);
  // A root-owned 0644 file: kNobody may read it but not write it.
  ASSERT_EQ(chown(UserHive().c_str(), 0, 0), 0);
  ASSERT_EQ(chmod(UserHive().c_str(), 0644), 0);
  // The value is 3, written by the superuser, before `before` is taken.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\A", "v", REG_SZ, "3"), ERROR_SUCCESS);
  const std::string before = ReadFileBytes(UserHive());
  // Runs the same Set with kNobody, kOtherGroup and the given groups as its identity, and returns
  // the LSTATUS as an int.
  auto set_as_user = [this](const std::vector<unsigned>& groups) {
    return kova::test::RunAsUser(kNobody, kOtherGroup, groups, [this] {
      return static_cast<int>(Set(HKEY_CURRENT_USER, "Software\\A", "v", REG_SZ, "4"));
    });
  };
  // With no group able to write the file, the write is refused although the folder would allow the
  // replacement.
  EXPECT_EQ(set_as_user({}), ERROR_ACCESS_DENIED);
  EXPECT_EQ(ReadFileBytes(UserHive()), before);

  // One who may write it through its group writes it; the file keeps its mode and
  // group, and becomes his own only because he cannot give it back.
  ASSERT_EQ(chown(UserHive().c_str(), 0, kNobody), 0);
  // The group kNobody may now write the file.
  ASSERT_EQ(chmod(UserHive().c_str(), 0660), 0);
  // The superuser stores 5, so the write below is a real change, to 4.
  ASSERT_EQ(Set(HKEY_CURRENT_USER, "Software\\A", "v", REG_SZ, "5"), ERROR_SUCCESS);
  // Passing kNobody as a group grants write permission through the file's group.
  EXPECT_EQ(set_as_user({kNobody}), ERROR_SUCCESS);
  // "4" plus its NUL.
  EXPECT_EQ(Get(HKEY_CURRENT_USER, "Software\\A", "v"),
            Typed(REG_SZ, std::string("4", 2)));
  struct stat st;
  ASSERT_EQ(stat(UserHive().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_uid, kNobody);
  EXPECT_EQ(st.st_gid, kNobody);
}
