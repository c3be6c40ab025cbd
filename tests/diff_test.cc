// The diff command: its hunks against GNU diff's, its lines as the console
// shows them, its exit status as diff(1) gives it, its colours as git gives
// them, and the build's warnings on standard error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "platform/testing.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;

// Army 1 as the game writes one: CR LF, tabs and a code page 437 letter
// (84, ä); army 2 of LF line ends and lines enough for hunks apart.
const std::string kDosArmy =
    ArmyData("NARIES]\r\nName=J\x84ger\r\nUnit=Pikemen\t12\t80\r\n");
const std::string kLfArmy = ArmyData("\nA\nB\nC\nD\nE\nF\nG\nH\nI\n");

std::vector<std::string> FiveArmies() {
  return {kDosArmy, kLfArmy, ArmyData("3"), ArmyData("4"), ArmyData("5")};
}

// The savefile and each army file as extracted.
void WriteScene() {
  const std::vector<std::string> armies = FiveArmies();
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army3-" + std::to_string(i + 1) + ".txt", armies[i]);
  }
}

// An army file as the case leaves it: new bytes, or removed; the bytes
// under a name in other letter case instead where one is given, as a copy
// from a DOS disk has it.
struct Edit {
  int army;
  std::optional<std::string> text;
  std::string other_case = "";
};

struct DiffCase {
  const char* name;
  std::vector<Edit> edits;
  Words words;
  int exit_code;
  std::string output;
  std::string errors;
};
void PrintTo(const DiffCase& c, std::ostream* out) { *out << c.name; }

class DiffCommand : public ScratchDirTest,
                    public ::testing::WithParamInterface<DiffCase> {};

TEST_P(DiffCommand, ShowsTheChangesAndWritesNothing) {
  const DiffCase& c = GetParam();
  WriteScene();
  for (const Edit& edit : c.edits) {
    std::string name = "army3-" + std::to_string(edit.army) + ".txt";
    if (!edit.other_case.empty()) {
      std::filesystem::remove(name);
      name = edit.other_case;
    }
    if (edit.text) {
      WriteFile(name, *edit.text);
    } else {
      std::filesystem::remove(name);
    }
  }
  const Files before = DirectoryContents();
  RunResult run = RunToolWith(c.words);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(run.errors, c.errors);
  EXPECT_EQ(DirectoryContents(), before);
}

