// GetPrivateProfileStringA of random keys of an unchanged 1,000-key profile (served
// by the cache), against its floor, a stat of the file and a hash look-up, and
// against parsing the whole file for every read with this parser and with
// libinih's. Every figure is per read.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/os_path.h"
#include "profile/profile_store.h"
#include "profile/profile_text.h"
#include "profile_workload.h"
#include "winbase.h"

namespace {

using kova::bench::kKeysPerSection;
using kova::bench::kQueries;
using kova::bench::kSections;
using Query = kova::bench::ProfileQuery;

// A profile of 10 sections of 100 keys each in a private folder, and 4096 random
// keys of it to read.
class ProfileFixture {
 public:
  ProfileFixture() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/profile-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    os_path_ = folder_ + "/bench.ini";
    win_path_ = kova::platform::FromOsPath(os_path_);

    std::ofstream(os_path_, std::ios::binary) << kova::bench::ProfileText();
    // Let the file settle, so that the cache may trust its stamp.
    usleep(100000);

    queries_ = kova::bench::ProfileQueries();
  }
  ~ProfileFixture() {
    unlink(os_path_.c_str());
    rmdir(folder_.c_str());
  }

  const std::string& os_path() const { return os_path_; }
  const std::string& win_path() const { return win_path_; }
  const Query& query(std::size_t i) const { return queries_[i & (kQueries - 1)]; }

 private:
  std::string folder_, os_path_, win_path_;
  std::vector<Query> queries_;
};

const ProfileFixture& Fixture() {
  static const ProfileFixture fixture;
  return fixture;
}

void BM_CachedRead(benchmark::State& state) {
  const ProfileFixture& fixture = Fixture();
  char value[256];
  std::size_t i = 0;
  const auto before = kova::platform::profile::GetProfileCacheStats();
  for (auto _ : state) {
    const Query& q = fixture.query(i++);
    DWORD n = GetPrivateProfileStringA(q.section.c_str(), q.key.c_str(), "", value,
                                       sizeof value, fixture.win_path().c_str());
    benchmark::DoNotOptimize(n);
    if (n == 0) state.SkipWithError("key not found");
  }
  const auto after = kova::platform::profile::GetProfileCacheStats();
  state.counters["parses"] = static_cast<double>(after.parses - before.parses);
}
BENCHMARK(BM_CachedRead);

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The floor of a cached read: the stat that tells whether the file changed and
// one hash look-up of a key folded beforehand.
void BM_StatAndLookup(benchmark::State& state) {
  const ProfileFixture& fixture = Fixture();
  std::unordered_map<std::string, std::string> values;
  for (int s = 0; s < kSections; ++s) {
    for (int k = 0; k < kKeysPerSection; ++k) {
      values["section" + std::to_string(s) + '\0' + "key" + std::to_string(k)] =
          "value of key " + std::to_string(k) + " in section " + std::to_string(s);
    }
  }
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < kQueries; ++i)
    keys.push_back(Lower(fixture.query(i).section) + '\0' + Lower(fixture.query(i).key));
  std::size_t i = 0;
  for (auto _ : state) {
    struct stat st;
    if (stat(fixture.os_path().c_str(), &st) != 0) state.SkipWithError("stat");
    auto it = values.find(keys[i++ & 4095]);
    if (it == values.end()) state.SkipWithError("key not found");
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_StatAndLookup);

std::string ReadFile(const std::string& os_path) {
  std::ifstream in(os_path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The same read with the file read and parsed by this parser every time.
void BM_ParseEveryRead(benchmark::State& state) {
  using kova::platform::profile::Profile;
  const ProfileFixture& fixture = Fixture();
  char value[256];
  std::size_t i = 0;
  for (auto _ : state) {
    const Query& q = fixture.query(i++);
    std::shared_ptr<const Profile> profile = Profile::Parse(ReadFile(fixture.os_path()));
    const Profile::Key* key = profile->Lookup(q.section, q.key);
    if (key == nullptr) {
      state.SkipWithError("key not found");
      break;
    }
    std::string_view text = kova::platform::profile::StripOneQuotePair(key->value);
    std::size_t n = std::min(text.size(), sizeof value - 1);
    text.copy(value, n);
    value[n] = '\0';
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_ParseEveryRead);

struct InihQuery {
  const Query* query;
  std::string value;
  bool found = false;
};

int InihHandler(void* user, const char* section, const char* name, const char* value) {
  auto* q = static_cast<InihQuery*>(user);
  if (!q->found && strcasecmp(section, q->query->section.c_str()) == 0 &&
      strcasecmp(name, q->query->key.c_str()) == 0) {
    q->value = value;
    q->found = true;
  }
  return 1;
}

// The same read with libinih parsing the file every time.
void BM_InihEveryRead(benchmark::State& state) {
  const ProfileFixture& fixture = Fixture();
  std::size_t i = 0;
  for (auto _ : state) {
    InihQuery q{&fixture.query(i++), {}, false};
    if (ini_parse(fixture.os_path().c_str(), InihHandler, &q) != 0 || !q.found) {
      state.SkipWithError("inih failed");
      break;
    }
    benchmark::DoNotOptimize(q.value);
  }
}
BENCHMARK(BM_InihEveryRead);

}  // namespace

BENCHMARK_MAIN();
