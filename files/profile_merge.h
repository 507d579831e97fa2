// The three-way merge of a profile file that two writers changed from one stored
// version: what this session changed, applied onto what another stored meanwhile.
#ifndef KOVA_FILES_PROFILE_MERGE_H_
#define KOVA_FILES_PROFILE_MERGE_H_

#include <string>
#include <string_view>

namespace kova {

// `theirs` with every key whose value differs between `base` (what this session
// fetched) and `mine` (its copy now) set to mine's value or removed as in mine.
// Sections and keys are found as the profile functions find them: names without
// regard to ASCII case, the first section of a name and the first key of a name
// in it, values compared as stored (trimmed, quotes kept). A key changed on both
// sides takes mine's value. Everything else comes from `theirs` byte for byte:
// comments, order, blank lines, duplicates, line ends. New keys go at the end of
// their section, new sections at the end of the file, with theirs' first line
// end (CRLF when it has none). A section mine removed goes when no key is left
// in it. Lines above the first section header cannot be read and are theirs'.
// May throw std::bad_alloc.
[[nodiscard]] std::string MergeProfiles(std::string_view base, std::string_view mine,
                                        std::string_view theirs);

}  // namespace kova

#endif  // KOVA_FILES_PROFILE_MERGE_H_
