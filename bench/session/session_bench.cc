// KovaInitialize + KovaUnInitialize with 100 Kovas defined for the user and 100
// for the machine, against the same with one Kova defined; the same after a
// change to a hive (the definitions are read again); a look-up that needs every
// Kova's root; and the memory that 1,000 open sessions with 200 Kovas take.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/api_test_support.h"
#include "windows.h"

namespace {

void SetText(HKEY key, const char* name, const std::string& value) {
  RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
}

void SetNumber(HKEY key, const char* name, DWORD value) {
  RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                 sizeof value);
}

// A private registry with `perHive` Kovas in each hive (one in all for 0), each
// with two paths, display names in two languages and an order index; the user's
// Kovas come in reverse order. Use() makes it the registry of the process.
class Bed {
 public:
  explicit Bed(int perHive) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/kova-session-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
    std::filesystem::create_directories(root_ / "registry");
    Use();
    setenv("KOVA_USERDIR", "/srv/user", 1);
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      const bool user = hive == HKEY_CURRENT_USER;
      const int count = perHive > 0 ? perHive : user ? 1 : 0;
      for (int i = 0; i < count; ++i) {
        const std::string name = (user ? "User" : "Machine") + std::to_string(i);
        HKEY key = nullptr;
        const std::string path = "Software\\Corvanta\\Vintrel\\Kovas\\" + name;
        if (RegCreateKeyExA(hive, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) != ERROR_SUCCESS) {
          std::abort();
        }
        SetText(key, "Path1", "$USERDIR$Kovas\\" + name);
        SetText(key, "Path2", "\\srv\\kovas\\" + name);
        SetText(key, "DisplayName.eng", name + " files");
        SetText(key, "DisplayName.deu", name + " Dateien");
        SetNumber(key, "OrderIndex", user ? count - i : i);
        RegCloseKey(key);
      }
    }
  }
  ~Bed() { std::filesystem::remove_all(root_); }

  void Use() const { setenv("KOVA_REGISTRY_DIR", (root_ / "registry").c_str(), 1); }
  kova::test::TestApi& api() { return api_; }

 private:
  std::filesystem::path root_;
  kova::test::TestApi api_;
};

std::vector<Bed*>& Beds() {
  static std::vector<Bed*> beds;
  return beds;
}

Bed& BedWith(int perHive) {
  static Bed* many = nullptr;
  static Bed* one = nullptr;
  Bed*& bed = perHive > 0 ? many : one;
  if (bed == nullptr) {
    bed = new Bed(perHive);
    Beds().push_back(bed);
  }
  bed->Use();
  return *bed;
}

void OneSession(benchmark::State& state, Bed& bed) {
  KOVA_LONG_PTR handle = 0;
  if (bed.api().KovaInitialize(&handle) != S_OK) state.SkipWithError("no session");
  bed.api().KovaUnInitialize(handle);
}

void BM_SessionWith200Kovas(benchmark::State& state) {
  Bed& bed = BedWith(100);
  OneSession(state, bed);
  for (auto _ : state) OneSession(state, bed);
}
BENCHMARK(BM_SessionWith200Kovas)->Unit(benchmark::kMicrosecond);

// The anchor of the one above: the same session with one Kova defined.
void BM_SessionWith1Kova(benchmark::State& state) {
  Bed& bed = BedWith(0);
  OneSession(state, bed);
  for (auto _ : state) OneSession(state, bed);
}
BENCHMARK(BM_SessionWith1Kova)->Unit(benchmark::kMicrosecond);

// A session after this process changed a hive: every definition is read again.
void BM_SessionWith200KovasAfterAHiveChange(benchmark::State& state) {
  Bed& bed = BedWith(100);
  DWORD run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HKEY key = nullptr;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &key, nullptr);
    SetNumber(key, "Run", ++run);
    RegCloseKey(key);
    state.ResumeTiming();
    OneSession(state, bed);
  }
}
BENCHMARK(BM_SessionWith200KovasAfterAHiveChange)->Unit(benchmark::kMicrosecond);

// The same with a look-up that needs every Kova's root: a path in the last Kova.
void BM_FileExistsInTheLastOf200Kovas(benchmark::State& state) {
  Bed& bed = BedWith(100);
  kova::test::Bstr path("<Machine99>\\a.lms");
  for (auto _ : state) benchmark::DoNotOptimize(bed.api().KovaFileExists(0, path.in()));
}
BENCHMARK(BM_FileExistsInTheLastOf200Kovas)->Unit(benchmark::kMicrosecond);

double HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd);
}

double ResidentBytes() {
  long pages = 0, resident = 0;
  if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
}

// Not timed: heap and resident memory that 1,000 open sessions with 200 Kovas
// add, in MB.
void BM_Memory1000SessionsWith200Kovas(benchmark::State& state) {
  constexpr int kSessions = 1000;
  Bed& bed = BedWith(100);
  OneSession(state, bed);
  for (auto _ : state) {
    std::vector<KOVA_LONG_PTR> handles(kSessions, 0);
    const double heap = HeapBytes(), resident = ResidentBytes();
    for (KOVA_LONG_PTR& handle : handles) bed.api().KovaInitialize(&handle);
    state.counters["heap_MB"] = (HeapBytes() - heap) / 1e6;
    state.counters["rss_MB"] = (ResidentBytes() - resident) / 1e6;
    for (KOVA_LONG_PTR handle : handles) bed.api().KovaUnInitialize(handle);
  }
}
BENCHMARK(BM_Memory1000SessionsWith200Kovas)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The private registries go with the process.
  for (Bed* bed : Beds()) delete bed;
  return 0;
}