// A savefile from a DOS disk, in upper case, is named so in the headers.
TEST_F(ScratchDirTest, DiffNamesTheSavefileAsOnDisk) {
  WriteScene();
  // Written anew, as a rename in letter case alone does nothing on Windows.
  const std::string save = ReadFile("savegame.3");
  std::filesystem::remove("savegame.3");
  WriteFile("SAVEGAME.3", save);
  WriteFile("army3-2.txt", ArmyData("\nA\n"));
  RunResult run = RunToolWith({"diff", "3"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output.substr(0, run.output.find('\n')),
            "--- SAVEGAME.3 army 2");
}

const Words kDiff = {"diff", "3"};
const std::string kLfArmyWithE = ArmyData("\nA\nB\nC\nD\nX\nF\nG\nH\nI\n");
const std::string kChangedE =
    "--- savegame.3 army 2\n"
    "+++ army3-2.txt\n"
    "@@ -3,7 +3,7 @@\n"
    " B\n C\n D\n-E\n+X\n F\n G\n H\n";
// As git colours it: headers bold, the hunk's header cyan, removed lines
// red, added ones green.
const std::string kColouredE =
    "\x1b[1m--- savegame.3 army 2\x1b[m\n"
    "\x1b[1m+++ army3-2.txt\x1b[m\n"
    "\x1b[36m@@ -3,7 +3,7 @@\x1b[m\n"
    " B\n C\n D\n\x1b[31m-E\x1b[m\n\x1b[32m+X\x1b[m\n F\n G\n H\n";
const std::string kToLf =
    "Warning: army3-1.txt ends lines with LF alone where its army ended them "
    "with CR LF: the game may not read its lines.\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, DiffCommand,
    ::testing::Values(
        DiffCase{"NoDifference", {}, kDiff, 0, "", ""},
        DiffCase{"ChangedLine", {{2, kLfArmyWithE}}, kDiff, 1, kChangedE, ""},
        // Every line that names a file read in other case names it so.
        DiffCase{"ChangedLineInOtherCase",
                 {{2, kLfArmyWithE, "ARMY3-2.TXT"}},
                 kDiff,
                 1,
                 "--- savegame.3 army 2\n+++ ARMY3-2.TXT\n@@ -3,7 +3,7 @@\n"
                 " B\n C\n D\n-E\n+X\n F\n G\n H\n",
                 ""},
        DiffCase{
            "LineEndsAloneInOtherCase",
            {{1, ArmyData("NARIES]\nName=J\x84ger\nUnit=Pikemen\t12\t80\n"),
              "ARMY3-1.TXT"}},
            kDiff,
            1,
            "--- savegame.3 army 1\n+++ ARMY3-1.TXT\n"
            "@@ -1,3 +1,3 @@\n"
            "-[MERCANARIES]\n-Name=J\u00e4ger\n-Unit=Pikemen\t12\t80\n"
            "+[MERCANARIES]\n+Name=J\u00e4ger\n+Unit=Pikemen\t12\t80\n"
            "(lines 1 to 3 of savegame.3 army 1 end with CR LF, of "
            "ARMY3-1.TXT with LF)\n",
            "Warning: ARMY3-1.TXT ends lines with LF alone where its army "
            "ended them with CR LF: the game may not read its lines.\n"},
        DiffCase{"FifthArmyFileInOtherCase",
                 {{5, "", "ARMY3-5.TXT"}},
                 kDiff,
                 1,
                 "--- savegame.3 army 5\n+++ ARMY3-5.TXT\n"
                 "@@ -1 +0,0 @@\n-[MERCA5\n\\ No newline at end of file\n",
                 ""},
        DiffCase{"AddedLineWithoutLineEnd",
                 {{2, kLfArmy + "J"}},
                 kDiff,
                 1,
                 "--- savegame.3 army 2\n+++ army3-2.txt\n"
                 "@@ -8,3 +8,4 @@\n G\n H\n I\n+J\n"
                 "\\ No newline at end of file\n",
                 ""},
        DiffCase{"FileEmptied",
                 {{2, ""}},
                 kDiff,
                 1,
                 "--- savegame.3 army 2\n+++ army3-2.txt\n"
                 "@@ -1,10 +0,0 @@\n"
                 "-[MERCA\n-A\n-B\n-C\n-D\n-E\n-F\n-G\n-H\n-I\n",
                 ""},
        DiffCase{
            "LineEndsAlone",
            {{1, ArmyData("NARIES]\nName=J\x84ger\nUnit=Pikemen\t12\t80\n")}},
            kDiff,
            1,
            "--- savegame.3 army 1\n+++ army3-1.txt\n"
            "@@ -1,3 +1,3 @@\n"
            "-[MERCANARIES]\n-Name=J\u00e4ger\n-Unit=Pikemen\t12\t80\n"
            "+[MERCANARIES]\n+Name=J\u00e4ger\n+Unit=Pikemen\t12\t80\n"
            "(lines 1 to 3 of savegame.3 army 1 end with CR LF, of "
            "army3-1.txt with LF)\n",
            kToLf},
        // A line added among them does not part the lines whose ends alone
        // changed; nor does a line end without its CR.
        DiffCase{"LineEndsAloneBesideAnAddedLine",
                 {{1, ArmyData("NARIES]\nName=J\x84ger\r\nNew\n"
                               "Unit=Pikemen\t12\t80\n")}},
                 kDiff,
                 1,
                 "--- savegame.3 army 1\n+++ army3-1.txt\n"
                 "@@ -1,3 +1,4 @@\n"
                 "-[MERCANARIES]\n+[MERCANARIES]\n Name=J\u00e4ger\n"
                 "-Unit=Pikemen\t12\t80\n+New\n+Unit=Pikemen\t12\t80\n"
                 "(line 1 of savegame.3 army 1 ends with CR LF, of "
                 "army3-1.txt with LF; line 3 of savegame.3 army 1 ends with "
                 "CR LF, line 4 of army3-1.txt with LF)\n",
                 kToLf},
        DiffCase{
            "Cp437LettersTabsAndACarriageReturnInALine",
            {{1, ArmyData("NARIES]\r\nName=J\x84ger\x94\r\n"
                          "Unit=Pikemen\t12\t90\r\nNote=a\rb\x1b[31m\r\n")}},
            kDiff,
            1,
            "--- savegame.3 army 1\n+++ army3-1.txt\n"
            "@@ -1,3 +1,4 @@\n"
            " [MERCANARIES]\n-Name=J\u00e4ger\n-Unit=Pikemen\t12\t80\n"
            "+Name=J\u00e4ger\u00f6\n+Unit=Pikemen\t12\t90\n"
            "+Note=a\u266ab\u2190[31m\n",
            "Warning: army3-1.txt ends lines with a CR that no LF follows, "
            "which its army did not: the game may not read its lines.\n"},
        DiffCase{"TwoHunks",
                 {{1, ArmyData("NARIES]\r\nName=Other\r\nUnit=Pikemen\t12\t80"
                               "\r\n")},
                  {2, kLfArmyWithE}},
                 kDiff,
                 1,
                 "--- savegame.3 army 1\n+++ army3-1.txt\n"
                 "@@ -1,3 +1,3 @@\n"
                 " [MERCANARIES]\n-Name=J\u00e4ger\n+Name=Other\n"
                 " Unit=Pikemen\t12\t80\n" +
                     kChangedE,
                 ""},
        DiffCase{"FifthArmyFileEdited",
                 {{5, ArmyData("5 edited")}},
                 kDiff,
                 1,
                 "--- savegame.3 army 5\n+++ army3-5.txt\n"
                 "@@ -1 +1 @@\n-[MERCA5\n\\ No newline at end of file\n"
                 "+[MERCA5 edited\n\\ No newline at end of file\n",
                 ""},
        // A build copies its army as it stands: nothing differs.
        DiffCase{"FifthArmyFileMissing", {{5, std::nullopt}}, kDiff, 0, "", ""},
        DiffCase{"FifthArmyFileTooLongForAnArmy",
                 {{2, kLfArmyWithE}, {5, ArmyData(std::string(65530, 'x'))}},
                 kDiff,
                 2,
                 "",
                 "army3-5.txt: is 65536 bytes long; an army holds at most "
                 "65535.\n"},
        DiffCase{"FifthArmyFileInTheArmiesOrder",
                 {{5, ""}, {2, kLfArmyWithE}},
                 kDiff,
                 1,
                 kChangedE + "--- savegame.3 army 5\n+++ army3-5.txt\n"
                             "@@ -1 +0,0 @@\n-[MERCA5\n"
                             "\\ No newline at end of file\n",
                 ""},
        DiffCase{"FifthArmyFileWarnedOfAsTheFirstFour",
                 {{5, ArmyData("5 J\xC3\xA4ger")}},
                 kDiff,
                 1,
                 "--- savegame.3 army 5\n+++ army3-5.txt\n"
                 "@@ -1 +1 @@\n-[MERCA5\n\\ No newline at end of file\n"
                 "+[MERCA5 J\u251c\u00f1ger\n\\ No newline at end of file\n",
                 "Warning: army3-5.txt holds letters saved as UTF-8, which "
                 "its army did not: the game reads each as two to four other "
                 "letters of its DOS code page.\n"},
        // A build would refuse the file; the diff shows it, and no refusal.
        DiffCase{"ArmyFileWithoutItsMark",
                 {{4, "4"}},
                 kDiff,
                 1,
                 "--- savegame.3 army 4\n+++ army3-4.txt\n"
                 "@@ -1 +1 @@\n-[MERCA4\n\\ No newline at end of file\n"
                 "+4\n\\ No newline at end of file\n",
                 ""},
        DiffCase{"ArmyFileMissing",
                 {{2, kLfArmyWithE}, {3, std::nullopt}},
                 kDiff,
                 2,
                 "",
                 "army3-3.txt: cannot open: No such file or directory\n"},
        DiffCase{"ArmyFileTooLong",
                 {{2, ArmyData(std::string(65530, 'x'))}},
                 kDiff,
                 2,
                 "",
                 "army3-2.txt: is 65536 bytes long; an army holds at most "
                 "65535.\n"},
        DiffCase{"SavefileMissing",
                 {},
                 {"diff", "4"},
                 2,
                 "",
                 "savegame.4: cannot open: No such file or directory\n"},
        DiffCase{"DirectoryMissing",
                 {},
                 {"-C", "nowhere", "diff", "3"},
                 2,
                 "",
                 "nowhere: cannot change into: No such file or directory\n"},
        DiffCase{"NumberTooLongForAName",
                 {},
                 {"diff", std::string(246, '0') + "3"},
                 2,
                 "",
                 "vortrane: the save number is too long: a savefile's name "
                 "holds at most 255 characters\nTry 'vortrane --help'.\n"},
        DiffCase{"ColourAlways",
                 {{2, kLfArmyWithE}},
                 {"diff", "--color=always", "3"},
                 1,
                 kColouredE,
                 ""},
        DiffCase{"ColourFlagAloneIsAlways",
                 {{2, ArmyData("\nA\nB\nC\nD\nE\nF\nG\nH\n")}},
                 {"diff", "3", "--color"},
                 1,
                 "\x1b[1m--- savegame.3 army 2\x1b[m\n"
                 "\x1b[1m+++ army3-2.txt\x1b[m\n"
                 "\x1b[36m@@ -7,4 +7,3 @@\x1b[m\n"
                 " F\n G\n H\n\x1b[31m-I\x1b[m\n",
                 ""},
        DiffCase{"ColourNever",
                 {{2, kLfArmyWithE}},
                 {"diff", "--color=never", "--", "3"},
                 1,
                 kChangedE,
                 ""},
        DiffCase{"ColourAutoOnAPipe",
                 {{2, kLfArmyWithE}},
                 {"-C", ".", "diff", "--color=auto", "3"},
                 1,
                 kChangedE,
                 ""},
        DiffCase{"ColourGivenTwiceTakesTheLast",
                 {{2, kLfArmyWithE}},
                 {"diff", "--color=always", "--color=never", "3"},
                 1,
                 kChangedE,
                 ""},
        DiffCase{"WarningsOnStandardError",
                 {{1, ArmyData("NARIES]\r\nName=J\xC3\xA4ger\r\n"
                               "Unit=Pikemen  12  80\r\n")}},
                 kDiff,
                 1,
                 "--- savegame.3 army 1\n+++ army3-1.txt\n"
                 "@@ -1,3 +1,3 @@\n"
                 " [MERCANARIES]\n-Name=J\u00e4ger\n-Unit=Pikemen\t12\t80\n"
                 "+Name=J\u251c\u00f1ger\n+Unit=Pikemen  12  80\n",
                 "Warning: army3-1.txt has blanks where its army had tabs: an "
                 "editor expanded them, and the game finds an army's fields "
                 "by its tabs.\n"
                 "Warning: army3-1.txt holds letters saved as UTF-8, which its "
                 "army did not: the game reads each as two to four other "
                 "letters of its DOS code page.\n"}),
    [](const auto& test) { return std::string(test.param.name); });

