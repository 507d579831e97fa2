/*
 * Holds a constant reference table of the component's operations and renders it in three forms: a
 * short list, a wrapped help page for one operation, and roff for the manual page. Each Operation
 * points by span at a constexpr Parameter array, and some arrays or entries (kHandle,
 * kTemporaryHandle, kHandleOnly, kNoSession) are shared by several operations, so editing one
 * changes each operation that uses it. CallShape derives the example call line from parameter
 * directions, types and names, and both the help page and the roff output print it. FindOperation
 * matches a typed name ignoring case, and NearestName suggests a close one by edit distance when
 * no name matches.
 */
#include "tools/kovactl/operations.h"

#include <algorithm>
#include <iomanip>
#include <string>

#include "common/text.h"

namespace kova::kovactl {

namespace {

using D = Parameter::Direction;

// IsHandle recognises a handle only by the name lKovaIntr or plKovaIntr, so CallShape shows this
// parameter as $h.
constexpr Parameter kHandle{"lKovaIntr", "LONG_PTR", D::kIn, "session handle"};
// Has the same name as kHandle, so CallShape also prints it as $h; only the meaning text differs.
constexpr Parameter kTemporaryHandle{
    "lKovaIntr", "LONG_PTR", D::kIn,
    "session handle; 0 works on a temporary session for this call"};

// The retval is a handle, so CallShape gives "$h = KovaInitialize" with no arguments.
constexpr Parameter kInitialize[] = {
    {"plKovaIntr", "LONG_PTR*", D::kRetval, "the new session handle (0 on S_FALSE)"}};
// CallShape traces this as `$bstrFilePath = KovaBrowse $h appType browseType true|false true|false
// nHelpTopicID lpParentWnd`: the retval becomes the prefix, the VARIANT_BOOLs become true|false,
// and other types show their names.
constexpr Parameter kBrowse[] = {
    kHandle,
    {"appType", "APP_TYPE", D::kIn, "1 APP_LUMASET or 2 APP_PENDREL"},
    {"browseType", "BROWSE_TYPE", D::kIn, "1 PROMPT_OPEN or 2 PROMPT_SAVEAS"},
    {"bEdit", "VARIANT_BOOL", D::kIn, "the dialog may create, rename and delete"},
    {"bPerformFileOP", "VARIANT_BOOL", D::kIn, "carry out the dialog's file operations"},
    {"nHelpTopicID", "ULONG", D::kIn, "help topic of the Help button (0: none)"},
    {"lpParentWnd", "LONG_PTR", D::kIn, "parent window handle (0: none)"},
    {"bstrFilePath", "BSTR*", D::kRetval, "the chosen path, now the loaded file"}};
// Shared by KovaPublishLumasetDepFiles and KovaFlushFile, which take nothing but the handle.
constexpr Parameter kHandleOnly[] = {kHandle};
constexpr Parameter kUnInitialize[] = {
    {"lKovaIntr", "LONG_PTR", D::kIn, "session handle; 0 does nothing"}};
// The in/out handle is still named like a handle, so CallShape passes it as $h; there is no
// retval, so the line has no "=" prefix.
constexpr Parameter kLoadFile[] = {
    {"plKovaIntr", "LONG_PTR*", D::kInOut,
     "session handle; 0 creates a session and hands it back here"},
    {"bstrFileToLoad", "BSTR*", D::kIn, "Kova path or file-system path"}};
// The kOut parameter shows as "out" in the call shape, and nSize, with kNone, is listed with
// direction "value".
constexpr Parameter kGetProfileString[] = {
    kHandle,
    {"bstrSectName", "BSTR*", D::kIn, "section"},
    {"bstrKeyName", "BSTR*", D::kIn, "key"},
    {"bstrDefVal", "BSTR*", D::kIn, "value given when the key is missing"},
    {"bstrKeyVal", "BSTR*", D::kOut, "the value (pass out or $var)"},
    {"nSize", "ULONG", D::kNone, "buffer size: at most nSize - 1 characters come back"}};
constexpr Parameter kGetProfileInt[] = {
    kHandle,
    {"bstrSectName", "BSTR*", D::kIn, "section"},
    {"bstrKeyName", "BSTR*", D::kIn, "key"},
    {"nDefVal", "ULONG", D::kIn, "number given when the key is missing"},
    {"pnKeyVal", "ULONG*", D::kRetval, "the number"}};
constexpr Parameter kGetKovaDisplayPath[] = {
    kTemporaryHandle,
    {"bstrFileName", "BSTR*", D::kIn, "Kova path of a file"},
    {"bstrDspName", "BSTR*", D::kRetval,
     "display path of its folder, e.g. <Work Files>\\Sessions\\"}};
constexpr Parameter kSetProfileString[] = {
    kHandle,
    {"bstrSectName", "BSTR*", D::kIn, "section"},
    {"bstrKeyName", "BSTR*", D::kIn, "key"},
    {"bstValue", "BSTR*", D::kIn, "value; the empty text removes the key"}};
constexpr Parameter kBrowseMultiSel[] = {
    kHandle,
    {"appType", "APP_TYPE", D::kIn, "1 APP_LUMASET or 2 APP_PENDREL"},
    {"bEdit", "VARIANT_BOOL", D::kIn, "the dialog may create, rename and delete"},
    {"bPerformFileOP", "VARIANT_BOOL", D::kIn, "carry out the dialog's file operations"},
    {"nHelpTopicID", "ULONG", D::kIn, "help topic of the Help button (0: none)"},
    {"lpParentWnd", "LONG_PTR", D::kIn, "parent window handle (0: none)"},
    {"bstrFileList", "BSTR*", D::kOut, "the chosen paths (pass out or $var)"},
    {"nSize", "short", D::kIn, "longest list in characters"}};
constexpr Parameter kRenameFile[] = {
    kHandle,
    {"bstrOldFileName", "BSTR*", D::kIn, "Kova path of the file"},
    {"bstrNewFileName", "BSTR*", D::kIn, "its new Kova path"}};
constexpr Parameter kDeleteFile[] = {kHandle,
                                     {"bstrFileName", "BSTR*", D::kIn, "Kova path"}};
constexpr Parameter kCopyFileToLocalFS[] = {
    kHandle,
    {"bstrSrcFileName", "BSTR*", D::kIn,
     "Kova path of the source; \"\" copies the loaded file"},
    {"bstrDstFileName", "BSTR*", D::kIn, "file-system path of the destination"},
    {"vbFailIfExists", "VARIANT_BOOL", D::kIn,
     "true: the destination must not exist yet"}};
constexpr Parameter kFileExists[] = {kTemporaryHandle,
                                     {"bstrFileName", "BSTR*", D::kIn, "Kova path"}};
constexpr Parameter kPathConvertKovatoFS[] = {
    {"bstrKovaFilePath", "BSTR*", D::kIn, "Kova path"},
    {"bstrFSFilePath", "BSTR*", D::kRetval, "the file-system path"}};
// The handle is in/out and the count is the retval, giving `$nCount = KovaFindInit $h
// "bstrFilePath" "bstrFileExt" appType`.
constexpr Parameter kFindInit[] = {
    {"plKovaIntr", "LONG_PTR*", D::kInOut,
     "receives a new session with the results (the old value is not read)"},
    {"bstrFilePath", "BSTR*", D::kIn, "Kova path of the folder"},
    {"bstrFileExt", "BSTR*", D::kIn,
     "extensions to list: \".lms\", \".lms.pn\" or \".*\" for every file; \"\" takes a "
     "pattern from the folder path's last part"},
    {"appType", "APP_TYPE", D::kIn, "1 APP_LUMASET or 2 APP_PENDREL: files of that type"},
    {"nCount", "long*", D::kRetval, "number of results"}};
constexpr Parameter kFindNext[] = {
    {"lKovaIntr", "LONG_PTR", D::kIn, "the session KovaFindInit gave"},
    {"lCount", "long", D::kIn, "result index, from 0"},
    {"bstrFileName", "BSTR*", D::kRetval, "the file's name, without folder"}};
constexpr Parameter kGetPathFromDisplayName[] = {
    kTemporaryHandle,
    {"bstrDspName", "BSTR*", D::kIn, "display path, e.g. <Work Files>\\a.lms"},
    {"bstrKovaPath", "BSTR*", D::kRetval, "the Kova path, e.g. <Work>\\a.lms"}};
constexpr Parameter kGetDefaultKovaPath[] = {
    kTemporaryHandle, {"bstrKovaPath", "BSTR*", D::kRetval, "root of the default Kova"}};
constexpr Parameter kIsPathWriteAble[] = {kHandle,
                                          {"bstrFilePath", "BSTR*", D::kIn, "Kova path"}};
constexpr Parameter kSetSelItemPath[] = {
    kHandle, {"bstrFilePath", "BSTR*", D::kIn, "path the Save-as dialog preselects"}};

// Shared failure text of KovaGetProfileString, KovaGetProfileInt and KovaPublishLumasetDepFiles.
constexpr char kNoSession[] =
    "a zero or unknown handle, or a session without a loaded file";

// One entry per operation, in dispatch-id order 1 to 22, with fields in the order name, dispatch
// id, parameters, summary, details, ok, s_false. An empty details string makes PrintOperation and
// PrintOperationsRoff skip that paragraph.
const Operation kOperations[] = {
    {"KovaInitialize", 1, kInitialize, "Starts a session.", "",
     "the session was created; its handle is the return value",
     "no user directory could be determined; the handle is 0"},
    {"KovaBrowse", 2, kBrowse, "Lets the user choose one file in the browse dialog.",
     "The chosen file replaces the session's loaded file (a changed LDAP-stored file is "
     "stored first).",
     "the user chose a path; it is loaded and returned",
     "a zero or unknown handle, an appType or browseType outside 1 and 2, the user "
     "cancelled, or the chosen file could not be loaded; the loaded file is unchanged"},
    {"KovaUnInitialize", 3, kUnInitialize, "Ends a session.",
     "A changed LDAP-stored file is stored into its Kova first; if that fails, the copy "
     "is kept (see kovactl unsaved).",
     "the session ended, or the handle was 0", "the handle is not a session's"},
    {"KovaLoadFile", 4, kLoadFile, "Loads a profile file into the session.",
     "The file replaces the session's loaded file (a changed LDAP-stored file is stored "
     "first). A file its Kova does not hold yet is created by the first write.",
     "the file is available (also one that does not exist yet)",
     "an unknown handle, a Kova path naming no Kova, or an LDAP fetch that failed "
     "(server unreachable, bind refused, prompt cancelled); the path is loaded all the "
     "same and a session created for a 0 handle is handed out"},
    {"KovaGetProfileString", 5, kGetProfileString,
     "Reads a text value of the loaded file.", "",
     "the value, or the default when the key is missing, is in bstrKeyVal", kNoSession},
    {"KovaGetProfileInt", 6, kGetProfileInt, "Reads a number of the loaded file.", "",
     "the number, or nDefVal when the key is missing or empty, is returned (0 for a "
     "value that does not start with a number)",
     kNoSession},
    {"KovaGetKovaDisplayPath", 7, kGetKovaDisplayPath,
     "Gives the display path of the folder that holds a file.",
     "<Work>\\Sessions\\a.lms gives <Work Files>\\Sessions\\ for a Kova Work whose "
     "display name is Work Files.",
     "a Kova contains the path", "no Kova contains the path, or an unknown handle"},
    {"KovaSetProfileString", 8, kSetProfileString,
     "Writes a text value of the loaded file.",
     "The value is stored into the Kova by KovaFlushFile, another load or "
     "KovaUnInitialize.",
     "the value is in the loaded file",
     "a zero or unknown handle, no loaded file, or the value did not reach the file (no "
     "such Kova, a folder that does not exist, no access, an LDAP file without its local "
     "copy)"},
    {"KovaPublishLumasetDepFiles", 9, kHandleOnly,
     "Publishes the dependent files that a loaded Lumaset session file names.",
     "Entries C1 to Cn of section Clients (n: Count of section Lumaset) are published "
     "into the file's folder and rewritten; Server's \"Configuration File\" is removed.",
     "the entries were handled (each publish's own result is not reported)", kNoSession},
    {"KovaBrowseMultiSel", 10, kBrowseMultiSel,
     "Lets the user choose several files in the browse dialog.",
     "The session has no loaded file afterwards.",
     "the user chose at least one path; the list is in bstrFileList",
     "a zero or unknown handle, an appType outside 1 and 2, or the user cancelled"},
    {"KovaRenameFile", 11, kRenameFile, "Renames a file of a Kova.", "",
     "a Kova contains the old path and the rename succeeded",
     "a zero or unknown handle, no Kova contains the old path, or the rename failed"},
    {"KovaDeleteFile", 12, kDeleteFile, "Deletes a file of a Kova.", "",
     "a Kova contains the path and the file was deleted",
     "a zero or unknown handle, no Kova contains the path, or the deletion failed"},
    {"KovaCopyFileToLocalFS", 13, kCopyFileToLocalFS,
     "Copies a profile file's content to a plain local file.",
     "A non-empty source becomes the session's loaded file and stays loaded.",
     "the destination holds the source's text",
     "a zero or unknown handle, no source and no loaded file, a destination that cannot "
     "be created (it exists and vbFailIfExists is true, a bad path, no access), or a "
     "source that cannot be read (missing, no such Kova, a failed LDAP fetch); the "
     "destination is then left as it was, and a new one is not kept"},
    {"KovaFileExists", 14, kFileExists, "Tells whether a file of a Kova exists.", "",
     "a Kova contains the path and the file exists",
     "no Kova contains the path, the file does not exist, or an unknown handle"},
    {"KovaFlushFile", 15, kHandleOnly, "Stores the loaded file into its Kova.",
     "An LDAP-stored file is stored when changed and fetched afresh; a file of a folder "
     "Kova is already in place.",
     "the loaded file is stored (or needed nothing)",
     "a zero or unknown handle, no loaded file, or the write-back failed (the changed "
     "copy stays loaded for another try)"},
    {"KovaPathConvertKovatoFS", 16, kPathConvertKovatoFS,
     "Gives the file-system path of a Kova path.",
     "A plain file-system path comes back as it is.",
     "the path's Kova is a folder Kova, or no Kova contains it",
     "the path's Kova is stored in LDAP (it has no file-system path)"},
    {"KovaFindInit", 17, kFindInit,
     "Lists the files of one application type in a Kova folder.",
     "Always starts a new session, which holds the results for KovaFindNext; end it with "
     "KovaUnInitialize.",
     "the results are ready (also none); their number is returned",
     "an appType outside 1 and 2; the handle is 0"},
    {"KovaFindNext", 18, kFindNext, "Gives one result of KovaFindInit.",
     "Results may be read in any order and more than once.",
     "lCount indexes a result; its name is returned",
     "not a KovaFindInit session, or lCount outside 0 to count - 1"},
    {"KovaGetPathFromDisplayName", 19, kGetPathFromDisplayName,
     "Turns a display path into a Kova path.",
     "Display names are compared ignoring case.", "a Kova's display name matches",
     "no Kova's display name matches, or an unknown handle"},
    {"KovaGetDefaultKovaPath", 20, kGetDefaultKovaPath,
     "Gives the root path of the default Kova, e.g. <Work>\\.",
     "The default Kova is the one marked default, else the first.",
     "at least one Kova is defined", "no Kova is defined, or an unknown handle"},
    {"KovaIsPathWriteAble", 21, kIsPathWriteAble,
     "Tells whether a path of a Kova may be written.", "",
     "a Kova contains the path and it is writable",
     "a zero or unknown handle, no Kova contains the path, or it is not writable"},
    {"KovaSetSelItemPath", 22, kSetSelItemPath,
     "Sets the path that the Save-as browse dialog preselects.", "",
     "the path is stored in the session", "a zero or unknown handle"},
};

// Text of the direction column; kNone reads "value", and the final return covers a value outside
// the enumerators.
const char* DirectionText(D direction) {
  switch (direction) {
    case D::kIn:
      return "in";
    case D::kOut:
      return "out";
    case D::kInOut:
      return "in/out";
    case D::kRetval:
      return "retval";
    case D::kNone:
      return "value";
  }
  return "";
}

// Compares by name, not by type, so both the by-value and the pointer form of the session handle
// count.
bool IsHandle(const Parameter& p) {
  return std::string_view(p.name) == "lKovaIntr" ||
         std::string_view(p.name) == "plKovaIntr";
}

// Levenshtein distance kept in one row: after the pass for i, row[j] is the distance between the
// first i characters of a and the first j of b. For example, "kovaflushfle" against
// "kovaflushfile" gives 1, one inserted letter.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Saves the previous row's row[0] so the first substitution step sees the value from
    // above-left.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min(
          {row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // The old row[j] becomes the above-left value for column j + 1 before that cell is
      // overwritten.
      diagonal = above;
    }
  }
  return row[b.size()];
}

