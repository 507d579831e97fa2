// Runs kovactl calls on one component instance through IDispatch only
// (GetIDsOfNames, then Invoke), the way late-bound script clients call it, and
// prints each result. Output formats: README.md.
#ifndef KOVA_TOOLS_KOVACTL_RUNNER_H_
#define KOVA_TOOLS_KOVACTL_RUNNER_H_

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "oaidl.h"
#include "tools/kovactl/script.h"

namespace kova::kovactl {

// Creates the in-process component registered under `progid` and gives its
// IDispatch in `*api` (null on failure).
[[nodiscard]] HRESULT CreateByProgID(const std::u16string& progid, IDispatch** api);

class Runner {
 public:
  // `api` is held for the runner's life.
  Runner(IDispatch* api, bool json, std::ostream& out);
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Calls the operation and prints one line. Returns the HRESULT of
  // GetIDsOfNames or Invoke: S_OK / S_FALSE are the operation's own results.
  HRESULT Run(const Call& call);

  // Without printing: for the subcommands, which read results from variables.
  void set_quiet(bool quiet) { quiet_ = quiet; }
  // A session variable's value (empty when never set).
  [[nodiscard]] const VARIANT& Variable(const std::string& name);
  // The names of the session variables set so far, without '$'.
  [[nodiscard]] std::vector<std::string> VariableNames() const;
  // The exception code of the last DISP_E_EXCEPTION, and the argument (from 1)
  // of the last type mismatch, overflow or missing argument (0: none).
  [[nodiscard]] HRESULT last_scode() const { return last_scode_; }
  [[nodiscard]] std::size_t last_argument() const { return last_argument_; }

 private:
  IDispatch* api_;
  bool json_;
  std::ostream& out_;
  std::map<std::string, VARIANT> variables_;
  bool quiet_ = false;
  HRESULT last_scode_ = S_OK;
  std::size_t last_argument_ = 0;
};

// The text form of a value, as it is printed and as the line syntax reads it
// back: numbers, true/false, "quoted text" (\" and \\ escaped), empty.
std::string FormatValue(const VARIANT& value);
// The same value as JSON (null for empty).
std::string FormatJsonValue(const VARIANT& value);

}  // namespace kova::kovactl

#endif  // KOVA_TOOLS_KOVACTL_RUNNER_H_
