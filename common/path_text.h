// Path-text functions on single-byte texts with backslash separators, and the
// separator conversions of path texts that cross the system's edge. None of them
// touches the file system.
#ifndef KOVA_COMMON_PATH_TEXT_H_
#define KOVA_COMMON_PATH_TEXT_H_

#include <string>
#include <string_view>

namespace kova {

// `text` without its trailing white space (space, tab, CR, LF, VT, FF).
std::string_view TrimTrailingWhiteSpace(std::string_view text);

// Removes exactly one trailing backslash, if there is one.
std::string StripTrailingBackslash(std::string_view text);

// StripTrailingBackslash, then the text before its last backslash (the backslash
// dropped); a text without a backslash comes back unchanged.
std::string ParentPath(std::string_view text);

// Joins a base folder and a relative part. Trailing white space is trimmed from
// the relative part; an empty relative part gives the empty text; a relative part
// containing a colon or starting with two backslashes is returned (trimmed)
// instead of a join. Otherwise one leading backslash and one trailing backslash
// of the relative part are dropped, the base loses its trailing white space and
// gains a backslash when it is non-empty and lacks one, and the two are joined.
std::string JoinPath(std::string_view base, std::string_view relative);

// As JoinPath, except that an empty relative part returns the base unchanged.
std::string JoinPathOrBase(std::string_view base, std::string_view relative);

// A folder and the name of one of its entries as a folder listing gives it. The
// name is taken whole: it is a name, never a path, so a colon or trailing white
// space is part of it (both are valid in POSIX file names). A backslash goes
// between a non-empty folder that lacks one and the name.
std::string JoinName(std::string_view folder, std::string_view name);

// The part after the last backslash, or the whole text.
std::string FileNameOf(std::string_view path);

// The text before the last dot, when there is one.
std::string StripExtension(std::string_view path);

// From the last dot on (dot included), or the empty text.
std::string ExtensionOf(std::string_view path);

// The text before the last backslash, when there is one.
std::string CutAtLastBackslash(std::string_view path);

// A file-system path text that came from outside (a registry value, an expansion
// of outside values, an interface argument) with every '/' turned into the
// system's '\'. DNs of LDAP paths do not go through it.
std::string ToSystemSeparators(std::string_view path);

// A path text from a client (an interface argument, a chosen or stored path),
// which may be a Kova or display path, in the system's form. The root of such a
// path, from its leading '<' to its first '>', holds a registry key name or a
// display name, in which '/' is an ordinary character: it is kept as it stands,
// and only the rest gets ToSystemSeparators. Any other text gets it whole.
std::string ToSystemSeparatorsAfterRoot(std::string_view path);

// A system path in the OS form handed back to clients: every '\' becomes '/'
// (on Windows the system's form is the OS form: unchanged).
std::string ToOsSeparators(std::string_view path);

// A copy of `source` with every occurrence of `find`, ignoring case, replaced by
// `replacement` as given; letters outside the matches keep their case. An empty
// `find` or `source`, or a replacement equal to `find` ignoring case, leaves
// `source` as it is.
std::string ReplacedIgnoringCase(std::string_view source, std::string_view find,
                                 std::string_view replacement);

}  // namespace kova

#endif  // KOVA_COMMON_PATH_TEXT_H_
