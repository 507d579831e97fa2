/*
 * Runs kovactl's everyday subcommands. RunCommand looks the name up in the usage table, strips
 * cp's -n and checks the argument count. It then either lists the Kovas in-process or builds a
 * Component that drives the registered component by ProgID through a Runner. Each subcommand
 * issues one or a few named operations, passing runner variables by name and reading results back
 * as VARIANTs. Every session a command opens is registered with OwnSession, so the Component's
 * destructor ends it with KovaUnInitialize before the runner is released and COM is uninitialized.
 */
#include "tools/kovactl/commands.h"

#include <map>
#include <memory>

#include "api/kova_session.h"
#include "common/path_text.h"
#include "common/scoped_handle.h"
#include "fileapi.h"
#include "handleapi.h"
#include "model/kova.h"
#include "model/kova_path.h"
#include "objbase.h"
#include "oleauto.h"
#include "tools/kovactl/errors.h"
#include "tools/kovactl/runner.h"
#include "tools/kovactl/script.h"
#include "winnls.h"

namespace kova::kovactl {

namespace {

// One subcommand's name, the argument counts it accepts as typed (cp's includes the optional -n),
// and the synopsis printed on a usage error.
struct Usage {
  const char* name;
  int min_args;
  int max_args;
  const char* synopsis;
};

const Usage kUsages[] = {
    {"kovas", 0, 0, "kovactl kovas"},
    {"ls", 1, 1, "kovactl ls KOVA-FOLDER"},
    {"cat", 1, 1, "kovactl cat KOVA-PATH"},
    {"get", 3, 3, "kovactl get KOVA-PATH SECTION KEY"},
    {"set", 4, 4, "kovactl set KOVA-PATH SECTION KEY VALUE"},
    {"cp", 2, 3, "kovactl cp [-n] KOVA-PATH LOCAL-FILE"},
    {"mv", 2, 2, "kovactl mv KOVA-PATH NEW-KOVA-PATH"},
    {"rm", 1, 1, "kovactl rm KOVA-PATH"},
    {"exists", 1, 1, "kovactl exists KOVA-PATH"},
    {"convert", 1, 1, "kovactl convert KOVA-PATH"},
};

// Linear, case-sensitive exact match; nullptr tells RunCommand and IsCommand that the name is not
// a subcommand.
const Usage* FindUsage(const std::string& name) {
  for (const Usage& usage : kUsages) {
    if (name == usage.name) return &usage;
  }
  return nullptr;
}

// An argument passed as literal text, such as a Kova path or a section name.
Argument Text(const std::string& text) {
  Argument argument;
  argument.kind = Argument::Kind::kText;
  argument.text = text;
  return argument;
}

// An argument naming a runner variable rather than carrying a value; the session handles are
// passed this way.
Argument Variable(const std::string& name) {
  Argument argument;
  argument.kind = Argument::Kind::kVariable;
  argument.text = name;
  return argument;
}

Argument Number(std::int32_t number) {
  Argument argument;
  argument.number = number;
  return argument;
}

// Used for the no-clobber switch of KovaCopyFileToLocalFS.
Argument Flag(bool flag) {
  Argument argument;
  argument.kind = Argument::Kind::kBool;
  argument.flag = flag;
  return argument;
}

// Converts a BSTR VARIANT to UTF-8 in two passes: the first sizes the output, the second fills it.
// Any other type, or a null BSTR, gives an empty string. The explicit length means no terminator
// is counted, so "Port" needs exactly 4 bytes.
std::string Narrow(const VARIANT& value) {
  if (value.vt != VT_BSTR || value.bstrVal == nullptr) return {};
  const int length = int(SysStringLen(value.bstrVal));
  const int needed = WideCharToMultiByte(CP_UTF8, 0, value.bstrVal, length, nullptr, 0,
                                         nullptr, nullptr);
  std::string text(std::size_t(needed > 0 ? needed : 0), '\0');
  if (needed > 0) {
    WideCharToMultiByte(CP_UTF8, 0, value.bstrVal, length, text.data(), needed, nullptr,
                        nullptr);
  }
  return text;
}

// One component instance for one subcommand, with quiet calls.
class Component {
 public:
  // If creation fails, runner_ stays null and ok() is false. The caller must check ok() before
  // making any Call.
  Component(const std::string& progid, std::ostream& err) : err_(err) {
    // Recorded so the destructor balances only a successful CoInitialize; S_FALSE (already
    // initialized) counts as success and also needs the matching CoUninitialize.
    initialized_ = SUCCEEDED(CoInitialize(nullptr));
    std::u16string wide;
    // Widens byte by byte, so only ASCII ProgIDs map faithfully.
    for (const char c : progid) wide += char16_t(static_cast<unsigned char>(c));
    IDispatch* api = nullptr;
    const HRESULT hr = CreateByProgID(wide, &api);
    if (FAILED(hr)) {
      err_ << "kovactl: cannot create " << progid << ": " << DescribeHresult(hr) << "\n";
      return;
    }
    runner_ = std::make_unique<Runner>(api, false, err_);
    runner_->set_quiet(true);
    // Releases the creation reference once the Runner has been built around it.
    api->Release();
  }
  // handles_ is empty whenever runner_ is null, because RunCommand returns before any OwnSession
  // when ok() is false.
  ~Component() {
    // Ends the sessions the command opened, so that changes are stored.
    for (const std::string& handle : handles_) {
      // A failure here is already reported on err by Call, but it cannot change the exit status.
      HRESULT ignored = Call("KovaUnInitialize", {Variable(handle)});
      (void)ignored;
    }
    // The runner and its interface go first, so that CoFreeUnusedLibraries can unload the
    // component's library and COM is uninitialized last.
    runner_.reset();
    CoFreeUnusedLibraries();
    if (initialized_) CoUninitialize();
  }
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  // True only when the component was created.
  [[nodiscard]] bool ok() const { return runner_ != nullptr; }

