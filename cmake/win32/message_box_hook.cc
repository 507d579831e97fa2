// The message-box test hook of the Windows build. When KOVA_MESSAGEBOX_LOG names
// a file, each box is appended to it as one JSON line {"caption":..., "text":
// ..., "type":...} and IDOK returned, as the Linux build does, so that an
// unattended run never waits for a click; otherwise it is the platform's own
// message box.
#include <cstdio>
#include <string>

#undef MessageBoxA

namespace {

void AppendJsonString(const char* text, std::string* out) {
  out->push_back('"');
  for (const char* p = text != nullptr ? text : ""; *p != '\0'; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    // The escapes the Linux build's log writes: JSON's short ones where it has them.
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: break;
    }
    if (escape != nullptr) {
      out->append(escape);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out->append(escaped);
    } else {
      out->push_back(char(c));
    }
  }
  out->push_back('"');
}

}  // namespace

extern "C" int WINAPI KovaMessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
  char log[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("KOVA_MESSAGEBOX_LOG", log, sizeof log);
  if (length == 0 || length >= sizeof log) return MessageBoxA(hWnd, lpText, lpCaption, uType);
  std::string line = "{\"caption\":";
  AppendJsonString(lpCaption != nullptr ? lpCaption : "Error", &line);
  line += ",\"text\":";
  AppendJsonString(lpText, &line);
  line += ",\"type\":" + std::to_string(uType) + "}\n";
  const HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return MessageBoxA(hWnd, lpText, lpCaption, uType);
  DWORD written = 0;
  WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
  CloseHandle(file);
  return IDOK;
}
