// The profile and the keys that the profile-read benchmarks read, the same on Linux
// (profile_bench) and Windows (bench/win32), so that their figures are of the same
// work. Standard C++ only: the Windows build compiles it with its own toolchain.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace kova::bench {

constexpr int kSections = 10;
constexpr int kKeysPerSection = 100;
// A power of two: a reader takes query i & (kQueries - 1).
constexpr int kQueries = 4096;

// "[Section<s>]" with "Key<k> = value of key <k> in section <s>", CRLF lines.
inline std::string ProfileText() {
  std::string bytes = "; benchmark profile\r\n";
  for (int s = 0; s < kSections; ++s) {
    bytes += "[Section" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < kKeysPerSection; ++k) {
      bytes += "Key" + std::to_string(k) + " = value of key " + std::to_string(k) +
               " in section " + std::to_string(s) + "\r\n";
    }
  }
  return bytes;
}

struct ProfileQuery {
  std::string section;
  std::string key;
};

// kQueries keys of the profile drawn from a fixed seed, in a case the file does
// not use, so that every read folds case.
inline std::vector<ProfileQuery> ProfileQueries() {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> section(0, kSections - 1),
      key(0, kKeysPerSection - 1);
  std::vector<ProfileQuery> queries;
  // A braced list is evaluated left to right: the section is drawn first.
  for (int i = 0; i < kQueries; ++i) {
    queries.push_back({"section" + std::to_string(section(random)),
                       "KEY" + std::to_string(key(random))});
  }
  return queries;
}

}  // namespace kova::bench