  // S_OK or S_FALSE; a failed invocation is reported and returned.
  [[nodiscard]] HRESULT Call(const std::string& operation,
                             std::vector<Argument> arguments,
                             const std::string& assign_to = "") {
    // assign_to names the runner variable that receives the operation's result, which Value then
    // reads.
    kova::kovactl::Call call;
    call.operation = operation;
    call.arguments = std::move(arguments);
    call.assign_to = assign_to;
    const HRESULT hr = runner_->Run(call);
    if (FAILED(hr))
      err_ << "kovactl: " << operation << ": " << DescribeHresult(hr) << "\n";
    return hr;
  }

  // A session variable that the destructor ends.
  void OwnSession(const std::string& handle) { handles_.push_back(handle); }

  // A reference into the runner's variables, read right after the Call that assigned it.
  [[nodiscard]] const VARIANT& Value(const std::string& name) {
    return runner_->Variable(name);
  }

 private:
  std::ostream& err_;
  bool initialized_ = false;
  std::unique_ptr<Runner> runner_;
  // Session variable names in registration order.
  std::vector<std::string> handles_;
};

// Returns 1 so that callers can return its result as the exit status.
int Fail(std::ostream& err, const std::string& what) {
  err << "kovactl: " << what << "\n";
  return 1;
}

// Loads `path` into a new session $h.
bool Load(Component& api, const std::string& path, std::ostream& err) {
  // The session is registered before the call so that it is ended even when loading fails. Failed
  // HRESULTs were already reported by Call; only S_FALSE gets its own explanation.
  api.OwnSession("h");
  const HRESULT hr = api.Call("KovaLoadFile", {Variable("h"), Text(path)});
  if (hr == S_OK) return true;
  if (hr == S_FALSE) {
    err << "kovactl: cannot load " << path
        << " (no Kova of that name, or its LDAP server could not be read)\n";
  }
  return false;
}

// Any type other than LDAP is shown as a folder.
std::string PathTypeText(DWORD type) { return type == kKovaPathLDAP ? "ldap" : "folder"; }

// Uses no component: the session is created in this process. A missing session or an empty list
// gives a single message and status 1. The default Kova is found by comparing pointers with
// GetDefaultKova(0).
int ListKovas(std::ostream& out, std::ostream& err) {
  std::unique_ptr<CKovaSession> session = CreateSession();
  CKovas* kovas = session != nullptr ? session->GetKovas() : nullptr;
  if (kovas == nullptr || kovas->GetCount() == 0) return Fail(err, "no Kova is defined");
  const CKova* default_kova = kovas->GetDefaultKova(0);
  for (int i = 0; i < kovas->GetCount(); ++i) {
    CKova* kova = kovas->GetAt(i);
    out << "<" << kova->name() << ">  \"" << kova->displayName() << "\""
        << (kova == default_kova ? "  default" : "") << "\n";
    CKovaPaths* paths = kova->paths();
    const CKovaPath* active = paths != nullptr ? paths->GetActivePathObject() : nullptr;
    for (int n = 0; paths != nullptr && n < paths->GetCount(); ++n) {
      CKovaPath* path = paths->GetAt(n);
      const bool ldap = path->type() == kKovaPathLDAP;
      // The Kova's back end is the active path's: another path is tested on a
      // connection of its own, to its own server.
      const bool reachable =
          path->IsAvailable(ldap && path == active ? kova->GetLDAPDirectory() : nullptr,
                            nullptr) != FALSE;
      // Paths are numbered from 1. LDAP paths print their text; folder paths print expanded and
      // with OS separators, e.g. "  Path1  folder  /…/kovas/work  active  reachable".
      out << "  Path" << (n + 1) << "  " << PathTypeText(path->type()) << "  "
          << (ldap ? path->pathText() : ToOsSeparators(path->GetExpandedPath()))
          << (path == active ? "  active" : "")
          << (reachable ? "  reachable" : "  unreachable") << "\n";
    }
  }
  return 0;
}

// Reads a plain file whole.
bool ReadLocalFile(const std::string& path, std::string* text) {
  const ScopedHandle file =
      OpenedHandle(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file == nullptr) return false;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr) && read > 0)
    text->append(buffer, read);
  return true;
}

