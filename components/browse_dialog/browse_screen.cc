/*
 * Runs a file-browse dialog as a text screen. It first lists the Kovas, then the sorted folders
 * and files of one folder as numbered lines. It reads one typed line at a time and returns the
 * chosen Kova paths. RunBrowseScreen builds a Screen whose Run loop alternates two steps: Show
 * writes the listing and a command summary wrapped to the terminal width, and Handle dispatches
 * the typed line to Pick, ChooseName, Up, Rename, Delete or Help. These share the current folder_
 * (empty meaning the Kova list) and the folders_ and files_ listings, which Load refills after
 * each move, rename or delete so the numbers shown match the lists the next command indexes.
 */
#include "browse_screen.h"

#include <algorithm>
#include <sstream>

#include "common/path_text.h"
#include "common/text.h"
#include "model/profile_type.h"

namespace kova::browse {

namespace {

// Splits on any whitespace, so leading or repeated blanks give no empty words; an all-blank line
// gives an empty vector, which Handle treats as Enter.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

// The positive number `word` spells, or 0.
int NumberOf(const std::string& word) {
  // At most six digits keeps the value below 1000000, so the int cannot overflow: "12" gives 12
  // and "007" gives 7, while "1x", "-3" and "1234567" give 0. "0" also gives 0, so zero never
  // counts as a number.
  if (word.empty() || word.size() > 6) return 0;
  int number = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

// The text after the first word of `line` with the blanks around it removed.
std::string Rest(const std::string& line, std::size_t words) {
  // Skips `words` blank-separated words first: Rest("r 3 my file ", 2) steps past "r" and "3" and
  // returns "my file", keeping the inner blank. If the line has fewer words, or nothing follows
  // them, the result is empty.
  std::size_t at = 0;
  for (std::size_t i = 0; i < words; ++i) {
    at = line.find_first_not_of(" \t", at);
    if (at == std::string::npos) return std::string();
    at = line.find_first_of(" \t", at);
    if (at == std::string::npos) return std::string();
  }
  const std::size_t begin = line.find_first_not_of(" \t", at);
  if (begin == std::string::npos) return std::string();
  // The end is the last non-blank of the whole line, which cannot lie before begin because begin
  // is itself non-blank.
  return line.substr(begin, line.find_last_not_of(" \t") + 1 - begin);
}

// Orders names ignoring case, so "Old" comes before "Sessions" and "m.lms" before "z.lms"; names
// equal but for case keep no fixed order because std::sort is not stable.
void SortIgnoringCase(std::vector<std::string>* names) {
  std::sort(names->begin(), names->end(), [](const std::string& a, const std::string& b) {
    return CompareIgnoreCase(a, b) < 0;
  });
}

// A file-system path as the person knows it: the system's backslashes are the
// operating system's separators.
std::string ShownFileSystemPath(std::string path) {
#ifndef _WIN32
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
#endif
  return path;
}

// `text` with each of its lines broken at blanks so that none is wider than
// `columns` (0: as it is); a word wider than that stands alone on its line.
// Continuation lines are indented by `indent` blanks.
std::string WrapAtBlanks(const std::string& text, int columns, std::size_t indent = 0) {
  // Each text line is handled separately. A word is appended with its preceding blanks unless that
  // would pass the width; then the blanks are dropped and a newline plus `indent` blanks starts a
  // new line. With 10 columns, "aa bb cc dd" keeps "aa bb cc" (8 columns), and 8+1+2 = 11 > 10
  // breaks before "dd". The first word of a line never breaks because used is still 0, so its
  // leading blanks stay.
  if (columns <= 0) return text;
  const std::size_t width = std::size_t(columns);
  std::string wrapped;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    // When no newline remains, end is npos and substr takes the rest of the text.
    const std::string line = text.substr(start, end - start);
    std::size_t used = 0;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t blanks = line.find_first_not_of(' ', at);
      if (blanks == std::string::npos) break;
      std::size_t word_end = line.find(' ', blanks);
      if (word_end == std::string::npos) word_end = line.size();
      const std::size_t gap = blanks - at;
      const std::size_t word = word_end - blanks;
      if (used != 0 && used + gap + word > width) {
        wrapped += "\n" + std::string(indent, ' ');
        used = indent;
      } else {
        wrapped += line.substr(at, gap);
        used += gap;
      }
      wrapped += line.substr(blanks, word);
      used += word;
      at = word_end;
    }
    wrapped += line.substr(at);  // trailing blanks, as the prompt's "> "
    if (end == std::string::npos) break;
    wrapped += '\n';
    start = end + 1;
  }
  return wrapped;
}

// Only the two profile type codes tested here give an application name; any other code shows as
// "profile" in the title.
std::string ApplicationName(LONG code) {
  if (code == kProfileTypeLumaset) return "Lumaset";
  if (code == kProfileTypePendrel) return "Pendrel";
  return "profile";
}

class Screen {
 public:
  // A preselection with a backslash starts the screen in its folder: "<Work>\Sessions\c.lms" opens
  // "<Work>\Sessions\". For Save-as it also offers the last part as the name that Enter saves.
  // Without a backslash the screen starts at the Kova list and nothing is offered. several_ is
  // false in Save-as mode whatever multipleSelection says.
  Screen(const BrowseSettings& settings, BrowseCatalog* catalog, LineTerminal* terminal)
      : settings_(settings),
        catalog_(catalog),
        terminal_(terminal),
        saveAs_(IsSaveAsMode(settings.mode)),
        several_(settings.multipleSelection && !saveAs_),
        extension_(ExtensionOfType(settings.fileTypeCode)) {
    const std::string& start = settings.preselected;
    if (start.find('\\') != std::string::npos) {
      folder_ = CutAtLastBackslash(start) + "\\";
      if (saveAs_) offered_ = FileNameOf(start);
    }
  }