// Sets an environment variable for the test's runs of the tool.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
  }
  ~ScopedVariable() {
#ifdef _WIN32
    _putenv_s(name_, "");
#else
    unsetenv(name_);
#endif
  }

 private:
  const char* name_;
};

class DiffTest : public ScratchDirTest {};

// NO_COLOR turns off the colours of a terminal, never those asked for.
TEST_F(DiffTest, NoColourLeavesAlwaysAsItIs) {
  WriteScene();
  WriteFile("army3-2.txt", kLfArmyWithE);
  const ScopedVariable no_colour("NO_COLOR", "1");
  EXPECT_EQ(RunToolWith({"diff", "--color=always", "3"}).output, kColouredE);
  EXPECT_EQ(RunToolWith(kDiff).output, kChangedE);
}

// Without its work memory a run ends with its line; a diff's exit code
// then says that it did not compare, not that nothing differs.
TEST_F(DiffTest, TooLittleMemoryIsTrouble) {
  WriteScene();
  const Files before = DirectoryContents();
  RunResult run = RunInChildWithErrors(
      [] {
        SetLargestFreeBlockForTesting(64527);
        RunCommandLine({"diff", "3"});
      },
      "");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "vortrane: not enough memory for the work buffer; nothing was "
            "written.\n");
  EXPECT_EQ(DirectoryContents(), before);
}

