// The browse screen over a listed catalog and typed lines: what each answer
// chooses, what the settings forbid, and which file operations reach the
// catalog.
#include "browse_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using kova::browse::BrowseCatalog;
using kova::browse::BrowseSettings;
using kova::browse::LineTerminal;
using kova::browse::RunBrowseScreen;
using Paths = std::vector<std::string>;

// Feeds the given lines to ReadLine in order and collects every Write into shown(). ReadLine
// returns false once the lines run out, which is how rows test cancelling at end of input. left()
// lets a test check that every typed line was consumed.
class TypedLines final : public LineTerminal {
 public:
  explicit TypedLines(const std::vector<std::string>& lines)
      : lines_(lines.begin(), lines.end()) {}
  void Write(const std::string& text) override { shown_ += text; }
  bool ReadLine(std::string* line) override {
    if (lines_.empty()) return false;
    *line = lines_.front();
    lines_.pop_front();
    return true;
  }
  const std::string& shown() const { return shown_; }
  std::size_t left() const { return lines_.size(); }
  int Columns() override { return columns; }
  // Public so a test can set a width; 0 leaves the text unbroken.
  int columns = 0;

 private:
  std::deque<std::string> lines_;
  std::string shown_;
};

// Two Kovas; Work holds the folders Sessions and Old and two files, listed out of
// order as a storage may deliver them.
class ListedCatalog final : public BrowseCatalog {
 public:
  std::vector<Kova> ListKovas() override {
    // The first Kova is the default, so its line shows "(default)"; Archive Store lists nothing
    // and therefore shows "(empty)".
    return {{"Work Files", "<Work>\\", true}, {"Archive Store", "<Arch>\\", false}};
  }
  std::vector<std::string> ListFolders(const std::string& folder) override {
    if (folder == "<Work>\\") return {"Sessions", "Old"};
    return {};
  }
  std::vector<std::string> ListFiles(const std::string& folder, LONG typeCode) override {
    // Records each requested type code for the check that every listing asked for the settings'
    // code.
    typeCodes.push_back(typeCode);
    // Returned out of order so the tests can see the screen sorting them.
    if (folder == "<Work>\\") return {"z.lms", "m.lms"};
    if (folder == "<Work>\\Sessions\\") return {"b.lms", "a.lms"};
    return {};
  }
  std::string DisplayPath(const std::string& folder) override {
    return "<shown " + folder + ">";
  }
  bool RenameFile(const std::string& from, const std::string& to) override {
    renamed.emplace_back(from, to);
    // In this catalog, renames always succeed and deletions always fail, so Delete's failure
    // message is exercised.
    return true;
  }
  bool DeleteFile(const std::string& path) override {
    deleted.push_back(path);
    return false;
  }

  std::vector<LONG> typeCodes;
  std::vector<std::pair<std::string, std::string>> renamed;
  Paths deleted;
};

// Only the mode, editAllowed and the preselection vary; file operations stay allowed and the type
// code keeps its default.
BrowseSettings Settings(LONG mode, bool edit = true,
                        const std::string& preselected = "") {
  BrowseSettings settings;
  settings.mode = mode;
  settings.editAllowed = edit;
  settings.preselected = preselected;
  return settings;
}

BrowseSettings Several(LONG mode) {
  BrowseSettings settings = Settings(mode);
  settings.multipleSelection = true;
  return settings;
}