// The component copies the file into a fresh temporary file, which is read and then printed. The
// temporary file is deleted on every path after it has been created.
int Cat(Component& api, const std::string& path, std::ostream& out, std::ostream& err) {
  char folder[MAX_PATH + 1];
  char temporary[MAX_PATH + 1];
  // A result larger than MAX_PATH is the size GetTempPathA would need, so the buffer is too small.
  const DWORD length = GetTempPathA(sizeof folder, folder);
  if (length == 0 || length > MAX_PATH ||
      GetTempFileNameA(folder, "kct", 0, temporary) == 0) {
    return Fail(err, "cannot create a temporary file");
  }
  api.OwnSession("h");
  HRESULT hr = api.Call("KovaInitialize", {}, "h");
  if (hr == S_OK) {
    hr = api.Call("KovaCopyFileToLocalFS",
                  {Variable("h"), Text(path), Text(temporary), Flag(false)});
  }
  std::string text;
  const bool read = hr == S_OK && ReadLocalFile(temporary, &text);
  DeleteFileA(temporary);
  if (!read) {
    // Failed HRESULTs were already reported by Call; this message covers S_FALSE or an unreadable
    // temporary file, e.g. "cannot read <Work>\Sessions\none.lms".
    if (!FAILED(hr)) err << "kovactl: cannot read " << path << "\n";
    return 1;
  }
  out << text;
  return 0;
}

}  // namespace

bool IsCommand(const std::string& name) { return FindUsage(name) != nullptr; }

// Only the text from the first '>' onward is changed, so the Kova name is left as typed. For
// example, "<Work>/Sessions/a.lms" becomes "<Work>\Sessions\a.lms" and "<Work>" becomes "<Work>\".
// "C:/x" and "<Work" (no '>') come back unchanged.
std::string NormalizeKovaPath(const std::string& path) {
  if (path.empty() || path[0] != '<') return path;
  std::string normal = path;
  const std::size_t close = normal.find('>');
  if (close == std::string::npos) return path;
  for (std::size_t i = close; i < normal.size(); ++i) {
    if (normal[i] == '/') normal[i] = '\\';
  }
  if (close + 1 == normal.size()) normal += '\\';
  return normal;
}

