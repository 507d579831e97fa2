// kovactl: drives the KovaIntr component the way late-bound script clients do
// (ProgID -> CLSIDFromProgID -> CoCreateInstance -> IDispatch), one call per
// line, registers or unregisters the component's library, and handles the
// unsaved copies of LDAP-stored files. See README.md.
#include <algorithm>
#include <cctype>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/scoped_module.h"
#include "errhandlingapi.h"
#include "fileapi.h"
#include "kova_state_folder.h"
#include "libloaderapi.h"
#include "line_editor.h"
#include "objbase.h"
#include "processenv.h"
#include "tools/kovactl/commands.h"
#include "tools/kovactl/errors.h"
#include "tools/kovactl/operations.h"
#include "tools/kovactl/runner.h"
#include "tools/kovactl/script.h"
#include "tools/kovactl/unsaved.h"
#include "winnls.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // creation, a name look-up or an invocation failed
constexpr int kExitUsage = 2;   // usage or syntax error
constexpr int kExitFalse = 3;   // -e: an operation returned S_FALSE

#ifndef KOVA_VERSION
// The version shown by --version and in the interactive banner when the build defines none.
#define KOVA_VERSION "unknown"
#endif

// Printed to standard output for --help or -h, and to standard error when register or unregister
// get bad arguments.
constexpr char kUsage[] =
    R"(usage: kovactl [--json] [-e] [--progid PROGID] [-f FILE | -f - | [--] LINE...]
       kovactl help [OPERATION...]
       kovactl kovas
       kovactl ls|cat|exists|rm|convert KOVA-PATH
       kovactl get KOVA-PATH SECTION KEY
       kovactl set KOVA-PATH SECTION KEY VALUE
       kovactl cp [-n] KOVA-PATH LOCAL-FILE
       kovactl mv KOVA-PATH NEW-KOVA-PATH
       kovactl register [--machine] [LIBRARY]
       kovactl unregister [--machine] [LIBRARY]
       kovactl unsaved [list | store NAME... | discard NAME...]

Creates the component by its ProgID (default KovaIntr.KovaIntrApi) and runs one
operation per line, only through IDispatch (GetIDsOfNames and Invoke). The
lines come from the arguments (one argument, one line), from FILE with -f, or
from standard input (also -f -). "kovactl help" lists the operations, "kovactl
help OPERATION" shows one: its parameters, its call and what S_OK and S_FALSE
mean. -e (--fail-on-false) stops at an operation that returns S_FALSE. A Kova
path may be typed "<Work>\Sessions\a.lms" or "<Work>/Sessions/a.lms".

When standard input is a terminal and no lines are given, kovactl prompts
("kovactl> ") and runs each line as it is typed, on one component, with line
editing, Tab completion of operation names and $variables, and a history
(up arrow) kept in ${XDG_STATE_HOME:-~/.local/state}/kovaintr/kovactl_history;
"help [OPERATION]" works there too. A failed line is reported and the session
goes on (-e only reports an S_FALSE); Ctrl-D ends it with exit status 0. No
history is read or written when standard input is not a terminal.

Line syntax:
  [$name =] Operation [argument ...]      # comment
  arguments: 12, -3, 0x1F       a 32-bit integer
             "text"             a string; \" and \\ are escapes, any other
                                backslash is itself ("<Work>\a.lms")
             true, false        a boolean
             $name              a session variable, passed by reference
             out                an out placeholder; its value is printed
  "$name =" keeps the operation's return value, e.g. a session handle:
    $h = KovaInitialize
    KovaLoadFile $h "<Work>\a.lms"
    KovaGetProfileString $h "Section" "Key" "" out 260