  // The Kova list is read once per run, while folder listings are reread by Load. Input ending
  // counts as cancelling, so an empty result means either q or end of input.
  std::vector<std::string> Run() {
    kovas_ = catalog_->ListKovas();
    Load();
    for (;;) {
      Show();
      std::string line;
      if (!terminal_->ReadLine(&line)) return {};
      switch (Handle(line)) {
        case Step::kStay:
          break;
        case Step::kDone:
          return chosen_;
        case Step::kCancel:
          return {};
      }
    }
  }

 private:
  enum class Step { kStay, kDone, kCancel };

  bool AtKovaList() const { return folder_.empty(); }
  int EntryCount() const {
    return AtKovaList() ? int(kovas_.size()) : int(folders_.size() + files_.size());
  }

  // Both lists are cleared even at the Kova list, so FileAt and EntryCount see nothing stale after
  // k or Up.
  void Load() {
    folders_.clear();
    files_.clear();
    if (AtKovaList()) return;
    folders_ = catalog_->ListFolders(folder_);
    files_ = catalog_->ListFiles(folder_, settings_.fileTypeCode);
    SortIgnoringCase(&folders_);
    SortIgnoringCase(&files_);
  }

  void Enter(const std::string& folder) {
    folder_ = folder;
    Load();
  }

  void Show() {
    std::string text = "\n== " + std::string(saveAs_ ? "Save a " : "Open a ") +
                       ApplicationName(settings_.fileTypeCode) + " file" +
                       (saveAs_ ? " as" : "") + " ==\n";
    if (AtKovaList()) {
      text += "Kovas:\n";
      for (std::size_t i = 0; i < kovas_.size(); ++i) {
        text += Numbered(
            i + 1, kovas_[i].displayName + (kovas_[i].isDefault ? " (default)" : ""));
      }
      if (kovas_.empty()) text += "   (no Kova is defined)\n";
      text += Wrapped("Commands: a number opens a Kova; q cancels; ? helps", 2) + "\n> ";
      terminal_->Write(text);
      return;
    }
    // A display name may hold blanks: the path moves to a line of its own
    // rather than break.
    const std::string shown = catalog_->DisplayPath(folder_);
    const int columns = terminal_->Columns();
    // 7 is the width of "Folder ". With 30 columns, a 25-character path needs 32, so it moves to
    // its own line indented by two blanks.
    const bool apart = columns > 0 && shown.size() + 7 > std::size_t(columns);
    text += (apart ? "Folder\n  " : "Folder ") + shown + "\n";
    std::size_t n = 0;
    for (const std::string& folder : folders_) text += Numbered(++n, folder + "\\");
    for (const std::string& file : files_) text += Numbered(++n, file);
    if (n == 0) text += "   (empty)\n";
    std::string commands = "Commands: a number opens a folder or chooses a file";
    if (several_) commands += " (several numbers choose several files)";
    if (settings_.editAllowed)
      commands += saveAs_ ? "; n NAME saves as NAME" : "; n NAME opens NAME";
    if (saveAs_ && !offered_.empty()) commands += "; Enter saves as " + offered_;
    commands += "; u goes up; k lists the Kovas";
    if (settings_.fileOpsAllowed) commands += "; r N NAME renames; d N deletes";
    commands += "; q cancels; ? helps";
    terminal_->Write(text + Wrapped(commands, 2) + "\n> ");
  }

