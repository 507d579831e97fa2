// FindFirstFileA, FindNextFileA, FindClose and the platform's wildcard matching.
// Pinned by find_file_test.cc.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/ascii_text.h"
#include "base/handle_table.h"
#include "base/os_path.h"
#include "base/posix_error.h"
#include "errhandlingapi.h"
#include "fileapi.h"
#include "files/file_system_internal.h"
#include "winerror.h"

namespace kova::platform {
namespace {

// The platform rewrites a search pattern before matching it: '?' becomes a
// DOS question mark, '*' before a '.' a DOS star, and '.' before '?', '*' or the
// end a DOS dot. Plain characters keep their (non-negative) byte value.
enum Token : int { kStar = -1, kDosStar = -2, kDosQuestion = -3, kDosDot = -4 };

std::vector<int> Tokenize(std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";
  std::vector<int> tokens;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (c == '?') {
      tokens.push_back(kDosQuestion);
    } else if (c == '*') {
      tokens.push_back(next == '.' ? kDosStar : kStar);
    } else if (c == '.' && (next == '?' || next == '*' || next == '\0')) {
      tokens.push_back(kDosDot);
    } else {
      tokens.push_back(static_cast<unsigned char>(c));
    }
  }
  return tokens;
}

// Matches names against one tokenized pattern; the memo table is reused from
// one name to the next.
class Matcher {
 public:
  explicit Matcher(const std::vector<int>& tokens, bool case_sensitive = false)
      : tokens_(tokens), case_sensitive_(case_sensitive) {}

  bool Matches(std::string_view name) {
    name_ = name;
    last_dot_ = name.rfind('.');
    memo_.assign((tokens_.size() + 1) * (name.size() + 1), kUnknown);
    return Matches(0, 0);
  }

 private:
  static constexpr char kUnknown = 0, kYes = 1, kNo = 2;

  bool Matches(std::size_t t, std::size_t n) {
    char& memo = memo_[t * (name_.size() + 1) + n];
    if (memo == kUnknown) memo = Compute(t, n) ? kYes : kNo;
    return memo == kYes;
  }

  bool Same(char a, char b) const {
    return case_sensitive_ ? a == b : FoldAsciiCase(a) == FoldAsciiCase(b);
  }

  bool Compute(std::size_t t, std::size_t n) {
    const bool at_end = n == name_.size();
    if (t == tokens_.size()) return at_end;
    switch (tokens_[t]) {
      case kStar:
        return Matches(t + 1, n) || (!at_end && Matches(t, n + 1));
      case kDosStar:
        // Any characters, but never the name's last dot.
        return Matches(t + 1, n) ||
               (!at_end && (last_dot_ == std::string_view::npos || n < last_dot_) &&
                Matches(t, n + 1));
      case kDosQuestion: {
        if (!at_end && name_[n] != '.') return Matches(t + 1, n + 1);
        std::size_t after = t;
        while (after < tokens_.size() && tokens_[after] == kDosQuestion) ++after;
        return Matches(after, n);
      }
      case kDosDot:
        if (at_end) return Matches(t + 1, n);
        return name_[n] == '.' && Matches(t + 1, n + 1);
      default:
        return !at_end && Same(static_cast<char>(tokens_[t]), name_[n]) &&
               Matches(t + 1, n + 1);
    }
  }