Output, one line per call:
  Operation: hr=0xXXXXXXXX [retval=V] [$name=V ...] [#N=V ...]
  (#N: the out placeholder at argument N; V: 12, true, "text" or empty).
  --json prints one JSON object per call instead:
  {"op":..., "hr":"0x...", "retval":V, "vars":{...}, "out":{"N":V}}

register / unregister load LIBRARY (default: libKovaIntr.so in the installed
component folder beside kovactl's bin folder, else in the build's lib folder)
and call its DllRegisterServer / DllUnregisterServer. With --machine they work
on this computer's machine hive (/etc/corvanta/system.reg) even when
KOVA_REGISTRY_DIR names another folder.

unsaved lists the changed copies of LDAP-stored files that could not be stored
when their session ended, kept in ${XDG_STATE_HOME:-~/.local/state}/kovaintr/
unsaved; "store NAME" stores a copy into its Kova again (and removes it),
"discard NAME" deletes it. These commands use the component's code in this
process, not the registered component. Exit status 1 when a copy named is
missing or was not stored.

Exit status: 0 when every line ran (an operation's own S_FALSE included) or a
command did its task, 1 when creation, a name look-up or an invocation failed
(the run stops there; standard error says why) or a command's operation failed
(exists: the file does not exist), 2 for a usage or syntax error, 3 when -e
stopped the run at an S_FALSE.
)";

// Converts UTF-8 to UTF-16 in two passes. The first pass asks for the size, which includes the
// terminator because the length is -1; the second converts, and the terminator is then cut off.
// For example, "ab" needs 3 units and ends as 2. Empty or unconvertible input (needed 0 or 1)
// yields an empty string.
std::u16string Widen(const std::string& text) {
  const int needed = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  if (needed <= 1) return {};
  std::u16string wide(std::size_t(needed), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, wide.data(), needed);
  wide.resize(std::size_t(needed - 1));
  return wide;
}

// Gives "0x" and eight upper-case, zero-padded hex digits; going through DWORD prints negative
// HRESULTs as their unsigned bit pattern. An hr of 1 gives "0x00000001".
std::string Hex(HRESULT hr) {
  std::ostringstream text;
  text << "0x" << std::hex << std::uppercase;
  text.width(8);
  text.fill('0');
  text << static_cast<unsigned long>(static_cast<DWORD>(hr));
  return text.str();
}

#ifndef KOVA_COMPONENT_DIR
// The component folder relative to the install prefix; its forward slashes are turned into
// backslashes below.
#define KOVA_COMPONENT_DIR "lib/kovaintr"
#endif

// <prefix>\<component folder>\libKovaIntr.so when kovactl is installed, else
// <build>\lib\libKovaIntr.so; <prefix> is the parent of kovactl's folder.
std::string DefaultLibrary() {
  char self[MAX_PATH + 1];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  // If the module path failed or may have been cut short, the fallback is the bare library name.
  if (length == 0 || length >= sizeof self - 1) return "KovaIntr.dll";
  std::string prefix(self, length);
  // Removes the last two path components, the program's name and its folder, so
  // "C:\pre\bin\kovactl" leaves "C:\pre". A path with too few separators falls back to the bare
  // name.
  for (int i = 0; i < 2; ++i) {
    const std::size_t slash = prefix.find_last_of('\\');
    if (slash == std::string::npos) return "KovaIntr.dll";
    prefix.erase(slash);
  }
  std::string installed = prefix + "\\" + KOVA_COMPONENT_DIR + "\\libKovaIntr.so";
  for (char& c : installed) {
    if (c == '/') c = '\\';
  }
  // The installed library wins whenever the file exists; otherwise the build's lib folder is
  // assumed without checking.
  if (GetFileAttributesA(installed.c_str()) != INVALID_FILE_ATTRIBUTES) return installed;
  return prefix + "\\lib\\libKovaIntr.so";
}

int Register(bool do_register, bool machine, const std::string& library) {
  const char* entry = do_register ? "DllRegisterServer" : "DllUnregisterServer";
  // ScopedModule frees the library when it goes out of scope or is reset; a null handle means the
  // load failed.
  kova::ScopedModule module(LoadLibraryA(library.c_str()));
  if (module == nullptr) {
    std::cerr << "kovactl: cannot load " << library << " (error " << GetLastError()
              << ")\n";
    return kExitFailed;
  }
  using EntryPoint = HRESULT (*)();
  const auto function = kova::ProcAs<EntryPoint>(GetProcAddress(module.get(), entry));
  if (function == nullptr) {
    std::cerr << "kovactl: " << library << " has no " << entry << "\n";
    return kExitFailed;
  }
  const HRESULT hr = function();
  // The entry point's HRESULT is printed to standard output whether it succeeded or not; only the
  // explanation goes to standard error.
  std::cout << entry << ": hr=" << Hex(hr) << "\n";
  module.reset();
  if (SUCCEEDED(hr)) return kExitOk;
  // Messages show the library path with forward slashes.
  std::string shown = library;
  for (char& c : shown) {
    if (c == '\\') c = '/';
  }
  std::cerr << "kovactl: " << (do_register ? "registering " : "unregistering ") << shown
            << " failed: " << kova::kovactl::DescribeHresult(hr) << "\n";
  // For an access denial, says which hive was written: the one in KOVA_REGISTRY_DIR when that is
  // set and --machine was not given, else the fixed system hive. main clears the variable for
  // --machine, so both conditions lead to the same path.
  if (hr == E_ACCESSDENIED) {
    char dir[MAX_PATH + 1];
    const DWORD length = GetEnvironmentVariableA("KOVA_REGISTRY_DIR", dir, sizeof dir);
    // A length of 0 means the variable is unset, and a length that does not fit the buffer cannot
    // be used; both choose the system hive.
    const std::string hive = !machine && length > 0 && length < sizeof dir
                                 ? std::string(dir, length) + "/system.reg"
                                 : std::string("/etc/corvanta/system.reg");
    std::cerr << "kovactl: class registrations are written to the machine hive, " << hive
              << ", which you may not change.\n"
              << "kovactl: register as an administrator (sudo kovactl "
              << (do_register ? "register" : "unregister") << " --machine " << shown
              << "), or set KOVA_REGISTRY_DIR to a folder of your own and register "
                 "there.\n";
  }
  return kExitFailed;
}

// The names the object's type information declares, for the suggestion after
// an unknown name; the reference's names when it declares none.
std::vector<std::string> MemberNames(IDispatch* api) {
  // Walks the function descriptions of the object's first type info and asks for each function's
  // own name by its member id. Descriptions that cannot be read are skipped.
  std::vector<std::string> names;
  ITypeInfo* info = nullptr;
  if (SUCCEEDED(api->GetTypeInfo(0, LOCALE_USER_DEFAULT, &info)) && info != nullptr) {
    TYPEATTR* attr = nullptr;
    if (SUCCEEDED(info->GetTypeAttr(&attr))) {
      for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* desc = nullptr;
        if (FAILED(info->GetFuncDesc(i, &desc))) continue;
        BSTR name = nullptr;
        UINT count = 0;
        // Only one name is requested, the function's own without its parameters, and count == 1
        // confirms that one came back.
        if (SUCCEEDED(info->GetNames(desc->memid, &name, 1, &count)) && count == 1) {
          std::string narrow;
          // Each UTF-16 unit is narrowed by keeping its low byte, which preserves ASCII names
          // only.
          for (UINT c = 0; c < SysStringLen(name); ++c) narrow += char(name[c]);
          names.push_back(narrow);
        }
        // name stays null when GetNames fails, and SysFreeString accepts null, so it is freed on
        // both paths.
        SysFreeString(name);
        info->ReleaseFuncDesc(desc);
      }
      info->ReleaseTypeAttr(attr);
    }
    info->Release();
  }
  // An object without type information, or one that lists no functions, gets its suggestions from
  // kovactl's own operation table.
  if (names.empty()) {
    for (const kova::kovactl::Operation& op : kova::kovactl::Operations())
      names.push_back(op.name);
  }
  return names;
}

// Says on standard error why a call did not run.
void ReportFailure(std::size_t line, const kova::kovactl::Call& call, HRESULT hr,
                   const kova::kovactl::Runner& runner, IDispatch* api) {
  // One message line with the HRESULT described. At most one extra detail follows, chosen by the
  // kind of failure, and a usage line is added for argument errors.
  std::cerr << "kovactl: line " << line << ": " << call.operation << ": "
            << kova::kovactl::DescribeHresult(hr);
  // For an unknown name, the closest name from the object's own members is suggested, when
  // NearestName finds one.
  if (hr == DISP_E_UNKNOWNNAME) {
    std::cerr << "\nkovactl: no operation named " << call.operation;
    const std::string nearest =
        kova::kovactl::NearestName(call.operation, MemberNames(api));
    if (!nearest.empty()) std::cerr << "; did you mean " << nearest << "?";
  } else if (hr == DISP_E_EXCEPTION) {
    // For an exception, the scode that the runner kept from the failed Invoke is described as
    // well.
    std::cerr << " (" << kova::kovactl::DescribeHresult(runner.last_scode()) << ")";
  } else if (runner.last_argument() != 0) {
    std::cerr << " (argument " << runner.last_argument() << ")";
  }
  if (hr == DISP_E_BADPARAMCOUNT || hr == DISP_E_TYPEMISMATCH ||
      hr == DISP_E_PARAMNOTOPTIONAL) {
    // The call shape comes from kovactl's table, so operations missing from it get no usage line.
    if (const kova::kovactl::Operation* op = kova::kovactl::FindOperation(call.operation))
      std::cerr << "\nkovactl: usage: " << kova::kovactl::CallShape(*op);
  }
  std::cerr << "\n";
}

struct Options {
  bool json = false;
  bool fail_on_false = false;
  // The ProgID used when --progid is not given.
  std::string progid = "KovaIntr.KovaIntrApi";
};

// Runs a script. All lines are parsed first: the argument lines, then the stream's, numbered from
// 1 straight across both sources. Only real calls are kept, each with its line number for
// messages. Then the component is created once and the calls run in order, stopping at the first
// failed hr or, with -e, at the first S_FALSE.
int RunLines(const std::vector<std::string>& lines, std::istream* input,
             const Options& options) {
  // Parse everything first, so that a syntax error runs nothing.
  std::vector<std::pair<std::size_t, kova::kovactl::Call>> calls;
  std::string line;
  std::size_t number = 0;
  auto parse = [&](const std::string& text) {
    ++number;
    kova::kovactl::Call call;
    bool is_call = false;
    std::string error;
    if (!kova::kovactl::ParseLine(text, &call, &is_call, &error)) {
      std::cerr << "kovactl: line " << number << ": " << error << "\n";
      return false;
    }
    if (is_call) calls.emplace_back(number, std::move(call));
    return true;
  };
  for (const std::string& text : lines) {
    // A syntax error returns before CoInitialize, so no component is ever created.
    if (!parse(text)) return kExitUsage;
  }
  while (input != nullptr && std::getline(*input, line)) {
    if (!parse(line)) return kExitUsage;
  }

  const HRESULT init = CoInitialize(nullptr);
  if (FAILED(init)) {
    std::cerr << "kovactl: CoInitialize failed: " << kova::kovactl::DescribeHresult(init)
              << "\n";
    return kExitFailed;
  }
  int status = kExitOk;
  IDispatch* api = nullptr;
  // One instance serves every call, so variables set by one line are seen by the next ones through
  // the single Runner.
  HRESULT hr = kova::kovactl::CreateByProgID(Widen(options.progid), &api);
  if (FAILED(hr)) {
    std::cerr << "kovactl: cannot create " << options.progid << ": "
              << kova::kovactl::DescribeHresult(hr) << "\n";
    status = kExitFailed;
  } else {
    {
      // The Runner lives in an inner scope, so it is destroyed before api->Release below.
      kova::kovactl::Runner runner(api, options.json, std::cout);
      for (const auto& [line_number, call] : calls) {
        hr = runner.Run(call);
        if (FAILED(hr)) {
          // Flushes the output lines before writing to standard error, so on a shared terminal
          // they appear ahead of the error.
          std::cout.flush();
          ReportFailure(line_number, call, hr, runner, api);
          status = kExitFailed;
          break;
        }
        if (hr == S_FALSE && options.fail_on_false) {
          std::cout.flush();
          std::cerr << "kovactl: line " << line_number << ": " << call.operation
                    << " returned S_FALSE";
          if (const kova::kovactl::Operation* op =
                  kova::kovactl::FindOperation(call.operation)) {
            std::cerr << " (it does when: " << op->s_false << ")";
          }
          std::cerr << "\n";
          status = kExitFalse;
          break;
        }
      }
    }
    api->Release();
  }
  std::cout.flush();
  // Lets COM unload in-process servers that are no longer in use before COM is uninitialized.
  CoFreeUnusedLibraries();
  CoUninitialize();
  return status;
}

// "--roff" counts only as the sole argument, and no arguments lists every operation. Otherwise
// each name is printed in turn; an unknown name gets a suggestion from the table and makes the
// status 2, but the remaining names are still printed.
int Help(const std::vector<std::string>& args) {
  if (args.size() == 1 && args[0] == "--roff") {
    kova::kovactl::PrintOperationsRoff(std::cout);
    return kExitOk;
  }
  if (args.empty()) {
    kova::kovactl::PrintOperationList(std::cout);
    return kExitOk;
  }
  int status = kExitOk;
  for (const std::string& name : args) {
    if (const kova::kovactl::Operation* op = kova::kovactl::FindOperation(name)) {
      kova::kovactl::PrintOperation(std::cout, *op);
      continue;
    }
    std::vector<std::string> names;
    for (const kova::kovactl::Operation& op : kova::kovactl::Operations())
      names.push_back(op.name);
    std::cerr << "kovactl: no operation named " << name;
    const std::string nearest = kova::kovactl::NearestName(name, names);
    if (!nearest.empty()) std::cerr << "; did you mean " << nearest << "?";
    std::cerr << "\n";
    status = kExitUsage;
  }
  return status;
}

// The history of the interactive prompt: kovactl_history in the user's state
// folder for KovaIntr, in the OS form libedit opens; empty when there is none.
std::string HistoryFile() {
  char folder[MAX_PATH + 1];
  // A length of 0, or one that does not fit the buffer, means there is no folder; the empty result
  // is then passed to the line editor as the history path.
  const UINT length = KovaGetUserStateFolderA("kovaintr", TRUE, folder, sizeof folder);
  if (length == 0 || length >= sizeof folder) {
    std::cerr << "kovactl: no history: the state folder cannot be made (error "
              << GetLastError() << ")\n";
    return {};
  }
  std::string path(folder, length);
  // Backslashes become forward slashes to give the OS form of the path.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path + "/kovactl_history";
}

// ASCII case-insensitive prefix test; the unsigned char casts keep tolower defined for bytes above
// 127. ("KovaLoadFile", "kovaL") is true, and an empty prefix always matches.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) !=
        std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

// Operation names (and help) in the operation's place, operation names after
// "help", session variables where an argument starts with '$'.
std::vector<std::string> Completions(std::string_view before, std::string_view word,
                                     const kova::kovactl::Runner& runner) {
  // Splits the text before the cursor word into blank-separated words to find the word's role. For
  // example, "$h = " gives {"$h", "="}, which puts the word in the operation's place; "help Kova"
  // offers operation names at any later word; "Add " with word "$" offers variables.
  std::istringstream words{std::string(before)};
  std::vector<std::string> earlier;
  for (std::string w; words >> w;) earlier.push_back(w);
  const bool assigns =
      earlier.size() >= 2 && earlier[0].starts_with('$') && earlier[1] == "=";
  const bool at_operation = earlier.empty() || (assigns && earlier.size() == 2);
  const bool after_help = earlier.size() >= 1 && earlier[0] == "help";
  std::vector<std::string> found;
  if (at_operation || after_help) {
    // "help" itself is offered only as the first word of a line.
    if (earlier.empty() && StartsWithIgnoringCase("help", word))
      found.emplace_back("help");
    for (const kova::kovactl::Operation& op : kova::kovactl::Operations()) {
      if (StartsWithIgnoringCase(op.name, word)) found.emplace_back(op.name);
    }
  } else if (word.starts_with('$')) {
    for (const std::string& name : runner.VariableNames()) {
      // Variable names are matched with their "$" prefix, so the bare "$" matches every variable.
      if (StartsWithIgnoringCase("$" + name, word)) found.push_back("$" + name);
    }
  }
  return found;
}

// Standard input is a terminal: a prompt, line editing, a history, completion
// with Tab. Each line runs as it is typed on one component instance, so
// variables live on; a failed line is reported and the session goes on, so the
// exit status is 0 at the end of input unless the component cannot be created.
int RunInteractive(const Options& options) {
  // Runs lines as they are typed. Only a failed CoInitialize or a failed creation returns 1; once
  // the session has started, every line's outcome is only reported.
  const HRESULT init = CoInitialize(nullptr);
  if (FAILED(init)) {
    std::cerr << "kovactl: CoInitialize failed: " << kova::kovactl::DescribeHresult(init)
              << "\n";
    return kExitFailed;
  }
  IDispatch* api = nullptr;
  const HRESULT created = kova::kovactl::CreateByProgID(Widen(options.progid), &api);
  if (FAILED(created)) {
    std::cerr << "kovactl: cannot create " << options.progid << ": "
              << kova::kovactl::DescribeHresult(created) << "\n";
    CoUninitialize();
    return kExitFailed;
  }
  {
    kova::kovactl::Runner runner(api, options.json, std::cout);
    // The editor is declared after the runner, so it is destroyed first and its completion
    // callback never outlives the runner it captures by reference.
    kova::terminal::LineEditor editor(
        "kovactl> ", HistoryFile(),
        [&runner](std::string_view before, std::string_view word) {
          return Completions(before, word, runner);
        });
    std::cout << "kovactl " KOVA_VERSION
                 ": \"help\" lists the operations, Tab completes, Ctrl-D ends.\n";
    std::string text;
    // number counts every line read, including help, blank and failed lines, so messages give the
    // line's position in the session.
    for (std::size_t number = 1; editor.ReadLine(&text); ++number) {
      std::istringstream words(text);
      std::vector<std::string> help;
      for (std::string w; words >> w;) help.push_back(w);
      // A help line is handled before ParseLine. Its status is dropped, so an unknown name only
      // prints a message and the session goes on.
      if (!help.empty() && help[0] == "help") {
        static_cast<void>(Help({help.begin() + 1, help.end()}));
        continue;
      }
      kova::kovactl::Call call;
      bool is_call = false;
      std::string error;
      // Unlike in RunLines, a syntax error skips only this line.
      if (!kova::kovactl::ParseLine(text, &call, &is_call, &error)) {
        std::cerr << "kovactl: line " << number << ": " << error << "\n";
        continue;
      }
      if (!is_call) continue;
      const HRESULT hr = runner.Run(call);
      std::cout.flush();
      if (FAILED(hr)) {
        ReportFailure(number, call, hr, runner, api);
      } else if (hr == S_FALSE && options.fail_on_false) {
        if (const kova::kovactl::Operation* op =
                kova::kovactl::FindOperation(call.operation))
          std::cerr << "kovactl: " << call.operation
                    << " returned S_FALSE (it does when: " << op->s_false << ")\n";
      }
    }
  }
  api->Release();
  std::cout.flush();
  CoFreeUnusedLibraries();
  CoUninitialize();
  return kExitOk;
}

}  // namespace