TEST(BrowseScreenTest, AnswersChooseWhatTheyName) {
  const BrowseSettings open = Settings(26);
  const BrowseSettings saveAs = Settings(27);
  const BrowseSettings several = Several(26);
  struct Row {
    const char* name;
    BrowseSettings settings;
    std::vector<std::string> lines;
    Paths chosen;
  } rows[] = {
      {"a file in a sub-folder", open, {"1", "2", "2"}, {"<Work>\\Sessions\\b.lms"}},
      {"entries are sorted, folders first", open, {"1", "3"}, {"<Work>\\m.lms"}},
      {"several files, a repeat counted once",
       several,
       {"1", "4 3 4"},
       {"<Work>\\z.lms", "<Work>\\m.lms"}},
      {"a folder among several is refused",
       several,
       {"1", "2 3", "3"},
       {"<Work>\\m.lms"}},
      {"one file only without multiple selection",
       open,
       {"1", "4 3", "4 4"},
       {"<Work>\\z.lms"}},
      {"a number past the list is refused",
       open,
       {"1", "9", "0", "4"},
       {"<Work>\\z.lms"}},
      {"up from a folder and from a root",
       open,
       {"1", "2", "u", "u", "1", "4"},
       {"<Work>\\z.lms"}},
      {"k lists the Kovas again", open, {"1", "2", "k", "1", "3"}, {"<Work>\\m.lms"}},
      {"q cancels", open, {"1", "q"}, {}},
      {"the end of input cancels", open, {"1", "2"}, {}},
      {"an empty Kova offers nothing", open, {"2", "1", "q"}, {}},
      {"a name takes the listed file", open, {"1", "n Z"}, {"<Work>\\z.lms"}},
      {"a name that is not listed is refused",
       open,
       {"1", "n nothere", "n m.LMS"},
       {"<Work>\\m.lms"}},
      {"no names without editing", Settings(26, false), {"1", "n z", "q"}, {}},
      {"Save-as takes a new name with the extension",
       saveAs,
       {"1", "2", "n new"},
       {"<Work>\\Sessions\\new.lms"}},
      {"Save-as over a file asks first",
       saveAs,
       {"1", "2", "1", "n", "2", "y"},
       {"<Work>\\Sessions\\b.lms"}},
      {"Save-as over a typed name asks first",
       saveAs,
       {"1", "2", "n A", "no", "n b.lms", "Y"},
       {"<Work>\\Sessions\\b.lms"}},
      {"Save-as takes one file only", Several(27), {"1", "2", "1 2", "q"}, {}},
      {"names with a folder part are refused",
       saveAs,
       {"1", "n x\\y", "n ..", "n <Work>", "n a/b", "q"},
       {}},
      {"Save-as starts at the preselection and Enter takes it",
       Settings(27, true, "<Work>\\Sessions\\c.lms"),
       {""},
       {"<Work>\\Sessions\\c.lms"}},
      {"the preselected name is offered without editing too",
       Settings(27, false, "<Work>\\Sessions\\a.lms"),
       {"", "y"},
       {"<Work>\\Sessions\\a.lms"}},
      {"an open dialog starts at the preselection",
       Settings(26, true, "<Work>\\Sessions\\a.lms"),
       {"", "2"},
       {"<Work>\\Sessions\\b.lms"}},
      {"Pendrel names get their extension", Settings(23), {"1", "n p"}, {"<Work>\\p.pn"}},
  };
  // For example, in "Save-as over a file asks first": "1" enters Work, "2" enters Sessions, "1"
  // asks to replace a.lms and "n" declines, then "2" asks about b.lms and "y" chooses it.
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    // Rows using mode 23 also get type code 62, which the Pendrel row's expected ".pn" name relies
    // on.
    if (row.settings.mode == 23) row.settings.fileTypeCode = 62;
    ListedCatalog catalog;
    TypedLines terminal(row.lines);
    EXPECT_EQ(RunBrowseScreen(row.settings, &catalog, &terminal), row.chosen)
        << terminal.shown();
    // Every typed line must be consumed, so a row that finished early, or kept waiting for input,
    // fails here.
    EXPECT_EQ(terminal.left(), 0u);
    // Several numbers are offered only where they are taken.
    const bool offered = row.settings.multipleSelection && row.settings.mode == 26;
    EXPECT_EQ(terminal.shown().find("several numbers") != std::string::npos, offered);
    for (LONG code : catalog.typeCodes) EXPECT_EQ(code, row.settings.fileTypeCode);
  }
}

TEST(BrowseScreenTest, FileOperationsReachTheCatalogOnlyWhenAllowed) {
  // With operations allowed: "1" enters Work and "r 3 renamed" renames m.lms; "r 3 z" is refused
  // because z.lms is listed; "r 1 x" names the folder Old and is refused. "d 4" asks about z.lms
  // and "n" declines; the second "d 4" with "y" reaches DeleteFile, which fails; "q" cancels. When
  // forbidden, the r and d lines are not understood, the lone "n" fails as an empty name, and "y"
  // is not understood.
  const std::vector<std::string> lines = {"1", "r 3 renamed", "r 3 z", "r 1 x", "d 4",
                                          "n", "d 4",         "y",     "q"};
  for (bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    BrowseSettings settings = Settings(26);
    settings.fileOpsAllowed = allowed;
    ListedCatalog catalog;
    TypedLines terminal(lines);
    EXPECT_TRUE(RunBrowseScreen(settings, &catalog, &terminal).empty());
    if (!allowed) {
      EXPECT_TRUE(catalog.renamed.empty());
      EXPECT_TRUE(catalog.deleted.empty());
      EXPECT_EQ(terminal.shown().find("renames"), std::string::npos);
      continue;
    }
    // Renaming onto a listed file or renaming a folder never reaches the
    // catalog; a declined deletion neither.
    using Rename = std::pair<std::string, std::string>;
    EXPECT_EQ(catalog.renamed,
              (std::vector<Rename>{{"<Work>\\m.lms", "<Work>\\renamed.lms"}}));
    EXPECT_EQ(catalog.deleted, Paths{"<Work>\\z.lms"});
    EXPECT_NE(terminal.shown().find("z.lms could not be deleted."), std::string::npos);
  }
}