  const std::vector<int>& tokens_;
  bool case_sensitive_;
  std::string_view name_;
  std::size_t last_dot_ = std::string_view::npos;
  std::vector<char> memo_;
};

// One listed entry; its name lies in the listing's name block.
struct Entry {
  std::uint32_t name = 0;    // offset of the name in the block
  std::uint32_t length = 0;  // without the NUL
  DWORD attributes = 0;
  std::uint64_t size = 0;
  FILETIME creation{}, access{}, write{};
};

// The entries of one folder, their names in one block (each followed by a NUL),
// handed out in listing order.
class FindObject : public KernelObject {
 public:
  FindObject(std::vector<Entry> entries, std::string names)
      : KernelObject(Kind::kFind),
        entries_(std::move(entries)),
        names_(std::move(names)) {}
  bool Next(WIN32_FIND_DATAA* data) {
    if (next_ >= entries_.size()) return false;
    const Entry& entry = entries_[next_++];
    data->dwFileAttributes = entry.attributes;
    data->ftCreationTime = entry.creation;
    data->ftLastAccessTime = entry.access;
    data->ftLastWriteTime = entry.write;
    data->nFileSizeHigh = static_cast<DWORD>(entry.size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(entry.size);
    data->dwReserved0 = 0;
    data->dwReserved1 = 0;
    std::memcpy(data->cFileName, names_.data() + entry.name, entry.length + 1);
    data->cAlternateFileName[0] = '\0';
    return true;
  }

 private:
  std::vector<Entry> entries_;
  std::string names_;
  std::size_t next_ = 0;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

void FillFromStat(const struct stat& st, Entry* entry) {
  entry->attributes = AttributesFromStat(st);
  // The OS keeps no creation time everywhere: the modification time stands in.
  entry->creation = FileTimeFromTimespec(st.st_mtim);
  entry->access = FileTimeFromTimespec(st.st_atim);
  entry->write = FileTimeFromTimespec(st.st_mtim);
  entry->size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::uint64_t>(st.st_size);
}

// "." and ".." first, the rest without regard to case, as the platform's file
// system lists a folder. The folded names are made once, not in every
// comparison, and each sort key carries the first eight folded bytes as a number
// (big-endian, padded with NULs, which no name contains), so that most
// comparisons of a large folder are one integer comparison in contiguous memory.
void SortInListingOrder(std::vector<Entry>* entries, const std::string& names) {
  std::string folded(names);
  for (char& c : folded) c = FoldAsciiCase(c);
  struct Key {
    std::uint32_t rank;
    std::uint64_t prefix;
    std::uint32_t index;
  };
  std::vector<Key> keys;
  keys.reserve(entries->size());
  for (std::uint32_t i = 0; i < entries->size(); ++i) {
    const Entry& e = (*entries)[i];
    const std::string_view name(folded.data() + e.name, e.length);
    std::uint64_t prefix = 0;
    for (std::size_t k = 0; k < 8; ++k) {
      const unsigned char byte =
          k < name.size() ? static_cast<unsigned char>(name[k]) : 0;
      prefix = (prefix << 8) | byte;
    }
    const std::uint32_t rank = name == "." ? 0 : name == ".." ? 1 : 2;
    keys.push_back(Key{rank, prefix, i});
  }
  auto folded_name = [&](const Key& key) {
    const Entry& e = (*entries)[key.index];
    return std::string_view(folded.data() + e.name, e.length);
  };
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.rank != b.rank) return a.rank < b.rank;
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return folded_name(a) < folded_name(b);
  });
  std::vector<Entry> sorted;
  sorted.reserve(entries->size());
  for (const Key& key : keys) sorted.push_back((*entries)[key.index]);
  entries->swap(sorted);
}

}  // namespace

bool HasWildcards(std::string_view text) {
  return text.find_first_of("*?") != std::string_view::npos;
}

bool MatchesFilePattern(std::string_view pattern, std::string_view name) {
  const std::vector<int> tokens = Tokenize(pattern);
  return Matcher(tokens).Matches(name);
}

