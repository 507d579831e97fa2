/*
 * Runs one parsed call against a component through IDispatch late binding: it resolves the
 * operation name, builds VARIANT arguments, invokes the operation, prints one result line as text
 * or JSON, and can store the return value in a named variable. Literal arguments are passed by
 * value, while variables and out placeholders are passed by reference so the component can write
 * into them. Variables live in the runner across calls, so a handle stored by "$h =
 * KovaInitialize" can be passed to later calls, and the destructor frees them. CreateByProgID
 * creates the in-process object the Runner is built on.
 */
#include "tools/kovactl/runner.h"

#include <cstdio>
#include <vector>

#include "objbase.h"
#include "oleauto.h"
#include "winnls.h"

namespace kova::kovactl {

namespace {

// Converts UTF-8 in two calls, first asking for the length and then converting; input that
// converts to nothing yields an empty string.
std::u16string Widen(const std::string& text) {
  if (text.empty()) return {};
  const int needed =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::u16string wide(std::size_t(needed > 0 ? needed : 0), u'\0');
  if (needed > 0) {
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), needed);
  }
  return wide;
}

// SysStringLen gives 0 for a null BSTR, so null and empty both come back as "".
std::string Narrow(BSTR text) {
  const int length = int(SysStringLen(text));
  if (length == 0) return {};
  const int needed =
      WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(std::size_t(needed > 0 ? needed : 0), '\0');
  if (needed > 0) {
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), needed, nullptr,
                        nullptr);
  }
  return narrow;
}

// Eight uppercase hex digits; for example, S_FALSE prints as 0x00000001.
std::string Hex(HRESULT hr) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(hr));
  return text;
}

std::string JsonString(const std::string& text) {
  std::string json = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      json += '\\';
      json += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", unsigned(c));
      json += escape;
    } else {
      json += c;
    }
  }
  return json + "\"";
}

// The value a variant holds, dereferenced.
const VARIANT* Deref(const VARIANT& value) {
  // Follows only one level of VT_BYREF|VT_VARIANT, the form that Run uses for variables and out
  // placeholders.
  return value.vt == (VT_BYREF | VT_VARIANT) ? value.pvarVal : &value;
}

}  // namespace

// Only quotes and backslashes inside text are escaped; types not listed show as "<vt N>" with
// their numeric VARTYPE.
std::string FormatValue(const VARIANT& held) {
  const VARIANT& value = *Deref(held);
  switch (value.vt) {
    case VT_EMPTY:
      return "empty";
    case VT_I2:
      return std::to_string(value.iVal);
    case VT_I4:
      return std::to_string(value.lVal);
    case VT_UI4:
      return std::to_string(value.ulVal);
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE ? "true" : "false";
    case VT_BSTR: {
      std::string text = "\"";
      for (const char c : Narrow(value.bstrVal)) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
      }
      return text + "\"";
    }
    default:
      return "<vt " + std::to_string(value.vt) + ">";
  }
}

// Numbers stay bare, an empty variant becomes null, and any other type becomes the text form
// quoted as a JSON string.
std::string FormatJsonValue(const VARIANT& held) {
  const VARIANT& value = *Deref(held);
  switch (value.vt) {
    case VT_EMPTY:
      return "null";
    case VT_BOOL:
      return value.boolVal != VARIANT_FALSE ? "true" : "false";
    case VT_BSTR:
      return JsonString(Narrow(value.bstrVal));
    case VT_I2:
    case VT_I4:
    case VT_UI4:
      return FormatValue(value);
    default:
      return JsonString(FormatValue(value));
  }
}

// Holds its own reference to `api`, released in the destructor.
Runner::Runner(IDispatch* api, bool json, std::ostream& out)
    : api_(api), json_(json), out_(out) {
  api_->AddRef();
}

// Clears every variable first, freeing the BSTRs they own, before dropping the component.
Runner::~Runner() {
  for (auto& [name, value] : variables_) VariantClear(&value);
  api_->Release();
}

std::vector<std::string> Runner::VariableNames() const {
  std::vector<std::string> names;
  for (const auto& [name, value] : variables_) names.push_back(name);
  return names;
}

// A name that does not exist yet is added as VT_EMPTY, so reading an unknown variable creates it.
const VARIANT& Runner::Variable(const std::string& name) {
  auto [it, inserted] = variables_.try_emplace(name);
  if (inserted) VariantInit(&it->second);
  return it->second;
}