  // Right-aligns the number in four columns: 7 gives "   7  name", and 12345 gets no padding.
  static std::string Numbered(std::size_t number, const std::string& text) {
    std::string line = std::to_string(number);
    line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
    return line + "  " + text + "\n";
  }

  void Say(const std::string& text) { terminal_->Write(Wrapped(text) + "\n"); }

  std::string Wrapped(const std::string& text, std::size_t indent = 0) const {
    return WrapAtBlanks(text, terminal_->Columns(), indent);
  }

  // Reads a yes or no; anything but y counts as no.
  bool Confirm(const std::string& question) {
    // Only a first word of y or Y confirms; an empty answer or ended input declines.
    terminal_->Write(question + " [y/N] ");
    std::string answer;
    if (!terminal_->ReadLine(&answer)) return false;
    const std::vector<std::string> words = Words(answer);
    return !words.empty() && EqualsIgnoreCase(words[0], "y");
  }

  Step Handle(const std::string& line) {
    const std::vector<std::string> words = Words(line);
    // An empty line saves under the offered name in Save-as mode even when editAllowed is false;
    // otherwise it only redraws the screen.
    if (words.empty()) {
      if (saveAs_ && !offered_.empty() && !AtKovaList()) return ChooseName(offered_);
      return Step::kStay;
    }
    // Numbers are tried before commands, and q, ?, h and k also work at the Kova list; every later
    // command needs an open folder.
    if (NumberOf(words[0]) != 0) return Pick(words);
    const std::string command = ToLowerAscii(words[0]);
    if (command == "q") return Step::kCancel;
    if (command == "?" || command == "h") return Help();
    if (command == "k") {
      Enter(std::string());
      return Step::kStay;
    }
    if (AtKovaList()) return Unknown(line);
    if (command == "u") return Up();
    if (command == "n" && settings_.editAllowed) return ChooseName(Rest(line, 1));
    // r needs at least three words because the name, taken by Rest, may hold blanks; d takes
    // exactly two.
    if (command == "r" && settings_.fileOpsAllowed && words.size() >= 3) {
      return Rename(NumberOf(words[1]), Rest(line, 2));
    }
    if (command == "d" && settings_.fileOpsAllowed && words.size() == 2) {
      return Delete(NumberOf(words[1]));
    }
    return Unknown(line);
  }

  Step Unknown(const std::string& line) {
    Say("Not understood: " + line);
    return Step::kStay;
  }

  Step Help() {
    std::string text =
        "Type the number of a line and Enter. In a folder, u goes to the folder "
        "above and k back to the list of Kovas; q closes the dialog without a "
        "choice.";
    if (settings_.editAllowed) {
      text += " n NAME takes a file by its name" +
              (extension_.empty() ? std::string() : " (" + extension_ + " is added)") +
              ".";
    }
    if (settings_.fileOpsAllowed) text += " r N NAME renames file N; d N deletes it.";
    if (!settings_.userFileDir.empty()) {
      text += "\nUser files: " + ShownFileSystemPath(settings_.userFileDir);
    }
    if (settings_.helpTopic != 0) {
      text += "\nHelp topic " + std::to_string(settings_.helpTopic) + ".";
    }
    text += "\n" + CallShape();
    Say(text);
    return Step::kStay;
  }

