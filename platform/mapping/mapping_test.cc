#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "tests/test_util.h"
#include "windows.h"

namespace {

constexpr DWORD kSize = 3640;

std::string UniqueName(const char* tag) {
  return std::string("Kova mapping test - ") + tag + " - " + std::to_string(getpid());
}

HANDLE Create(const std::string& name, DWORD* last_error) {
  SetLastError(0xdeadbeef);
  HANDLE handle = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                     kSize, name.c_str());
  *last_error = GetLastError();
  return handle;
}

bool AllZero(const char* view) {
  for (DWORD i = 0; i < kSize; ++i)
    if (view[i] != 0) return false;
  return true;
}

// Creates `name`, which must be a new block, and maps it; the block starts
// zeroed. Null, with the test failed, when it cannot be created or mapped.
char* MapNewBlock(const std::string& name, DWORD access, SIZE_T bytes, HANDLE* handle) {
  DWORD error = 0;
  *handle = Create(name, &error);
  EXPECT_NE(*handle, nullptr);
  if (*handle == nullptr) return nullptr;
  EXPECT_EQ(error, ERROR_SUCCESS);
  char* view = static_cast<char*>(MapViewOfFile(*handle, access, 0, 0, bytes));
  EXPECT_NE(view, nullptr);
  EXPECT_TRUE(view == nullptr || AllZero(view));
  return view;
}

// MapNewBlock, and the handle and view closed again.
void ExpectNewZeroedBlock(const std::string& name, DWORD access, SIZE_T bytes) {
  HANDLE handle = nullptr;
  if (char* view = MapNewBlock(name, access, bytes, &handle)) UnmapViewOfFile(view);
  if (handle != nullptr) CloseHandle(handle);
}

TEST(FileMappingTest, SecondOpenSeesTheBlockAndLastCloseEndsIt) {
  std::string name = UniqueName("one process");
  HANDLE first = nullptr;
  char* view = MapNewBlock(name, FILE_MAP_WRITE, kSize, &first);
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "shared");

  DWORD error = 0;
  HANDLE second = Create(name, &error);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(error, ERROR_ALREADY_EXISTS);
  char* other = static_cast<char*>(MapViewOfFile(second, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(other, nullptr);
  EXPECT_STREQ(other, "shared");

  // A view keeps the block alive after every handle is closed.
  EXPECT_TRUE(CloseHandle(first));
  EXPECT_TRUE(CloseHandle(second));
  HANDLE reopened = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str());
  ASSERT_NE(reopened, nullptr);
  EXPECT_TRUE(CloseHandle(reopened));
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(UnmapViewOfFile(other));

  SetLastError(0xdeadbeef);
  EXPECT_EQ(OpenFileMappingA(FILE_MAP_WRITE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ExpectNewZeroedBlock(name, FILE_MAP_WRITE, kSize);
}

// Runs `body` in a forked child that reports through its exit code.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FileMappingTest, TwoProcessesShareOneBlock) {
  std::string name = UniqueName("two processes");
  DWORD error = 0;
  HANDLE handle = Create(name, &error);
  ASSERT_NE(handle, nullptr);
  char* view = static_cast<char*>(MapViewOfFile(handle, FILE_MAP_WRITE, 0, 0, kSize));
  ASSERT_NE(view, nullptr);
  std::strcpy(view, "from parent");

  int child = InChild([&] {
    DWORD child_error = 0;
    HANDLE h = Create(name, &child_error);
    if (h == nullptr || child_error != ERROR_ALREADY_EXISTS) return 1;
    char* v = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, kSize));
    if (v == nullptr || std::strcmp(v, "from parent") != 0) return 2;
    std::strcpy(v, "from child");
    UnmapViewOfFile(v);
    CloseHandle(h);
    return 0;
  });
  EXPECT_EQ(child, 0);
  EXPECT_STREQ(view, "from child");
  UnmapViewOfFile(view);
  CloseHandle(handle);

  ExpectNewZeroedBlock(name, FILE_MAP_READ, 0);
}

// A forked child that takes a block with `hold` (true when it got it) and keeps
// it until it is killed; the destructor kills it when the test has not.
class Holder {
 public:
  template <typename Hold>
  explicit Holder(Hold hold) {
    if (pipe(ready_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      char byte = hold() ? 1 : 0;
      if (write(ready_[1], &byte, 1) != 1) _exit(3);
      pause();
      _exit(0);
    }
    char byte = 0;
    held_ = pid_ > 0 && read(ready_[0], &byte, 1) == 1 && byte == 1;
  }
  ~Holder() {
    Kill();
    if (ready_[0] < 0) return;
    close(ready_[0]);
    close(ready_[1]);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool held() const { return held_; }
  void Kill() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  int ready_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool held_ = false;
};

TEST(FileMappingTest, BlockOfAKilledHolderIsGone) {
  std::string name = UniqueName("killed holder");
  Holder holder([&] {
    DWORD error = 0;
    HANDLE h = Create(name, &error);
    char* v = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, kSize));
    if (v) std::strcpy(v, "left behind");
    return v != nullptr;
  });
  ASSERT_TRUE(holder.held());
  holder.Kill();