int RunCommand(const std::string& name, const std::vector<std::string>& raw_args,
               const std::string& progid, std::ostream& out, std::ostream& err) {
  const Usage* usage = FindUsage(name);
  if (usage == nullptr) return Fail(err, "no command " + name);
  std::vector<std::string> args = raw_args;
  bool no_clobber = false;
  // -n is recognised only as cp's first argument.
  if (name == "cp" && !args.empty() && args[0] == "-n") {
    no_clobber = true;
    args.erase(args.begin());
  }
  // cp's table entry allows three arguments so that "cp -n A B" passes. After -n is removed,
  // exactly two must remain, so both "cp A B C" and "cp -n A B C" are usage errors.
  if (int(args.size()) < usage->min_args || int(args.size()) > usage->max_args ||
      (name == "cp" && args.size() != 2)) {
    err << "usage: " << usage->synopsis << "\n";
    return 2;
  }
  // Handled before any Component is built, so it needs no COM.
  if (name == "kovas") return ListKovas(out, err);

  // Kova paths as typed; local paths (cp's destination, set's value) as given.
  const std::string path = NormalizeKovaPath(args[0]);
  Component api(progid, err);
  if (!api.ok()) return 1;

  if (name == "cat") return Cat(api, path, out, err);
  if (name == "exists" || name == "rm" || name == "mv") {
    api.OwnSession("h");
    HRESULT hr = api.Call("KovaInitialize", {}, "h");
    if (hr == S_OK) {
      if (name == "exists") {
        hr = api.Call("KovaFileExists", {Variable("h"), Text(path)});
      } else if (name == "rm") {
        hr = api.Call("KovaDeleteFile", {Variable("h"), Text(path)});
      } else {
        hr = api.Call("KovaRenameFile",
                      {Variable("h"), Text(path), Text(NormalizeKovaPath(args[1]))});
      }
    }
    // For exists, S_FALSE falls through to status 1 with no message; failed HRESULTs were already
    // reported by Call.
    if (hr == S_OK) return 0;
    if (hr == S_FALSE && name == "rm") return Fail(err, "cannot delete " + path);
    if (hr == S_FALSE && name == "mv") {
      return Fail(err, "cannot rename " + path + " to " + NormalizeKovaPath(args[1]));
    }
    return 1;  // exists: silent, as test -e
  }
  if (name == "convert") {
    // Needs no session; the converted path is assigned to "v".
    const HRESULT hr = api.Call("KovaPathConvertKovatoFS", {Text(path)}, "v");
    if (hr == S_FALSE) {
      return Fail(err, path + " has no file-system path (its Kova is stored in LDAP)");
    }
    if (FAILED(hr)) return 1;
    out << Narrow(api.Value("v")) << "\n";
    return 0;
  }
  // Runs two searches: type 1 is labelled lumaset and type 2 pendrel. Each has its own session
  // variable ("flumaset", "fpendrel"), which the destructor ends. A failed search returns 1 at
  // once; once a search has started, the status becomes 0.
  if (name == "ls") {
    int status = 1;
    for (const auto& [type, label] : {std::pair{1, "lumaset"}, std::pair{2, "pendrel"}}) {
      const std::string session = std::string("f") + label;
      api.OwnSession(session);
      HRESULT hr = api.Call(
          "KovaFindInit", {Variable(session), Text(path), Text(".*"), Number(type)}, "n");
      if (FAILED(hr)) return 1;
      status = 0;
      const VARIANT& count = api.Value("n");
      // The match count comes back in "n"; any other type than VT_I4 is treated as no matches.
      const LONG n = count.vt == VT_I4 ? count.lVal : 0;
      for (LONG i = 0; i < n; ++i) {
        hr = api.Call("KovaFindNext", {Variable(session), Number(i)}, "v");
        // Entries whose KovaFindNext is not S_OK are skipped silently, so a listing may be shorter
        // than the count.
        if (hr == S_OK) out << label << "  " << Narrow(api.Value("v")) << "\n";
      }
    }
    return status;
  }
  if (name == "cp") {
    api.OwnSession("h");
    HRESULT hr = api.Call("KovaInitialize", {}, "h");
    if (hr == S_OK) {
      hr = api.Call("KovaCopyFileToLocalFS",
                    {Variable("h"), Text(path), Text(args[1]), Flag(no_clobber)});
    }
    // With -n, S_FALSE usually means the destination exists; the test expects status 1 and an
    // unchanged file.
    if (hr == S_FALSE) {
      return Fail(err, "cannot copy " + path + " to " + args[1] +
                           (no_clobber ? " (it may exist already)" : ""));
    }
    return hr == S_OK ? 0 : 1;
  }
  // Only get and set remain; both work on the session that KovaLoadFile fills.
  if (!Load(api, path, err)) return 1;
  if (name == "get") {
    // A default no value can have tells a missing key from an empty one.
    static const char kMissing[] = "\x01missing\x01";
    // The value comes back in "v", with a capacity of 65536 passed as a number; kMissing is the
    // default returned when the key is absent.
    const HRESULT hr =
        api.Call("KovaGetProfileString", {Variable("h"), Text(args[1]), Text(args[2]),
                                          Text(kMissing), Variable("v"), Number(65536)});
    if (hr != S_OK) return 1;
    const std::string value = Narrow(api.Value("v"));
    if (value == kMissing) return 1;  // silent, as git config
    out << value << "\n";
    return 0;
  }
  // set: write, then store it into the Kova now.
  HRESULT hr = api.Call("KovaSetProfileString",
                        {Variable("h"), Text(args[1]), Text(args[2]), Text(args[3])});
  if (hr == S_FALSE) return Fail(err, "cannot write to " + path);
  if (hr != S_OK) return 1;
  // Storing now lets a failure to store be reported with status 1, rather than happen unseen in
  // the destructor.
  hr = api.Call("KovaFlushFile", {Variable("h")});
  if (hr == S_FALSE) return Fail(err, "cannot store " + path + " into its Kova");
  return hr == S_OK ? 0 : 1;
}

}  // namespace kova::kovactl
