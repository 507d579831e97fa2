// The three-way profile merge: base, mine and theirs are fuzzed profiles. Read
// with the profile functions' own parser, the result holds mine's value of every
// key that mine changed, theirs' value of every key only theirs changed, and the
// base value of every key neither changed.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "files/profile_merge.h"
#include "fuzz/fuzz_input.h"
#include "profile/profile_text.h"

namespace {

using kova::platform::profile::Profile;

// The value the profile functions read for section/key, quotes kept.
std::optional<std::string> Value(const Profile& profile, std::string_view section,
                                 std::string_view key) {
  const Profile::Key* value = profile.Lookup(section, key);
  if (value == nullptr) return std::nullopt;
  return std::string(value->value);
}

// Every readable section/key name of `profile`.
void CollectNames(const Profile& profile,
                  std::vector<std::pair<std::string, std::string>>* names) {
  for (std::string_view section : profile.SectionNames()) {
    const Profile::Section* found = profile.FindSection(section);
    if (found == nullptr) continue;
    for (std::string_view key : Profile::KeyNames(*found))
      names->emplace_back(std::string(section), std::string(key));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::string base = input.ConsumeRandomLengthString(2000);
  const std::string mine = input.ConsumeRandomLengthString(2000);
  const std::string theirs = input.ConsumeRemainingBytesAsString();
  const std::string merged = kova::MergeProfiles(base, mine, theirs);

  const auto b = Profile::Parse(base);
  const auto m = Profile::Parse(mine);
  const auto t = Profile::Parse(theirs);
  const auto r = Profile::Parse(merged);
  std::vector<std::pair<std::string, std::string>> names;
  for (const auto* profile : {b.get(), m.get(), t.get()}) CollectNames(*profile, &names);
  for (const auto& [section, key] : names) {
    const auto inBase = Value(*b, section, key);
    const auto inMine = Value(*m, section, key);
    const auto inTheirs = Value(*t, section, key);
    const auto inMerged = Value(*r, section, key);
    if (inMine != inBase) {
      FUZZ_CHECK(inMerged == inMine);
    } else {
      FUZZ_CHECK(inMerged == inTheirs);
    }
  }
  // Mine changed nothing: theirs comes back byte for byte.
  if (base == mine) FUZZ_CHECK(merged == theirs);
  return 0;
}
