/*
 * Implements "kovareg check". Check maps its arguments to files and hive kinds, and CheckFile
 * reads each file into lines and runs the platform's registry-text parser on them repeatedly.
 * After each parse failure it reports the problem and blanks out that statement, so later problems
 * surface too. Once parsing succeeds, the parsed statements are tested against placement rules:
 * hive files may hold only keys of their own root and no deletions, while import files may use
 * only the known roots. The exit status is OR-ed over all files checked.
 */
#include "tools/kovareg/check.h"

#include <fstream>
#include <sstream>

#include "processenv.h"
#include "registry/hive_format.h"
#include "winbase.h"

namespace kova::kovareg {
namespace {

enum class Kind { kImport, kUserHive, kMachineHive };

// An unset variable, or one too long for the 4096-byte buffer (GetEnvironmentVariableA then
// returns the size it needs), both yield an empty string.
std::string Environment(const char* name) {
  char value[4096];
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

// Where the registry keeps the hive, as doc/hive-format.md says.
std::string HivePath(Kind kind) {
  // KOVA_REGISTRY_DIR, when set, holds both hives. Otherwise the machine hive has a fixed path.
  // The user hive follows XDG_CONFIG_HOME only when that is absolute, falling back to HOME plus
  // "/.config".
  const std::string dir = Environment("KOVA_REGISTRY_DIR");
  const char* file = kind == Kind::kUserHive ? "user.reg" : "system.reg";
  if (!dir.empty()) return dir + "/" + file;
  if (kind == Kind::kMachineHive) return "/etc/corvanta/system.reg";
  std::string config = Environment("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = Environment("HOME") + "/.config";
  return config + "/corvanta/user.reg";
}

bool Is(const std::string& text, const char* a, const char* b) {
  return platform::RegNamesEqual(text, a) || platform::RegNamesEqual(text, b);
}

// Only '/' separates directories here, so a path written with backslashes is taken whole as the
// base name.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lines of the statement starting at `line` (from 1): it and the lines that
// a trailing backslash continues it onto.
void CommentOut(std::vector<std::string>* lines, int line) {
  // Each line of the statement becomes ";", a comment line in this format. Lines are replaced
  // rather than removed, so the line numbers of later problems stay right. Lines split on '\n'
  // keep a '\r', so a continuation is recognised before either ending.
  for (std::size_t i = std::size_t(line - 1); i < lines->size(); ++i) {
    std::string& text = (*lines)[i];
    const bool continued =
        !text.empty() &&
        (text.back() == '\\' ||
         (text.size() > 1 && text.back() == '\r' && text[text.size() - 2] == '\\'));
    text = ";";
    if (!continued) break;
  }
}

// Every line gets a '\n' back, and any kept '\r' still precedes it, so a CRLF file is re-parsed
// with its original line endings.
std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Checks one file; every problem is one line "FILE:LINE: reason" on `out`.
int CheckFile(const std::string& path, Kind kind, bool missing_is_empty,
              std::ostream& out, std::ostream& err) {
  // Binary mode keeps '\r' bytes, so line numbers and continuation checks see the file as written.
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    if (missing_is_empty) {
      out << path << ": no file (an empty hive)\n";
      return 0;
    }
    err << "kovareg: cannot read " << path << "\n";
    return 1;
  }
  std::ostringstream content;
  content << file.rdbuf();
  std::vector<std::string> lines;
  {
    std::istringstream split(content.str());
    std::string line;
    while (std::getline(split, line)) lines.push_back(line);
  }

  int problems = 0;
  auto report = [&](int line, const std::string& reason) {
    out << path << ":" << line << ": " << reason << "\n";
    ++problems;
  };
  // The parser stops at the first problem: report it, set that statement aside
  // and read again, until the rest is clean.
  std::vector<platform::RegStatement> statements;
  // There are at most lines.size()+1 rounds, so the loop ends even if the parser keeps reporting a
  // line that has already been blanked.
  for (std::size_t round = 0; round <= lines.size(); ++round) {
    platform::RegTextError error;
    // Statements are cleared each round, so statements from earlier failed rounds do not
    // accumulate.
    statements.clear();
    if (platform::ParseRegText(Join(lines), &statements, &error)) break;
    report(error.line, error.reason);
    // A line number outside the file cannot be blanked, so checking stops after reporting it.
    if (error.line < 1 || std::size_t(error.line) > lines.size()) break;
    // Without its header nothing else of the file can be read.
    if (error.reason.starts_with("the first line is not")) break;
    CommentOut(&lines, error.line);
  }

  // `hive_root` is null for import files, which selects the root-name rule instead of the hive
  // rules.
  const char* hive_root = kind == Kind::kUserHive      ? "HKEY_CURRENT_USER"
                          : kind == Kind::kMachineHive ? "HKEY_LOCAL_MACHINE"
                                                       : nullptr;
  for (const platform::RegStatement& statement : statements) {
    using K = platform::RegStatement::Kind;
    // In a hive, a foreign root is reported only on key headers, while deletions are reported
    // under any root. For example, "[-HKEY_CURRENT_USER\C]" in user.reg is flagged as a deletion.
    if (hive_root != nullptr) {
      if (!platform::RegNamesEqual(statement.root, hive_root) &&
          statement.kind == K::kKey) {
        report(statement.line, "a key of " + statement.root + " in the " + hive_root +
                                   " hive, which holds only its own keys");
      }
      if (statement.kind == K::kDeleteKey || statement.kind == K::kDeleteValue) {
        report(statement.line, "a deletion, which only import files may hold");
      }
    } else if (!Is(statement.root, "HKEY_CURRENT_USER", "HKCU") &&
               !Is(statement.root, "HKEY_LOCAL_MACHINE", "HKLM") &&
               !Is(statement.root, "HKEY_CLASSES_ROOT", "HKCR") &&
               (statement.kind == K::kKey || statement.kind == K::kDeleteKey)) {
      report(statement.line, "unknown root key " + statement.root);
    }
  }
  if (problems == 0) out << path << ": clean\n";
  return problems == 0 ? 0 : 1;
}

}  // namespace

int Check(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    // Missing hives count as empty. `|` is used rather than `||`, so both hives are always checked
    // and either one can make the status 1.
    const int user =
        CheckFile(HivePath(Kind::kUserHive), Kind::kUserHive, true, out, err);
    const int machine =
        CheckFile(HivePath(Kind::kMachineHive), Kind::kMachineHive, true, out, err);
    return user | machine;
  }
  int status = 0;
  for (const std::string& arg : args) {
    if (Is(arg, "HKEY_CURRENT_USER", "HKCU")) {
      status |= CheckFile(HivePath(Kind::kUserHive), Kind::kUserHive, true, out, err);
    } else if (Is(arg, "HKEY_LOCAL_MACHINE", "HKLM")) {
      status |=
          CheckFile(HivePath(Kind::kMachineHive), Kind::kMachineHive, true, out, err);
    } else {
      // The kind comes from the base name alone. For example, "/tmp/copy/user.reg" is checked as a
      // user hive, but unlike the real hives a missing file here is an error.
      const std::string name = BaseName(arg);
      const Kind kind = name == "user.reg"     ? Kind::kUserHive
                        : name == "system.reg" ? Kind::kMachineHive
                                               : Kind::kImport;
      status |= CheckFile(arg, kind, false, out, err);
    }
  }
  return status;
}

}  // namespace kova::kovareg