// Prints `text` after `first`, broken into lines of at most `width`
// characters, never inside a word; later lines start with `indent`.
void PrintWrapped(std::ostream& out, const std::string& first, const std::string& indent,
                  std::string_view text, std::size_t width = 78) {
  // The first word is always appended even when `first` is long, and a word longer than `width`
  // stays whole on its own line.
  std::string line = first;
  bool has_word = false;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(at, end - at);
    // Wraps only after at least one word is on the line. For example, a line of 75 characters plus
    // a space and a 3-character word makes 79 > 78, so the line is printed and the word starts the
    // next one.
    if (has_word && line.size() + 1 + word.size() > width) {
      out << line << '\n';
      line = indent;
      has_word = false;
    }
    if (has_word) line += ' ';
    line += word;
    has_word = true;
    // Steps past the space; after the last word end equals the text size, so `at` goes past the
    // end and the loop stops.
    at = end + 1;
  }
  // The last line is always printed, so an empty text still prints `first` on its own line.
  out << line << '\n';
}

// Pads to `width` but always leaves at least one space after the text. For example, "plKovaIntr"
// (10 characters) in a 17 column gets 7 spaces, and a 17-character name gets 1, making 18.
std::string Column(std::string_view text, std::size_t width) {
  std::string column(text);
  column.resize(std::max(width, text.size() + 1), ' ');
  return column;
}

}  // namespace