// The warnings a diff gives are the build's: the same lines in the same
// order, for each kind and for the origin of an army file, naming a file
// read in other letter case as it is named, and not one more.
TEST_F(DiffTest, WarnsAsABuildWarns) {
  std::vector<std::string> armies = FiveArmies();
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  // The game saves again with army 2 changed; the player edits its file.
  armies[1] = ArmyData("\nA\nB\nsaved again\n");
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  WriteFile("army3-1.txt", ArmyData("NARIES]\nName=J\x84ger\nUnit=Pikemen  "
                                    "12\t80\n"));
  std::filesystem::remove("army3-2.txt");
  WriteFile("ARMY3-2.TXT", ArmyData("\nA\nB\nedited\n"));
  WriteFile("army3-3.txt", ArmyData("3 J\xC3\xA4ger"));
  WriteFile("army3-4.txt", ArmyData("4 M\xE4nner"));
  WriteFile("army3-5.txt", ArmyData("5  \tJ\xC3\xA4ger"));
  const Files before = DirectoryContents();
  RunResult check = RunToolWith({"check", "3"});
  RunResult diff = RunToolWith(kDiff);
  EXPECT_EQ(check.exit_code, 0);
  EXPECT_EQ(diff.exit_code, 1);
  for (const char* warning :
       {"army3-1.txt has blanks", "army3-1.txt ends lines with LF alone",
        "savegame.3 has changed since ARMY3-2.TXT",
        "army3-3.txt holds letters "
        "saved as UTF-8",
        "army3-4.txt holds letters saved in Windows' ANSI",
        "army3-5.txt holds letters saved as UTF-8"}) {
    EXPECT_NE(diff.errors.find(warning), std::string::npos) << warning;
  }
  EXPECT_EQ(diff.errors, check.errors);
  EXPECT_EQ(DirectoryContents(), before);
}

