#include "files/unsaved_copies.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/path_text.h"
#include "common/text.h"
#include "files/profile_quoting.h"
#include "kova_state_folder.h"

namespace kova {
namespace {

constexpr char kSection[] = "Unsaved";
constexpr char kKovaPathKey[] = "KovaPath";
constexpr char kTimeKey[] = "Time";
constexpr char kReasonKey[] = "Reason";
// Room for a reason: a message of ComposeErrorMessage's 1300 bytes and more.
constexpr DWORD kValueBufferSize = 4096;
// The part of a copy's name made from its Kova path keeps its head and its tail
// (the file name) within this many bytes.
constexpr std::size_t kMaxDescription = 100;
constexpr std::size_t kDescriptionHead = 40;
// Names tried for copies kept within the same second.
constexpr int kNameAttempts = 100;

struct FindCloser {
  void operator()(void* handle) const { FindClose(handle); }
};
using ScopedFind = std::unique_ptr<void, FindCloser>;

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// `text` cut to at most `size` bytes from its start (or from its end), never
// inside a character.
std::string_view Head(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && IsUtf8Continuation(text[size])) --size;
  return text.substr(0, size);
}
std::string_view Tail(std::string_view text, std::size_t size) {
  if (text.size() <= size) return text;
  std::size_t start = text.size() - size;
  while (start < text.size() && IsUtf8Continuation(text[start])) ++start;
  return text.substr(start);
}

// A file name that says which Kova file a copy belongs to: "<Work>\Sessions\a.lms"
// gives "Work_Sessions_a.lms". Separators and the characters no file name on
// either platform may hold become "_".
std::string Describe(const std::string& kovaPath) {
  std::string name;
  for (const char c : kovaPath) {
    if (c == '<' || c == '>') continue;
    const bool bad = static_cast<unsigned char>(c) < 0x20 ||
                     std::string_view("\\/:*?\"|").find(c) != std::string_view::npos;
    name += bad ? '_' : c;
  }
  if (name.empty() || name == "." || name == "..") name = "file";
  if (name.size() <= kMaxDescription) return name;
  const std::string_view head = Head(name, kDescriptionHead);
  return std::string(head) + "~" +
         std::string(Tail(name, kMaxDescription - head.size() - 1));
}

// Each run of line breaks becomes one space.
std::string OneLine(std::string_view text) {
  std::string line;
  bool breaking = false;
  for (const char c : TrimTrailingWhiteSpace(text)) {
    const bool lineBreak = c == '\r' || c == '\n';
    if (!lineBreak) line += c;
    if (lineBreak && !breaking) line += ' ';
    breaking = lineBreak;
  }
  return line;
}

// "20260308T141503Z" for the file name and "2026-03-08 14:15:03 UTC" for people.
void FormatTime(const SYSTEMTIME& time, std::string* stamp, std::string* shown) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04u%02u%02uT%02u%02u%02uZ", unsigned(time.wYear),
                unsigned(time.wMonth), unsigned(time.wDay), unsigned(time.wHour),
                unsigned(time.wMinute), unsigned(time.wSecond));
  if (stamp != nullptr) *stamp = buffer;
  std::snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u UTC",
                unsigned(time.wYear), unsigned(time.wMonth), unsigned(time.wDay),
                unsigned(time.wHour), unsigned(time.wMinute), unsigned(time.wSecond));
  if (shown != nullptr) *shown = buffer;
}

std::string InfoPath(const std::string& copyPath) {
  return copyPath + kUnsavedInfoSuffix;
}

bool Exists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

[[nodiscard]] bool WriteInfo(const std::string& infoPath, const std::string& kovaPath,
                             const std::string& time, const std::string& reason) {
  const char* file = infoPath.c_str();
  return WriteProfileStringQuoted(kSection, kKovaPathKey, kovaPath.c_str(), file) &&
         WriteProfileStringQuoted(kSection, kTimeKey, time.c_str(), file) &&
         WriteProfileStringQuoted(kSection, kReasonKey, OneLine(reason).c_str(), file);
}

std::string ReadInfo(const std::string& infoPath, const char* key) {
  std::string value(kValueBufferSize, '\0');
  const DWORD length = GetPrivateProfileStringA(kSection, key, "", value.data(),
                                                kValueBufferSize, infoPath.c_str());
  value.resize(length);
  return value;
}