  // How the program called this dialog and what it gets back, for a person who
  // writes such a call.
  std::string CallShape() const {
    std::string text = "Called as: SetMode(" + std::to_string(settings_.mode) + ") (" +
                       (saveAs_ ? "save as" : "open") + "), SetFileTypeCode(" +
                       std::to_string(settings_.fileTypeCode) + ")";
    if (!extension_.empty()) text += " (" + extension_ + " files)";
    text += ", SetEditAllowed(" + std::to_string(int(settings_.editAllowed)) +
            "), SetFileOpsAllowed(" + std::to_string(int(settings_.fileOpsAllowed)) +
            "), SetMultipleSelection(" +
            std::to_string(int(settings_.multipleSelection)) + ")";
    if (!settings_.preselected.empty())
      text += ", SetPath(\"" + settings_.preselected + "\")";
    text += ", then Show(). Show returns 1 with ";
    text += several_
                ? "the chosen files' Kova paths (GetPaths; the first also from GetPath)"
                : "the chosen file's Kova path (GetPath)";
    text += ", 0 when the dialog is cancelled.";
    return text;
  }

  Step Up() {
    // Up goes to the Kova list when folder_ is a Kova root (compared ignoring case) or has no
    // inner backslash. Otherwise it goes to the parent, so "<Work>\Sessions\" becomes "<Work>\".
    const std::string inside = StripTrailingBackslash(folder_);
    const bool atRoot = std::any_of(kovas_.begin(), kovas_.end(), [&](const auto& kova) {
      return EqualsIgnoreCase(kova.root, folder_);
    });
    if (atRoot || inside.find('\\') == std::string::npos) {
      Enter(std::string());
    } else {
      Enter(CutAtLastBackslash(inside) + "\\");
    }
    return Step::kStay;
  }

  // The file named by entry `number`, or null for a folder or no entry.
  const std::string* FileAt(int number) const {
    // File numbers follow the folders: with folders {Old, Sessions}, number 3 gives index 0,
    // m.lms, while numbers 1 and 2 give negative indexes and null.
    const int index = number - 1 - int(folders_.size());
    if (AtKovaList() || index < 0 || index >= int(files_.size())) return nullptr;
    return &files_[std::size_t(index)];
  }

  Step Pick(const std::vector<std::string>& words) {
    std::vector<int> numbers;
    // Every word must be a valid line number before anything happens. Repeats are kept once, in
    // the order first seen, so "4 3 4" yields 4 then 3.
    for (const std::string& word : words) {
      const int number = NumberOf(word);
      if (number < 1 || number > EntryCount()) {
        Say("There is no line " + word + ".");
        return Step::kStay;
      }
      if (std::find(numbers.begin(), numbers.end(), number) == numbers.end()) {
        numbers.push_back(number);
      }
    }
    // A Kova line, or a single folder line, is entered rather than chosen, and several numbers
    // there are refused. Because folder lines come first, numbers[0]-1 indexes folders_ directly.
    if (AtKovaList() || (numbers.size() == 1 && FileAt(numbers[0]) == nullptr)) {
      if (numbers.size() != 1) {
        Say("Choose one line.");
        return Step::kStay;
      }
      const std::size_t index = std::size_t(numbers[0] - 1);
      Enter(AtKovaList() ? kovas_[index].root : folder_ + folders_[index] + "\\");
      return Step::kStay;
    }
    // Without multiple selection, which includes every Save-as, more than one distinct number is
    // refused; "4 4" collapses to one number and passes.
    if (!several_ && numbers.size() != 1) {
      Say(saveAs_ ? "Choose one file to save as." : "Choose one file.");
      return Step::kStay;
    }
    std::vector<std::string> chosen;
    // A folder among several numbers rejects the whole answer rather than choosing only the files.
    for (int number : numbers) {
      const std::string* file = FileAt(number);
      if (file == nullptr) {
        Say("Several lines choose files only.");
        return Step::kStay;
      }
      chosen.push_back(folder_ + *file);
    }
    // Save-as over a listed file always asks first; declining leaves chosen_ unchanged and keeps
    // the screen open.
    if (saveAs_ && !Confirm("Replace " + FileNameOf(chosen[0]) + "?")) return Step::kStay;
    chosen_ = chosen;
    return Step::kDone;
  }

  // `name` with the type's extension when it carries another one or none.
  std::string WithExtension(const std::string& name) const {
    // With an extension of ".lms", "new" becomes "new.lms" while "m.LMS" stays, since extensions
    // are compared ignoring case; with no type extension, names pass unchanged.
    if (extension_.empty() || EqualsIgnoreCase(ExtensionOf(name), extension_))
      return name;
    return name + extension_;
  }