// A file saved with a byte order mark or as UTF-16 is warned of as a build
// refuses it, and not of the tabs, line ends and letters its encoding seems
// to hold.
TEST_F(DiffTest, AFileSavedInAnotherEncodingIsWarnedOfAsABuildRefusesIt) {
  const std::string army = kDosArmy;
  std::string utf16 = "\xFF\xFE";
  for (const char c : army) utf16 += std::string{c, '\0'};
  const struct {
    const char* name;
    std::string bytes;
    const char* warning;
  } cases[] = {
      {"byte order mark", "\xEF\xBB\xBF" + army,
       "Warning: army3-1.txt: an editor put a byte order mark in front of "
       "the text; save it again without one.\n"},
      {"UTF-16", utf16,
       "Warning: army3-1.txt: an editor saved the text as UTF-16; save it "
       "again as plain text.\n"},
  };
  for (const auto& c : cases) {
    WriteScene();
    ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
    WriteFile("army3-1.txt", c.bytes);
    const RunResult diff = RunToolWith(kDiff);
    EXPECT_EQ(diff.exit_code, 1) << c.name;
    EXPECT_EQ(diff.errors, c.warning) << c.name;
  }
}

#ifndef _WIN32
// As a build reads it, the file of the exact name is diffed, not the other.
TEST_F(DiffTest, BesideTheExactNameAFileInOtherCaseIsNotRead) {
  WriteScene();
  WriteFile("army3-2.txt", kLfArmyWithE);
  WriteFile("ARMY3-2.TXT", "other");
  RunResult run = RunToolWith(kDiff);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, kChangedE);
}
#endif

// So many changed lines that the search for the changes takes them in
// more than one pass still give one hunk of them all, in order.
TEST_F(DiffTest, ThousandsOfChangedLinesMakeOneHunk) {
  std::string from;
  std::string to;
  for (int i = 0; i < 3000; ++i) {
    from += "a" + std::to_string(i) + "\n";
    to += "b" + std::to_string(i) + "\n";
  }
  WriteScene();
  std::vector<std::string> armies = FiveArmies();
  armies[1] = ArmyData("\n" + from);
  WriteFile("savegame.3", ArrangedSave("head", armies, "tail"));
  WriteFile("army3-2.txt", ArmyData("\n" + to));
  std::string expected =
      "--- savegame.3 army 2\n+++ army3-2.txt\n@@ -1,3001 +1,3001 @@\n"
      " [MERCA\n";
  for (const std::string* lines : {&from, &to}) {
    const char mark = lines == &from ? '-' : '+';
    for (std::size_t start = 0; start < lines->size();) {
      const std::size_t end = lines->find('\n', start) + 1;
      expected += mark + lines->substr(start, end - start);
      start = end;
    }
  }
  RunResult run = RunToolWith(kDiff);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_TRUE(SameBytes(run.output, expected));
}