// The array converts to a span of all 22 entries; the table is static, so the span stays valid for
// the whole program.
std::span<const Operation> Operations() { return kOperations; }

// A linear scan that lowercases both sides on each comparison; the first match wins, and null
// comes back when none matches.
const Operation* FindOperation(std::string_view name) {
  const std::string wanted = ToLowerAscii(name);
  for (const Operation& op : kOperations) {
    if (ToLowerAscii(op.name) == wanted) return &op;
  }
  return nullptr;
}

// Ties keep the earlier name, because only a strictly smaller distance replaces the best. For
// example, "kovaflushfle" against KovaFlushFile gives distance 1, and 1 * 3 is not greater than
// 13, so it is suggested. "load" against KovaLoadFile gives 8, and 24 > 12, so nothing is
// suggested. An empty `names` gives an empty result.
std::string NearestName(std::string_view typed, const std::vector<std::string>& names) {
  const std::string wanted = ToLowerAscii(typed);
  std::string best;
  std::size_t best_distance = 0;
  for (const std::string& name : names) {
    const std::size_t distance = EditDistance(wanted, ToLowerAscii(name));
    if (best.empty() || distance < best_distance) {
      best = name;
      best_distance = distance;
    }
  }
  // More than a third of the name changed is no typing error.
  if (best.empty() || best_distance * 3 > std::max(wanted.size(), best.size())) return {};
  return best;
}