  ExpectNewZeroedBlock(name, FILE_MAP_READ, kSize);
}

std::string PrivateFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return std::string(runtime && *runtime ? runtime : "/tmp") + "/kova-shm-" +
         std::to_string(getuid());
}

std::set<std::string> HolderFiles() {
  std::set<std::string> names;
  if (DIR* dir = opendir(PrivateFolder().c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name.size() > 8 && name.compare(name.size() - 8, 8, ".holders") == 0)
        names.insert(name);
    }
    closedir(dir);
  }
  return names;
}

// A block whose name no process opens again (as the replacer block's, which
// holds its process id) is removed by the next process that opens any block.
TEST(FileMappingTest, ANewProcessSweepsTheBlocksOfKilledHolders) {
  const std::set<std::string> before = HolderFiles();
  Holder holder([] {
    DWORD error = 0;
    return Create(UniqueName("never opened again"), &error) != nullptr;
  });
  ASSERT_TRUE(holder.held());
  std::set<std::string> left;
  for (const std::string& name : HolderFiles())
    if (before.count(name) == 0) left.insert(name);
  ASSERT_EQ(left.size(), 1u);
  const std::string hashed = left.begin()->substr(0, left.begin()->size() - 8);
  const std::string shm = "/dev/shm/kova-" + std::to_string(getuid()) + "-" + hashed;
  holder.Kill();
  EXPECT_TRUE(kova::test::PathExists(shm)) << "nothing has swept yet";

  EXPECT_EQ(InChild([] {
              DWORD error = 0;
              HANDLE h = Create(UniqueName("sweeper"), &error);
              if (h == nullptr) return 1;
              CloseHandle(h);
              return 0;
            }),
            0);
  EXPECT_FALSE(kova::test::PathExists(shm));
  EXPECT_EQ(HolderFiles().count(*left.begin()), 0u);
}