// Options are read until "--", the first argument that is not an option, or an option error.
// Everything after that, the first word included, is the command or the lines. Commands are tried
// in order (help, file commands, unsaved, register or unregister); anything else is run as lines
// from the arguments, a file, standard input or the interactive prompt.
int main(int argc, char** argv) {
  const std::vector<std::string> all(argv + 1, argv + argc);
  Options options;
  std::string file;
  bool have_file = false;
  std::size_t i = 0;
  for (; i < all.size(); ++i) {
    const std::string& arg = all[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kExitOk;
    }
    if (arg == "--version") {
      std::cout << "kovactl (KovaIntr) " << KOVA_VERSION << "\n";
      return kExitOk;
    }
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "-e" || arg == "--fail-on-false") {
      options.fail_on_false = true;
    } else if ((arg == "--progid" || arg == "-f") && i + 1 < all.size()) {
      (arg == "-f" ? file : options.progid) = all[++i];
      have_file = have_file || arg == "-f";
    } else if (arg.size() > 1 && arg[0] == '-' &&
               !(arg.size() > 1 && std::isdigit(static_cast<unsigned char>(arg[1])))) {
      std::cerr << "kovactl: unknown option " << arg
                << " (kovactl --help shows the usage)\n";
      return kExitUsage;
    } else {
      break;
    }
  }
  const std::vector<std::string> args(all.begin() + std::ptrdiff_t(i), all.end());
  const std::string command = args.empty() ? std::string() : args[0];
  const std::vector<std::string> rest =
      args.empty() ? args : std::vector<std::string>(args.begin() + 1, args.end());

  if (command == "help") return Help(rest);
  if (kova::kovactl::IsCommand(command)) {
    return kova::kovactl::RunCommand(command, rest, options.progid, std::cout, std::cerr);
  }
  if (command == "unsaved") {
    return kova::kovactl::RunUnsaved(rest, std::cout, std::cerr);
  }
  if (command == "register" || command == "unregister") {
    std::size_t next = 0;
    // --machine is recognised only as the first argument after the command.
    const bool machine = next < rest.size() && rest[next] == "--machine";
    if (machine) ++next;
    if (next < rest.size() && (rest[next] == "--help" || rest[next] == "-h")) {
      std::cout << kUsage;
      return kExitOk;
    }
    // At most one LIBRARY is allowed, and it may not start with "-".
    if (rest.size() > next + 1 || (next < rest.size() && rest[next].starts_with('-'))) {
      std::cerr << kUsage;
      return kExitUsage;
    }
    // Without KOVA_REGISTRY_DIR the registry uses the hives at their default
    // places, and HKEY_CLASSES_ROOT writes its new keys to the machine's.
    if (machine && !SetEnvironmentVariableA("KOVA_REGISTRY_DIR", nullptr)) {
      std::cerr << "kovactl: cannot clear KOVA_REGISTRY_DIR (error " << GetLastError()
                << ")\n";
      return kExitFailed;
    }
    return Register(command == "register", machine,
                    next < rest.size() ? rest[next] : DefaultLibrary());
  }
  // Lines given both with -f and as arguments are refused, so only one source is ever read.
  if (have_file && !args.empty()) {
    std::cerr << "kovactl: give lines either with -f or as arguments\n";
    return kExitUsage;
  }
  if (have_file && file != "-") {
    std::ifstream stream(file);
    if (!stream) {
      std::cerr << "kovactl: cannot read " << file << "\n";
      return kExitUsage;
    }
    // The whole file is parsed before anything runs, just as for argument lines.
    return RunLines({}, &stream, options);
  }
  // The interactive prompt is used only when no lines are given and standard input is a terminal.
  if (args.empty() && kova::terminal::StandardInputIsTerminal())
    return RunInteractive(options);
  // When line arguments are given, standard input is not read; otherwise all of it is read as the
  // script.
  return RunLines(args, args.empty() ? &std::cin : nullptr, options);
}