// Builds the line-syntax example: a retval becomes the "$name = " prefix (or "$h = " for a
// handle), and the rest become arguments in table order, each picked by the first rule that fits:
// handle, then out, then BSTR* as a quoted name, then VARIANT_BOOL as true|false, then the bare
// name.
std::string CallShape(const Operation& operation) {
  std::string shape;
  std::string arguments;
  for (const Parameter& p : operation.parameters) {
    if (p.direction == D::kRetval) {
      // A retval is never an argument, so `continue` keeps it out of the argument list.
      shape = IsHandle(p) ? "$h = " : "$" + std::string(p.name) + " = ";
      continue;
    }
    arguments += ' ';
    if (IsHandle(p)) {
      arguments += "$h";
    } else if (p.direction == D::kOut) {
      arguments += "out";
    } else if (std::string_view(p.type) == "BSTR*") {
      arguments += "\"" + std::string(p.name) + "\"";
    } else if (std::string_view(p.type) == "VARIANT_BOOL") {
      arguments += "true|false";
    } else {
      arguments += p.name;
    }
  }
  return shape + operation.name + arguments;
}

// std::left stays set on `out` after this returns; setw(28) applies only to the name that follows
// it.
void PrintOperationList(std::ostream& out) {
  out << "The component's operations (kovactl help OPERATION for one):\n\n";
  for (const Operation& op : kOperations) {
    out << "  " << std::left << std::setw(28) << op.name << op.summary << '\n';
  }
  out << "\nEvery operation returns S_OK (0) for success or S_FALSE (1) for failure.\n"
         "Run kovactl without lines on a terminal to type them at a prompt: Tab\n"
         "completes names, the up arrow recalls earlier lines, Ctrl-D ends.\n";
}