// A savefile that a build refuses for its layout is diffed all the same,
// without a word of the refusal.
TEST_F(DiffTest, ASaveOffTheLayoutIsDiffedWithoutARefusal) {
  WriteScene();
  std::string save = ReadFile("savegame.3");
  save.insert(save.find("RMY3"), "stray");
  WriteFile("savegame.3", save);
  WriteFile("army3-2.txt", kLfArmyWithE);
  EXPECT_EQ(RunToolWith({"check", "3"}).exit_code, 1);
  RunResult diff = RunToolWith(kDiff);
  EXPECT_EQ(diff.exit_code, 1);
  EXPECT_EQ(diff.output, kChangedE);
  EXPECT_EQ(diff.errors, "");
}

#ifndef _WIN32
// On texts of LF line ends, the hunks are those of GNU diff -u under the
// same labels: where the changes stand, how near two must be to share a
// hunk, and where a text ends without a line end.
struct GnuCase {
  const char* name;
  std::string from;  // behind the army's mark
  std::string to;
};
void PrintTo(const GnuCase& c, std::ostream* out) { *out << c.name; }

class AsGnuDiff : public ScratchDirTest,
                  public ::testing::WithParamInterface<GnuCase> {};

std::string Numbered(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) lines += std::to_string(i) + "\n";
  return lines;
}

TEST_P(AsGnuDiff, GivesItsHunks) {
  const GnuCase& c = GetParam();
  const std::string from = ArmyData(c.from);
  WriteFile(
      "savegame.3",
      ArrangedSave("head", {from, ArmyData("2"), ArmyData("3"), ArmyData("4")},
                   "tail"));
  WriteFile("army3-1.txt", ArmyData(c.to));
  WriteFile("army3-2.txt", ArmyData("2"));
  WriteFile("army3-3.txt", ArmyData("3"));
  WriteFile("army3-4.txt", ArmyData("4"));
  WriteFile("from", from);
  ASSERT_EQ(std::system("diff -u --label 'savegame.3 army 1' --label "
                        "army3-1.txt from army3-1.txt > gnu 2>&1"),
            std::system("exit 1"));
  RunResult run = RunToolWith(kDiff);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, ReadFile("gnu"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AsGnuDiff,
    ::testing::Values(
        GnuCase{"FirstLine", "1\n" + Numbered(2, 9), "0\n" + Numbered(2, 9)},
        GnuCase{"LastLine", Numbered(1, 9), Numbered(1, 8) + "nine\n"},
        GnuCase{"SixLinesApartShareAHunk", Numbered(1, 20),
                Numbered(1, 4) + "x\n" + Numbered(6, 11) + "y\n" +
                    Numbered(13, 20)},
        GnuCase{"SevenLinesApartMakeTwo", Numbered(1, 20),
                Numbered(1, 4) + "x\n" + Numbered(6, 12) + "y\n" +
                    Numbered(14, 20)},
        GnuCase{"LinesAddedAtTheStart", Numbered(1, 9),
                "a\nb\n" + Numbered(1, 9)},
        GnuCase{"LinesRemovedAtTheEnd", Numbered(1, 9), Numbered(1, 6)},
        GnuCase{"NoLineEndOnEitherSide", "\n1\n2\n3", "\n1\n2\n4"},
        GnuCase{"LineEndTakenAway", "\n" + Numbered(1, 5),
                "\n" + Numbered(1, 4) + "5"},
        GnuCase{"TextAfterTheMarkAlone", "", Numbered(1, 3)},
        GnuCase{"ChangesAllOver", Numbered(1, 30),
                "0\n" + Numbered(1, 2) + Numbered(4, 12) + "x\ny\n" +
                    Numbered(13, 25) + Numbered(27, 30) + "31"}),
    [](const auto& test) { return std::string(test.param.name); });
#endif  // _WIN32

}  // namespace
}  // namespace vortrane