namespace {

// The search behind FindFirstFileA and FindFirstFileExA. The folder is read
// once, at the first call: the entries that match the last element of
// `file_name`, "." and ".." included (except at the root, which has none on the
// platform). ERROR_FILE_NOT_FOUND when nothing matches in an existing folder,
// ERROR_PATH_NOT_FOUND when the folder is missing. The alternate (short) name is
// always empty.
HANDLE Search(LPCSTR file_name, bool basic, bool case_sensitive,
              LPWIN32_FIND_DATAA data) {
  const std::string path = ToOsPath(file_name);
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : WindowsErrorFromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  std::vector<Entry> entries;
  std::string names;
  if (!pattern.empty()) {
    const std::vector<int> tokens = Tokenize(pattern);
    // "*" and "*.*" take every name: no matching per entry.
    const bool every_name = tokens.size() == 1 && tokens[0] == kStar;
    Matcher matcher(tokens, case_sensitive);
    const bool root = folder == "/";
    while (struct dirent* found = readdir(dir.get())) {
      const std::string_view name = found->d_name;
      if (name.size() >= MAX_PATH || (root && (name == "." || name == ".."))) continue;
      if (!every_name && !matcher.Matches(name)) continue;
      Entry entry;
      if (basic && (found->d_type == DT_DIR || found->d_type == DT_REG)) {
        entry.attributes =
            found->d_type == DT_DIR ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
      } else {
        // A link, or a file system that does not tell the type: the stat decides.
        struct stat st;
        if (fstatat(dirfd(dir.get()), found->d_name, &st, 0) != 0 &&
            fstatat(dirfd(dir.get()), found->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
          continue;  // removed meanwhile
        if (basic) {
          entry.attributes =
              S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        } else {
          FillFromStat(st, &entry);
        }
      }
      entry.name = static_cast<std::uint32_t>(names.size());
      entry.length = static_cast<std::uint32_t>(name.size());
      names.append(name).push_back('\0');
      entries.push_back(entry);
    }
  }
  if (entries.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  SortInListingOrder(&entries, names);
  auto find = std::make_unique<FindObject>(std::move(entries), std::move(names));
  (void)find->Next(data);
  return RegisterHandle(std::move(find));
}

}  // namespace
}  // namespace kova::platform

namespace kp = kova::platform;

// Pinned by FindFileTest.PatternsMatchAsOnThePlatform and
// FindFileTest.FillsAttributesSizeAndTimes.
extern "C" HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName,
                                        LPWIN32_FIND_DATAA lpFindFileData) {
  if (lpFileName == nullptr || lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return kp::Search(lpFileName, false, false, lpFindFileData);
}

// FindExInfoStandard is FindFirstFileA. Deliberately unlike the platform, whose
// basic level leaves out only the short name, FindExInfoBasic here reports names
// and the folder bit alone: attributes FILE_ATTRIBUTE_DIRECTORY or
// FILE_ATTRIBUTE_ARCHIVE (never FILE_ATTRIBUTE_READONLY), sizes and times zero.
// The folder listing gives names and types without a stat per entry, which is
// what makes a search of a large folder cheap. The search operations only hint
// on the platform and are all taken as a name match; FIND_FIRST_EX_CASE_SENSITIVE
// matches letters with their case, the other flags change nothing. Pinned by
// FindFileTest.BasicSearchListsNamesAndFolderBitsOnly.
extern "C" HANDLE WINAPI FindFirstFileExA(
    LPCSTR lpFileName, FINDEX_INFO_LEVELS fInfoLevelId, LPVOID lpFindFileData,
    FINDEX_SEARCH_OPS fSearchOp, LPVOID lpSearchFilter, DWORD dwAdditionalFlags) {
  if (lpFileName == nullptr || lpFindFileData == nullptr || lpSearchFilter != nullptr ||
      (fInfoLevelId != FindExInfoStandard && fInfoLevelId != FindExInfoBasic) ||
      fSearchOp < FindExSearchNameMatch || fSearchOp >= FindExSearchMaxSearchOp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return kp::Search(lpFileName, fInfoLevelId == FindExInfoBasic,
                    (dwAdditionalFlags & FIND_FIRST_EX_CASE_SENSITIVE) != 0,
                    static_cast<LPWIN32_FIND_DATAA>(lpFindFileData));
}

// FALSE with ERROR_NO_MORE_FILES after the last entry.
extern "C" BOOL WINAPI FindNextFileA(HANDLE hFindFile,
                                     LPWIN32_FIND_DATAA lpFindFileData) {
  auto* find = static_cast<kp::FindObject*>(
      kp::LookUpHandle(hFindFile, kp::KernelObject::Kind::kFind));
  if (find == nullptr) return FALSE;
  if (lpFindFileData == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (find->Next(lpFindFileData)) return TRUE;
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

extern "C" BOOL WINAPI FindClose(HANDLE hFindFile) {
  return kp::CloseHandleOfKind(hFindFile, kp::KernelObject::Kind::kFind);
}