HRESULT Runner::Run(const Call& call) {
  std::u16string name = Widen(call.operation);
  LPOLESTR names[] = {name.data()};
  DISPID id = DISPID_UNKNOWN;
  // If the name is unknown, the argument loop and Invoke are skipped, and the failing hr is
  // printed and returned.
  HRESULT hr = api_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);

  // Arguments in call order; out placeholders live in `outs` (reserved: stable).
  std::vector<VARIANT> args(call.arguments.size());
  // Sized once and never resized, so the &outs[i] pointers handed to Invoke stay valid.
  std::vector<VARIANT> outs(call.arguments.size());
  for (VARIANT& v : outs) VariantInit(&v);
  for (std::size_t i = 0; i < call.arguments.size() && SUCCEEDED(hr); ++i) {
    const Argument& argument = call.arguments[i];
    VARIANT& arg = args[i];
    switch (argument.kind) {
      case Argument::Kind::kNumber:
        arg.vt = VT_I4;
        arg.lVal = argument.number;
        break;
      case Argument::Kind::kBool:
        arg.vt = VT_BOOL;
        arg.boolVal = argument.flag ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case Argument::Kind::kText: {
        const std::u16string text = Widen(argument.text);
        arg.vt = VT_BSTR;
        // This BSTR is owned by the call and freed after Invoke.
        arg.bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
        break;
      }
      case Argument::Kind::kVariable: {
        auto [it, inserted] = variables_.try_emplace(argument.text);
        if (inserted) VariantInit(&it->second);
        // By reference: the component writes straight into the stored variable, and the new value
        // is printed after the call.
        arg.vt = VT_BYREF | VT_VARIANT;
        arg.pvarVal = &it->second;
        break;
      }
      case Argument::Kind::kOut:
        arg.vt = VT_BYREF | VT_VARIANT;
        arg.pvarVal = &outs[i];
        break;
    }
  }

  VARIANT result;
  VariantInit(&result);
  EXCEPINFO excep{};
  UINT arg_err = 0;
  if (SUCCEEDED(hr)) {
    // DISPPARAMS expects arguments from last to first.
    std::vector<VARIANT> reversed(args.rbegin(), args.rend());
    DISPPARAMS params{reversed.empty() ? nullptr : reversed.data(), nullptr,
                      UINT(reversed.size()), 0};
    hr = api_->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params,
                      &result, &excep, &arg_err);
  }

  // scode is reported only for DISP_E_EXCEPTION, because EXCEPINFO is filled only then.
  last_scode_ = hr == DISP_E_EXCEPTION ? excep.scode : S_OK;
  // arg_err indexes the reversed array, so size - arg_err is the 1-based position in call order;
  // for example, with three arguments, arg_err 0 points at argument 3.
  last_argument_ =
      hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_PARAMNOTOPTIONAL
          ? call.arguments.size() - arg_err
          : 0;

  // One line: the operation, its result, its return value and every by-reference
  // argument (variables and out placeholders) as it is after the call.
  std::string line;
  if (json_) {
    line = "{\"op\":" + JsonString(call.operation) + ",\"hr\":\"" + Hex(hr) + "\"";
    if (hr == DISP_E_EXCEPTION) line += ",\"scode\":\"" + Hex(excep.scode) + "\"";
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW ||
        hr == DISP_E_PARAMNOTOPTIONAL) {
      line += ",\"argument\":" + std::to_string(call.arguments.size() - arg_err);
    }
    if (result.vt != VT_EMPTY) line += ",\"retval\":" + FormatJsonValue(result);
    std::string outs_json, vars_json;
    // Out and variable values are listed only when the call succeeded; out keys are the argument's
    // 1-based position.
    for (std::size_t i = 0; SUCCEEDED(hr) && i < call.arguments.size(); ++i) {
      const Argument& argument = call.arguments[i];
      if (argument.kind == Argument::Kind::kOut) {
        outs_json += (outs_json.empty() ? "\"" : ",\"") + std::to_string(i + 1) +
                     "\":" + FormatJsonValue(outs[i]);
      } else if (argument.kind == Argument::Kind::kVariable) {
        vars_json += (vars_json.empty() ? "" : ",") + JsonString(argument.text) + ":" +
                     FormatJsonValue(variables_[argument.text]);
      }
    }
    if (!outs_json.empty()) line += ",\"out\":{" + outs_json + "}";
    if (!vars_json.empty()) line += ",\"vars\":{" + vars_json + "}";
    line += "}";
  } else {
    line = call.operation + ": hr=" + Hex(hr);
    if (hr == DISP_E_EXCEPTION) line += " scode=" + Hex(excep.scode);
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW ||
        hr == DISP_E_PARAMNOTOPTIONAL) {
      line += " argument=" + std::to_string(call.arguments.size() - arg_err);
    }
    if (result.vt != VT_EMPTY) line += " retval=" + FormatValue(result);
    for (std::size_t i = 0; SUCCEEDED(hr) && i < call.arguments.size(); ++i) {
      const Argument& argument = call.arguments[i];
      if (argument.kind == Argument::Kind::kOut) {
        line += " #" + std::to_string(i + 1) + "=" + FormatValue(outs[i]);
      } else if (argument.kind == Argument::Kind::kVariable) {
        line += " $" + argument.text + "=" + FormatValue(variables_[argument.text]);
      }
    }
  }
  if (!quiet_) out_ << line << '\n';

  // The variable takes ownership of the return value; VariantInit empties `result`, so the
  // VariantClear below frees nothing twice.
  if (SUCCEEDED(hr) && !call.assign_to.empty()) {
    VARIANT& target = variables_.try_emplace(call.assign_to).first->second;
    if (target.vt != VT_EMPTY) VariantClear(&target);
    target = result;  // the variable takes the value over
    VariantInit(&result);
  }
  VariantClear(&result);
  SysFreeString(excep.bstrSource);
  SysFreeString(excep.bstrDescription);
  SysFreeString(excep.bstrHelpFile);
  for (VARIANT& v : outs) VariantClear(&v);
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Only text arguments own memory here; variable and out arguments are references whose values
    // live elsewhere.
    if (call.arguments[i].kind == Argument::Kind::kText) SysFreeString(args[i].bstrVal);
  }
  return hr;
}

// Asks only for an in-process server; COM must already be initialised on the calling thread, and
// *api stays null on any failure.
HRESULT CreateByProgID(const std::u16string& progid, IDispatch** api) {
  *api = nullptr;
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progid.c_str(), &clsid);
  if (SUCCEEDED(hr)) {
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                          reinterpret_cast<void**>(api));
  }
  return hr;
}

}  // namespace kova::kovactl
