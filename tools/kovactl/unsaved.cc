/*
 * Implements the "kovactl unsaved" subcommand. RunUnsaved picks List, Store or Discard from its
 * first argument. Store and Discard share ForEachCopy, which looks up each name and hands the
 * found copy to a per-copy lambda that prints its own success or failure. Only Store initialises
 * COM and creates a session to reach the Kovas, and it does so once, before any copy is stored.
 */
#include "tools/kovactl/unsaved.h"

#include <memory>

#include "api/kova_session.h"
#include "common/path_text.h"
#include "files/unsaved_copies.h"
#include "model/unsaved_store.h"
#include "objbase.h"

namespace kova::kovactl {
namespace {

constexpr char kUsage[] =
    "usage: kovactl unsaved [list]\n"
    "       kovactl unsaved store NAME...\n"
    "       kovactl unsaved discard NAME...\n";

// A multi-line text whose later lines are indented by `indent`.
std::string Indented(const std::string& text, const std::string& indent) {
  // Carriage returns are dropped, so CRLF text indents like LF text. Trailing spaces and newlines
  // are trimmed so that a final newline leaves no indented empty line. Example with indent "  ":
  // "a\r\nb\n" becomes "a\n  b\n  ", then "a\n  b".
  std::string out;
  for (const char c : text) {
    if (c == '\r') continue;
    out += c;
    if (c == '\n') out += indent;
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '\n')) out.pop_back();
  return out;
}

// This returns 0 even when there are no copies, since an empty list is not an error.
int List(std::ostream& out) {
  const std::vector<UnsavedCopy> copies = ListUnsavedCopies();
  if (copies.empty()) {
    out << "No unsaved copies.\n";
    return 0;
  }
  for (const UnsavedCopy& copy : copies) {
    out << copy.name << "\n"
        << "  file:   " << copy.kovaPath << "\n"
        << "  kept:   " << copy.time << "\n"
        << "  reason: " << Indented(copy.reason, "          ") << "\n"
        << "  copy:   " << ToOsSeparators(copy.path) << "\n";
  }
  return 0;
}

// Runs `act` on the unsaved copy of each name in turn. A name without a copy,
// or whose `act` fails, makes the result 1; the names after it still run.
template <typename Act>
int ForEachCopy(const std::vector<std::string>& names, std::ostream& err, Act act) {
  int status = 0;
  for (const std::string& name : names) {
    UnsavedCopy copy;
    if (!FindUnsavedCopy(name, &copy)) {
      err << "kovactl: no unsaved copy is named " << name << "\n";
      status = 1;
      continue;
    }
    if (!act(name, copy)) status = 1;
  }
  return status;
}

// COM for the credentials prompt a store may show, for the run of the commands.
class ComScope {
 public:
  // CoInitialize also returns S_FALSE on a thread that is already initialised, which SUCCEEDED
  // accepts. That call must still be balanced by CoUninitialize.
  ComScope() : initialized_(SUCCEEDED(CoInitialize(nullptr))) {}
  ~ComScope() {
    if (initialized_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool initialized_;
};

int Store(const std::vector<std::string>& names, std::ostream& out, std::ostream& err) {
  // `com` is declared before `session`, so the session is destroyed before COM is uninitialised.
  ComScope com;
  // The session builds the Kovas as KovaInitialize does, user directory included.
  std::unique_ptr<CKovaSession> session = CreateSession();
  CKovas* kovas = session->GetKovas();
  // If there are no Kovas, every name fails at once with a single message, and nothing is looked
  // up.
  if (kovas == nullptr) {
    err << "kovactl: the Kovas cannot be read: the support library gives no user "
           "directory\n";
    return 1;
  }
  return ForEachCopy(names, err, [&](const std::string& name, const UnsavedCopy& copy) {
    std::string reason;
    if (!StoreUnsavedCopy(*kovas, copy, &reason)) {
      err << "kovactl: " << name << " was not stored; it is kept.\n  "
          << Indented(reason, "  ") << "\n";
      return false;
    }
    out << "stored " << name << " as " << copy.kovaPath << "\n";
    return true;
  });
}

// Discarding needs no session or COM. It works on the copy alone.
int Discard(const std::vector<std::string>& names, std::ostream& out, std::ostream& err) {
  return ForEachCopy(names, err, [&](const std::string& name, const UnsavedCopy& copy) {
    if (!DiscardUnsavedCopy(copy)) {
      // GetLastError is read directly after the failing call, before any other call can change it.
      err << "kovactl: " << name << " could not be discarded (error " << GetLastError()
          << ")\n";
      return false;
    }
    out << "discarded " << name << "\n";
    return true;
  });
}

}  // namespace

int RunUnsaved(const std::vector<std::string>& args, std::ostream& out,
               std::ostream& err) {
  // "list" followed by further words is not a list request. It reaches the checks below and ends
  // in the usage error.
  if (args.empty() || (args.size() == 1 && args[0] == "list")) return List(out);
  if (args[0] == "--help" || args[0] == "-h") {
    out << kUsage;
    return 0;
  }
  const std::vector<std::string> names(args.begin() + 1, args.end());
  // "store" or "discard" with no names is a usage error (2), not a successful run over nothing.
  if (names.empty()) {
    err << kUsage;
    return 2;
  }
  if (args[0] == "store") return Store(names, out, err);
  if (args[0] == "discard") return Discard(names, out, err);
  err << kUsage;
  return 2;
}

}  // namespace kova::kovactl