// Each parameter row is 2 + 17 + 7 + 13 = 39 characters of columns, and its meaning wraps at 78
// under a blank indent of the same width. The 15-space return indent matches the width of both the
// "  S_OK (0)     " and "  S_FALSE (1)  " labels.
void PrintOperation(std::ostream& out, const Operation& op) {
  out << op.name << " (dispatch id " << op.dispatch_id << ")\n";
  PrintWrapped(out, "  ", "  ", op.summary);
  // Checks the first character, so `details` must be a non-null string; "" means no details.
  if (*op.details != 0) PrintWrapped(out, "  ", "  ", op.details);
  out << "\nCall:\n  " << CallShape(op) << "\n\nParameters:\n";
  for (const Parameter& p : op.parameters) {
    const std::string columns = "  " + Column(p.name, 17) +
                                Column(DirectionText(p.direction), 7) +
                                Column(p.type, 13);
    PrintWrapped(out, columns, std::string(columns.size(), ' '), p.meaning);
  }
  out << "\nReturns:\n";
  const std::string indent(15, ' ');
  PrintWrapped(out, "  S_OK (0)     ", indent, op.ok);
  PrintWrapped(out, "  S_FALSE (1)  ", indent, op.s_false);
}

// Writes one .SS subsection per operation: the summary and details as text, the call shape in an
// indented example block, one .TP entry per parameter and one each for S_OK and S_FALSE.
void PrintOperationsRoff(std::ostream& out) {
  // Roff reads a backslash as an escape and a leading dot or quote as a request.
  auto roff = [](std::string_view text) {
    std::string escaped;
    for (const char c : text) {
      if (c == '\\') {
        // \e prints a literal backslash, so paths such as <Work>\a.lms appear as written.
        escaped += "\\e";
      } else if (c == '-') {
        // \- keeps hyphens in option-like text as minus signs rather than hyphenation points.
        escaped += "\\-";
      } else {
        escaped += c;
      }
    }
    // Only the text's first character can start a request, since each escaped text is written at
    // the start of its own line.
    if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\''))
      escaped = "\\&" + escaped;
    return escaped;
  };
  for (const Operation& op : kOperations) {
    out << ".SS " << op.name << " (" << op.dispatch_id << ")\n"
        << roff(op.summary) << "\n";
    if (*op.details != 0) out << roff(op.details) << "\n";
    // .EX/.EE keep the call line unfilled, and .RS/.RE indent it.
    out << ".PP\n.RS\n.EX\n" << roff(CallShape(op)) << "\n.EE\n.RE\n";
    for (const Parameter& p : op.parameters) {
      // .BR sets the name in bold and the quoted " (direction, type)" that follows in roman.
      out << ".TP\n.BR " << p.name << " \" (" << DirectionText(p.direction) << ", "
          << p.type << ")\"\n"
          << roff(p.meaning) << "\n";
    }
    out << ".TP\n.B S_OK\n"
        << roff(op.ok) << "\n.TP\n.B S_FALSE\n"
        << roff(op.s_false) << "\n";
  }
}

}  // namespace kova::kovactl