TEST(BrowseScreenTest, ShowsDisplayNamesPathsAndTheHelpTopic) {
  // Save-as without a preselection starts at the Kova list. "?" shows help there, with the user
  // file directory in slashes as on non-Windows builds, and "1" shows Work's sorted listing before
  // "q".
  BrowseSettings settings = Settings(27);
  settings.helpTopic = 4711;
  settings.userFileDir = "\\srv\\userfiles\\";
  ListedCatalog catalog;
  TypedLines terminal({"?", "1", "q"});
  EXPECT_TRUE(RunBrowseScreen(settings, &catalog, &terminal).empty());
  const std::string& shown = terminal.shown();
  for (const char* text : {"== Save a Lumaset file as ==", "   1  Work Files (default)\n",
                           "   2  Archive Store\n", "Help topic 4711.",
                           "User files: /srv/userfiles/", "Folder <shown <Work>\\>\n",
                           "   1  Old\\\n", "   2  Sessions\\\n", "   3  m.lms\n"}) {
    EXPECT_NE(shown.find(text), std::string::npos) << text << "\n" << shown;
  }
}

// The help says how the program called the dialog and what it gets back.
TEST(BrowseScreenTest, HelpGivesTheCallShape) {
  for (const bool several : {false, true}) {
    // The Save-as case has a preselection so the help shows a SetPath part; the open case with
    // multiple selection names GetPaths.
    BrowseSettings settings = several ? Several(26) : Settings(27, true, "<Work>\\a.lms");
    ListedCatalog catalog;
    TypedLines terminal({"?", "q"});
    EXPECT_TRUE(RunBrowseScreen(settings, &catalog, &terminal).empty());
    const std::string& shown = terminal.shown();
    const char* expected =
        several
            ? "Called as: SetMode(26) (open), SetFileTypeCode(64) (.lms files), "
              "SetEditAllowed(1), SetFileOpsAllowed(1), SetMultipleSelection(1), then "
              "Show(). Show returns 1 with the chosen files' Kova paths (GetPaths; the "
              "first also from GetPath), 0 when the dialog is cancelled."
            : "Called as: SetMode(27) (save as), SetFileTypeCode(64) (.lms files), "
              "SetEditAllowed(1), SetFileOpsAllowed(1), SetMultipleSelection(0), "
              "SetPath(\"<Work>\\a.lms\"), then Show(). Show returns 1 with the chosen "
              "file's Kova path (GetPath), 0 when the dialog is cancelled.";
    EXPECT_NE(shown.find(expected), std::string::npos) << shown;
  }
}

// Splits only on blanks and newlines, the only characters that wrapping changes.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(" \n", at)) != std::string::npos) {
    const std::size_t end = text.find_first_of(" \n", at);
    words.push_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

// On a narrow terminal the sentences break at blanks: no line is wider than the
// terminal unless it is one word, and the words are those of the unbroken text.
TEST(BrowseScreenTest, BreaksSentencesAtBlanksToTheTerminalWidth) {
  // Starts in Sessions through the preselection. There "5" is not a line, "n x/y" is refused and
  // "u" moves to Work, so help, messages and two listings all get wrapped.
  BrowseSettings settings = Settings(27, true, "<Work>\\Sessions\\a.lms");
  settings.userFileDir = "\\srv\\a-folder-name-wider-than-the-terminal\\";
  const std::vector<std::string> typed = {"?", "5", "n x/y", "u", "q"};
  ListedCatalog catalog;
  TypedLines wide(typed);
  EXPECT_TRUE(RunBrowseScreen(settings, &catalog, &wide).empty());
  TypedLines narrow(typed);
  narrow.columns = 30;
  EXPECT_TRUE(RunBrowseScreen(settings, &catalog, &narrow).empty());

  // The same words in the same order mean wrapping only added or removed blanks and newlines.
  EXPECT_EQ(SplitWords(narrow.shown()), SplitWords(wide.shown()));
  // The narrow run must have more than ten extra newlines, so wrapping really took place.
  EXPECT_GT(std::count(narrow.shown().begin(), narrow.shown().end(), '\n'),
            std::count(wide.shown().begin(), wide.shown().end(), '\n') + 10);
  std::size_t start = 0;
  for (std::size_t end; (end = narrow.shown().find('\n', start)) != std::string::npos;
       start = end + 1) {
    std::string line = narrow.shown().substr(start, end - start);
    // On a terminal the echo of the typed line and its Enter end the prompt's line.
    if (line.starts_with("> ")) line.erase(0, 2);
    const bool one_word =
        line.find(' ', line.find_first_not_of(' ')) == std::string::npos;
    // A line wider than 30 columns passes only when it holds one word, such as the long user file
    // directory.
    EXPECT_TRUE(line.size() <= 30 || one_word) << "[" << line << "]";
  }
}

}  // namespace