  [[nodiscard]] bool IsPlainName(const std::string& name) {
    // Rejects an empty name, "." and "..", and any name holding a backslash, slash, angle bracket
    // or colon, telling the user why; callers stay on the screen when it returns false.
    if (name.empty() || name == "." || name == ".." ||
        name.find_first_of("\\/<>:") != std::string::npos) {
      Say("A name without a folder, please.");
      return false;
    }
    return true;
  }

  // Returns the listed spelling, so a typed "Z.lms" finds "z.lms" and the chosen path keeps the
  // catalog's case.
  const std::string* ListedFile(const std::string& name) const {
    for (const std::string& file : files_) {
      if (EqualsIgnoreCase(file, name)) return &file;
    }
    return nullptr;
  }

  Step ChooseName(const std::string& typed) {
    if (!IsPlainName(typed)) return Step::kStay;
    const std::string name = WithExtension(typed);
    // The name with the extension is looked up first, then the typed form, so "n Z" matches z.lms.
    // An open dialog needs a listed file. Save-as takes an unlisted name with the extension added,
    // or asks before replacing a listed one.
    const std::string* listed = ListedFile(name);
    if (listed == nullptr) listed = ListedFile(typed);
    if (!saveAs_) {
      if (listed == nullptr) {
        Say("There is no file " + name + " here.");
        return Step::kStay;
      }
      chosen_ = {folder_ + *listed};
      return Step::kDone;
    }
    if (listed != nullptr && !Confirm("Replace " + *listed + "?")) return Step::kStay;
    chosen_ = {folder_ + (listed != nullptr ? *listed : name)};
    return Step::kDone;
  }

  Step Rename(int number, const std::string& typed) {
    const std::string* file = FileAt(number);
    if (file == nullptr) {
      Say("Rename a file by its number.");
      return Step::kStay;
    }
    if (!IsPlainName(typed)) return Step::kStay;
    const std::string name = WithExtension(typed);
    // Renaming onto a name that is already listed is refused before the catalog is asked.
    if (ListedFile(name) != nullptr) {
      Say("There is a file " + name + " already.");
      return Step::kStay;
    }
    // The message reads *file before Load, because Load clears files_ and would leave file
    // dangling. Load runs after a failure too, so the numbers keep following the catalog.
    if (!catalog_->RenameFile(folder_ + *file, folder_ + name)) {
      Say(*file + " could not be renamed.");
    }
    Load();
    return Step::kStay;
  }

  Step Delete(int number) {
    const std::string* file = FileAt(number);
    if (file == nullptr) {
      Say("Delete a file by its number.");
      return Step::kStay;
    }
    // Declining leaves the catalog untouched; after an attempt, the listing is reread whatever
    // DeleteFile returned.
    if (!Confirm("Delete " + *file + "?")) return Step::kStay;
    if (!catalog_->DeleteFile(folder_ + *file)) Say(*file + " could not be deleted.");
    Load();
    return Step::kStay;
  }

  // Held by reference, so the settings must outlive the Screen, as they do inside RunBrowseScreen.
  const BrowseSettings& settings_;
  BrowseCatalog* catalog_;
  LineTerminal* terminal_;
  const bool saveAs_;
  const bool several_;
  const std::string extension_;
  std::string folder_;  // empty: the list of Kovas
  // The Save-as name taken from the preselection; when empty, Enter only redraws the screen.
  std::string offered_;
  std::vector<BrowseCatalog::Kova> kovas_;
  std::vector<std::string> folders_;
  std::vector<std::string> files_;
  // Set only just before kDone is returned, and returned by Run.
  std::vector<std::string> chosen_;
};

}  // namespace

// Only these two modes are Save-as; every other mode opens.
bool IsSaveAsMode(LONG mode) {
  return mode == kKovaBrowseModeLumasetSaveAs || mode == kKovaBrowseModePendrelSaveAs;
}

std::vector<std::string> RunBrowseScreen(const BrowseSettings& settings,
                                         BrowseCatalog* catalog, LineTerminal* terminal) {
  Screen screen(settings, catalog, terminal);
  return screen.Run();
}

}  // namespace kova::browse