std::set<std::string> FolderEntries(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
        names.insert(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

// Every process used to leave a file in the folder for each name it opened, and
// the replacer block's name holds the process id: the folder grew by one file per
// process. 200 processes in a folder of their own: each opens a block that a
// keeper process holds (it must exist already and keep its contents) and one of
// its own; every fourth is killed while it holds both.
TEST(FileMappingTest, ManyShortLivedProcessesLeaveOnlyTheirLiveBlocks) {
  kova::test::TempDir runtime;
  const std::string folder = runtime.os_path() + "/kova-shm-" + std::to_string(getuid());
  ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
  for (int i = 0; i < 20; ++i)  // what older builds left: a guard file per name
    kova::test::WriteFileBytes(folder + "/" + std::to_string(1000 + i) + ".guard", "");
  const std::string common = UniqueName("common");
  const auto in_folder = [&] { setenv("XDG_RUNTIME_DIR", runtime.os_path().c_str(), 1); };
  // A keeper holds the common block for the whole run, then closes it.
  int keeper_ready[2], keeper_go[2];
  ASSERT_EQ(pipe(keeper_ready), 0);
  ASSERT_EQ(pipe(keeper_go), 0);
  const pid_t keeper = fork();
  if (keeper == 0) {
    in_folder();
    DWORD error = 0;
    HANDLE kept = Create(common, &error);
    char* view = static_cast<char*>(MapViewOfFile(kept, FILE_MAP_WRITE, 0, 0, 0));
    char result = view != nullptr && error == ERROR_SUCCESS ? 0 : 1;
    if (result == 0) std::strcpy(view, "kept");
    if (write(keeper_ready[1], &result, 1) != 1 || read(keeper_go[0], &result, 1) != 1)
      _exit(9);
    _exit(UnmapViewOfFile(view) && CloseHandle(kept) ? 0 : 2);
  }
  // Ends the keeper should the test stop early.
  struct Reaper {
    pid_t pid;
    ~Reaper() {
      if (pid > 0 && kill(pid, SIGKILL) == 0) waitpid(pid, nullptr, 0);
    }
  } reaper{keeper};
  char byte = 1;
  ASSERT_EQ(read(keeper_ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 0);

  std::set<std::string> blocks;  // every holder file seen
  std::size_t most_files = 0;
  for (int i = 0; i < 200; ++i) {
    const bool killed = i % 4 == 3;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
      in_folder();
      const char result = [&] {
        DWORD error = 0;
        HANDLE shared = Create(common, &error);
        const char* view =
            static_cast<char*>(MapViewOfFile(shared, FILE_MAP_READ, 0, 0, 0));
        if (view == nullptr || error != ERROR_ALREADY_EXISTS) return 1;
        if (std::strcmp(view, "kept") != 0) return 2;
        HANDLE own = Create(UniqueName("own"), &error);
        if (own == nullptr || error != ERROR_SUCCESS) return 3;
        if (killed) return 0;  // and holds both until it is killed
        return UnmapViewOfFile(view) && CloseHandle(shared) && CloseHandle(own) ? 0 : 4;
      }();
      if (write(ready[1], &result, 1) != 1) _exit(9);
      if (killed) pause();
      _exit(0);
    }
    ASSERT_EQ(read(ready[0], &byte, 1), 1);
    EXPECT_EQ(byte, 0) << "process " << i;
    const std::set<std::string> files = FolderEntries(folder);
    most_files = std::max(most_files, files.size());
    blocks.insert(files.begin(), files.end());
    if (killed) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(ready[0]);
    close(ready[1]);
  }
  // The lock, the kept block, the running process's own and one killed one's that
  // the next process sweeps away.
  EXPECT_LE(most_files, 4u);
  // The last killed process's block is gone once another process opens a block.
  ASSERT_EQ(InChild([&] {
              in_folder();
              DWORD error = 0;
              HANDLE h = Create(UniqueName("sweeper"), &error);
              return h != nullptr && CloseHandle(h) ? 0 : 1;
            }),
            0);
  const std::set<std::string> left = FolderEntries(folder);
  EXPECT_EQ(left.size(), 2u) << "the lock and the kept block's holders";
  ASSERT_EQ(write(keeper_go[1], &byte, 1), 1);
  int status = 0;
  waitpid(keeper, &status, 0);
  reaper.pid = 0;
  EXPECT_EQ(status, 0);
  EXPECT_EQ(FolderEntries(folder), std::set<std::string>{"lock"});
  const std::string shm_prefix = "/dev/shm/kova-" + std::to_string(getuid()) + "-";
  for (const std::string& name : blocks) {
    if (name.size() <= 8 || name.compare(name.size() - 8, 8, ".holders") != 0) continue;
    EXPECT_FALSE(kova::test::PathExists(shm_prefix + name.substr(0, name.size() - 8)))
        << name;
  }
  for (int fd : {keeper_ready[0], keeper_ready[1], keeper_go[0], keeper_go[1]}) close(fd);
}

TEST(FileMappingTest, BlocksArePrivateToTheirUser) {
  std::string name = UniqueName("private");
  DWORD error = 0;
  HANDLE handle = Create(name, &error);
  ASSERT_NE(handle, nullptr);
  std::string prefix = "kova-" + std::to_string(getuid()) + "-";
  int found = 0;
  DIR* dir = opendir("/dev/shm");
  ASSERT_NE(dir, nullptr);
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    struct stat st;
    std::string path = std::string("/dev/shm/") + entry->d_name;
    if (stat(path.c_str(), &st) != 0) continue;
    ++found;
    EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    EXPECT_EQ(st.st_uid, getuid());
  }
  closedir(dir);
  EXPECT_GE(found, 1);
  CloseHandle(handle);
}

TEST(FileMappingTest, RefusesWhatItCannotDo) {
  struct Row {
    const char* what;
    HANDLE file;
    DWORD protect;
    DWORD size;
    DWORD error;
  } rows[] = {
      {"a file handle", reinterpret_cast<HANDLE>(8), PAGE_READWRITE, 16,
       ERROR_INVALID_HANDLE},
      {"size zero", INVALID_HANDLE_VALUE, PAGE_READWRITE, 0, ERROR_INVALID_PARAMETER},
      {"bad protection", INVALID_HANDLE_VALUE, 0x40, 16, ERROR_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(CreateFileMappingA(row.file, nullptr, row.protect, 0, row.size, "x"),
              nullptr);
    EXPECT_EQ(GetLastError(), row.error);
  }
  HANDLE unnamed =
      CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(unnamed, nullptr);
  SetLastError(0xdeadbeef);
  EXPECT_EQ(MapViewOfFile(unnamed, FILE_MAP_WRITE, 0, 0, 8192), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(12345), FILE_MAP_WRITE, 0, 0, 0),
            nullptr);
  EXPECT_FALSE(UnmapViewOfFile(&unnamed));
  EXPECT_TRUE(CloseHandle(unnamed));
  EXPECT_FALSE(CloseHandle(unnamed));
}

}  // namespace
