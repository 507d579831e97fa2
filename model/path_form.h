// Text forms of paths shared by the model's conversions.
#ifndef KOVA_MODEL_PATH_FORM_H_
#define KOVA_MODEL_PATH_FORM_H_

#include <string>
#include <string_view>

namespace kova {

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

#endif  // KOVA_MODEL_PATH_FORM_H_