// The copy whose name is `name` in `folder`, from its metadata; FALSE when either
// file is missing or the metadata names no Kova path.
bool ReadCopy(const std::string& folder, const std::string& name, UnsavedCopy* copy) {
  const std::string path = folder + "\\" + name;
  const std::string info = InfoPath(path);
  if (!Exists(path) || !Exists(info)) return false;
  UnsavedCopy read;
  read.kovaPath = ReadInfo(info, kKovaPathKey);
  if (read.kovaPath.empty()) return false;
  read.name = name;
  read.path = path;
  read.time = ReadInfo(info, kTimeKey);
  read.reason = ReadInfo(info, kReasonKey);
  *copy = std::move(read);
  return true;
}

}  // namespace

std::string UnsavedCopiesFolder(BOOL create) {
  const UINT needed = KovaGetUserStateFolderA(kUnsavedCopiesFolder, FALSE, nullptr, 0);
  if (needed == 0) return std::string();
  std::string folder(needed, '\0');
  const UINT length =
      KovaGetUserStateFolderA(kUnsavedCopiesFolder, create, folder.data(), needed);
  if (length == 0 || length >= needed) return std::string();
  folder.resize(length);
  return folder;
}

std::string KeepUnsavedCopy(const std::string& localPath, const std::string& kovaPath,
                            const std::string& reason) {
  const std::string folder = UnsavedCopiesFolder(TRUE);
  if (folder.empty() || localPath.empty()) return std::string();
  SYSTEMTIME now;
  GetSystemTime(&now);
  std::string stamp;
  std::string shown;
  FormatTime(now, &stamp, &shown);
  const std::string description = Describe(kovaPath);
  for (int attempt = 1; attempt <= kNameAttempts; ++attempt) {
    const std::string name =
        stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + "-" + description;
    const std::string path = folder + "\\" + name;
    if (Exists(InfoPath(path))) continue;
    // The move claims the name: it never replaces an existing file.
    if (!MoveFileA(localPath.c_str(), path.c_str())) {
      const DWORD error = GetLastError();
      if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) continue;
      return std::string();
    }
    // A copy that was scratch is kept for good from here on.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (WriteInfo(InfoPath(path), kovaPath, shown, reason)) return path;
    // Without its metadata the copy would not be listed: it goes back.
    DeleteFileA(InfoPath(path).c_str());
    MoveFileA(path.c_str(), localPath.c_str());
    return std::string();
  }
  SetLastError(ERROR_FILE_EXISTS);
  return std::string();
}

std::vector<UnsavedCopy> ListUnsavedCopies() {
  std::vector<UnsavedCopy> copies;
  const std::string folder = UnsavedCopiesFolder(FALSE);
  if (folder.empty()) return copies;
  WIN32_FIND_DATAA data{};
  const std::string pattern = folder + "\\*" + kUnsavedInfoSuffix;
  ScopedFind find(FindFirstFileA(pattern.c_str(), &data));
  if (find.get() == INVALID_HANDLE_VALUE) {
    find.release();
    return copies;
  }
  const std::string_view suffix(kUnsavedInfoSuffix);
  do {
    const std::string infoName(BoundedText(data.cFileName, sizeof data.cFileName));
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        infoName.size() <= suffix.size())
      continue;
    UnsavedCopy copy;
    if (ReadCopy(folder, infoName.substr(0, infoName.size() - suffix.size()), &copy))
      copies.push_back(std::move(copy));
  } while (FindNextFileA(find.get(), &data));
  // Names begin with the time they were kept (a copy kept within the same
  // second as another may sort before it).
  std::sort(copies.begin(), copies.end(),
            [](const UnsavedCopy& a, const UnsavedCopy& b) { return a.name < b.name; });
  return copies;
}

BOOL FindUnsavedCopy(const std::string& name, UnsavedCopy* copy) {
  if (copy == nullptr || name.empty() || name == "." || name == ".." ||
      name.find_first_of("\\/") != std::string::npos)
    return FALSE;
  const std::string folder = UnsavedCopiesFolder(FALSE);
  if (folder.empty()) return FALSE;
  return ReadCopy(folder, name, copy) ? TRUE : FALSE;
}

BOOL RecordUnsavedCopyFailure(const UnsavedCopy& copy, const std::string& reason) {
  SYSTEMTIME now;
  GetSystemTime(&now);
  std::string shown;
  FormatTime(now, nullptr, &shown);
  return WriteInfo(InfoPath(copy.path), copy.kovaPath, shown, reason) ? TRUE : FALSE;
}

BOOL DiscardUnsavedCopy(const UnsavedCopy& copy) {
  if (copy.path.empty()) return FALSE;
  if (!DeleteFileA(copy.path.c_str()) && Exists(copy.path)) return FALSE;
  // The metadata goes last: a copy is never left without it.
  if (!DeleteFileA(InfoPath(copy.path).c_str()) && Exists(InfoPath(copy.path)))
    return FALSE;
  return TRUE;
}

}  // namespace kova
