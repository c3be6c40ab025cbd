// Build mode on army files that an editor has been at: the openings that
// are refused, the damage that is warned of, and the read-back of
// savegame.x, which must find the rebuilt armies where they were written.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Names = std::vector<std::string>;

std::vector<std::string> FourArmies() {
  return {ArmyData("one"), ArmyData("second"), ArmyData("3"),
          ArmyData("four!")};
}

std::string ReadingLines(int from, int to) {
  std::string lines;
  for (int i = from; i <= to; ++i) {
    lines += "Reading  ARMY3-" + std::to_string(i) + "\n";
  }
  return lines;
}

class EditedArmyTest : public ScratchDirTest {};

// --- Refusals ----------------------------------------------------------------

const std::string kNoMark =
    ": does not begin with [MERCA, as an army must, so savegame.x would not "
    "hold it as an army.";
const std::string kByteOrderMark =
    ": an editor put a byte order mark in front of the text; save it again "
    "without one.";
const std::string kUtf16 =
    ": an editor saved the text as UTF-16; save it again as plain text.";

struct RefusalCase {
  const char* name;
  int army;  // 1 to 5: the army file that holds `text`
  std::string text;
  std::string reason;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class ArmyFileRefusal : public EditedArmyTest,
                        public ::testing::WithParamInterface<RefusalCase> {};

std::vector<std::string> FiveArmies() {
  std::vector<std::string> armies = FourArmies();
  armies.push_back(ArmyData("fifth"));
  return armies;
}

TEST_P(ArmyFileRefusal, NamesTheFileAndWritesNothing) {
  const RefusalCase& c = GetParam();
  WriteFile("savegame.x", "earlier build");
  std::vector<std::string> files = FiveArmies();
  files[c.army - 1] = c.text;
  RunResult run =
      BuildInChild(ArrangedSave("head", FiveArmies(), "tail"), files);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output,
            "army3-" + std::to_string(c.army) + ".txt" + c.reason + "\n");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), "earlier build"));
  EXPECT_EQ(DirectoryNames(),
            (Names{"army3-1.txt", "army3-2.txt", "army3-3.txt", "army3-4.txt",
                   "army3-5.txt", "savegame.3", "savegame.x"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArmyFileRefusal,
    ::testing::Values(
        RefusalCase{"Emptied", 2, "", kNoMark},
        RefusalCase{"CutInsideTheMark", 3, "[MERC", kNoMark},
        RefusalCase{"OneByte", 1, "[", kNoMark},
        RefusalCase{"MarkInOtherCase", 4, "[merca units", kNoMark},
        RefusalCase{"BlankBeforeTheMark", 1, " [MERCA units", kNoMark},
        RefusalCase{"LineEndBeforeTheMark", 2, "\r\n[MERCA units", kNoMark},
        RefusalCase{"ByteOrderMark", 1, "\xEF\xBB\xBF[MERCA units",
                    kByteOrderMark},
        RefusalCase{"Utf16LittleEndian", 2,
                    std::string("\xFF\xFE[\0M\0E\0R\0C\0A\0", 14), kUtf16},
        RefusalCase{"Utf16BigEndian", 3,
                    std::string("\xFE\xFF\0[\0M\0E\0R\0C\0A", 14), kUtf16},
        RefusalCase{"Utf16MarkAlone", 4, "\xFF\xFE", kNoMark},
        RefusalCase{"ByteOrderMarkBeforeTheMarkAlone", 4, "\xEF\xBB\xBF[MERCA",
                    kByteOrderMark},
        RefusalCase{"ByteOrderMarkAlone", 3, "\xEF\xBB\xBF", kNoMark},
        RefusalCase{"ByteOrderMarkBeforeACutMark", 2, "\xEF\xBB\xBF[MERC",
                    kNoMark},
        RefusalCase{"ByteOrderMarkBeforeOtherText", 2, "\xEF\xBB\xBFunits",
                    kNoMark},
        // From the fifth on, as for the first four where the file differs.
        RefusalCase{"FifthEmptied", 5, "", kNoMark},
        RefusalCase{"FifthWithoutItsMark", 5, "fifth", kNoMark},
        RefusalCase{"FifthWithAByteOrderMark", 5, "\xEF\xBB\xBF[MERCAfifth",
                    kByteOrderMark},
        RefusalCase{"FifthAsUtf16", 5,
                    std::string("\xFF\xFE[\0M\0E\0R\0C\0A\0", 14), kUtf16},
        RefusalCase{"FifthTooLong", 5, ArmyData(std::string(65530, 'x')),
                    ": is 65536 bytes long; an army holds at most 65535."}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(EditedArmyTest, TheMarkAloneIsAnArmy) {
  std::vector<std::string> files = FourArmies();
  files[1] = ArmyData("");
  RunResult run =
      BuildInChild(ArrangedSave("head", FourArmies(), "tail"), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ReadingLines(1, 4));
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", files, "tail")));
}

// A file from the fifth on that holds its army as extracted is taken as it
// stands, as one of the first four: the army of three bytes is valid
// through the rest of its mark behind it, which its file lacks.
TEST_F(EditedArmyTest, AFifthArmyShorterThanItsMarkIsTakenAsExtracted) {
  std::vector<std::string> armies = FourArmies();
  const std::string save =
      ArrangedSave("head", armies, "tail") + ArmyRecord('5', "[ME") + "RCA" +
      std::string(1, '\0') + ArmyRecord('6', ArmyData("six"));
  armies.push_back("[ME");
  armies.push_back(ArmyData("six"));
  RunResult run = BuildInChild(save, armies);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, ReadingLines(1, 6));
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save));
}

struct OrderCase {
  const char* name;
  std::vector<std::string> files;  // the army files, from the first on
  std::string line;                // the one line the build ends with
};

void PrintTo(const OrderCase& c, std::ostream* out) { *out << c.name; }

class CheckOrder : public EditedArmyTest,
                   public ::testing::WithParamInterface<OrderCase> {};

// Six armies behind which "M" stands at an odd offset: a build of an
// edited sixth army would be off the layout.
std::string SixArmySave() {
  std::vector<std::string> armies = FiveArmies();
  armies.push_back(ArmyData("sixth"));
  std::string save = ArrangedSave("head", armies, "");
  save.pop_back();
  if (save.back() == '\0') save.pop_back();
  return save + "M";
}

// The army files one after the other, each as far as the build's checks
// go, and the layout last: the first that fails is the one named.
TEST_P(CheckOrder, NamesTheFirstProblemInTheBuildsOrder) {
  const OrderCase& c = GetParam();
  RunResult run = BuildInChild(SixArmySave(), c.files);
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, c.line + "\n");
  EXPECT_FALSE(FileExists("savegame.x"));
}

std::vector<std::string> SixFiles(
    const std::vector<std::pair<int, std::string>>& edits) {
  std::vector<std::string> files = FiveArmies();
  files.push_back(ArmyData("sixth"));
  for (const auto& [army, text] : edits) files[army - 1] = text;
  return files;
}

const std::string kSixthOffLayout =
    "Cannot build savegame.x: savegame.3 at 117: behind the edited army 6, "
    "\"M\" stands at this odd offset with no pad byte, and a build would "
    "move it to an even offset; see 'vortrane show 3'.";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckOrder,
    ::testing::Values(
        OrderCase{"AnEarlierArmyFirst", SixFiles({{2, "two"}, {5, "five"}}),
                  "army3-2.txt" + kNoMark},
        OrderCase{
            "TheFifthBeforeTheSixth",
            SixFiles({{5, "five"}, {6, ArmyData(std::string(65530, 'x'))}}),
            "army3-5.txt" + kNoMark},
        OrderCase{"TheFilesBeforeTheLayout",
                  SixFiles({{6, ArmyData("sixth!")}, {5, "five"}}),
                  "army3-5.txt" + kNoMark},
        OrderCase{"TheLayoutLast", SixFiles({{6, ArmyData("sixth!")}}),
                  kSixthOffLayout}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Warnings ----------------------------------------------------------------

const std::string kTabs =
    "Warning: army3-2.txt has blanks where its army had tabs: an editor "
    "expanded them, and the game finds an army's fields by its tabs.\n";
const std::string kToLf =
    "Warning: army3-2.txt ends lines with LF alone where its army ended them "
    "with CR LF: the game may not read its lines.\n";
const std::string kToCrLf =
    "Warning: army3-2.txt ends lines with CR LF where its army ended them "
    "with LF alone: the game may not read its lines.\n";
const std::string kToCr =
    "Warning: army3-2.txt ends lines with a CR that no LF follows, which its "
    "army did not: the game may not read its lines.\n";
const std::string kUtf8 =
    "Warning: army3-2.txt holds letters saved as UTF-8, which its army did "
    "not: the game reads each as two to four other letters of its DOS code "
    "page.\n";
const std::string kAnsi =
    "Warning: army3-2.txt holds letters saved in Windows' ANSI code page, "
    "which its army did not: the game shows each as another sign. Save it "
    "again in code page 437 (OEM, DOS), which Notepad cannot and Notepad++ "
    "or VS Code can.\n";

const std::string kDosText =
    "[MERCANARIES]\r\nName=Grey Company\r\nUnit=Pikemen\t12\t80\r\n";

struct WarningCase {
  const char* name;
  std::string record;  // the data of army 2 in the savefile
  std::string edited;  // its army file
  std::string warnings;
};

void PrintTo(const WarningCase& c, std::ostream* out) { *out << c.name; }

class EditorDamage : public EditedArmyTest,
                     public ::testing::WithParamInterface<WarningCase> {};

TEST_P(EditorDamage, IsWarnedOfRightAfterItsArmysLine) {
  const WarningCase& c = GetParam();
  std::vector<std::string> armies = FourArmies();
  armies[1] = c.record;
  // The army behind holds every trait, which must not count for army 2:
  // its text is UTF-8 throughout, and the euro sign's first byte is that
  // of an ANSI letter, behind a letter.
  armies[2] = ArmyData("\t \r\n\n\xC3\xA4x\xE2\x82\xAC");
  std::vector<std::string> files = armies;
  files[1] = c.edited;
  RunResult run = BuildInChild(ArrangedSave("head", armies, "tail"), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ReadingLines(1, 2) + c.warnings + ReadingLines(3, 4));
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", files, "tail")));
}

// Bytes around the end of the work buffer's first piece of an army file.
std::string AcrossTheFirstPiece(const std::string& text,
                                const std::string& across) {
  std::string bytes = text;
  bytes.resize(64513 - across.size() / 2, 'x');
  return bytes + across + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EditorDamage,
    ::testing::Values(
        WarningCase{"Unedited", kDosText, kDosText, ""},
        WarningCase{"DosTabsExpanded", kDosText,
                    "[MERCANARIES]\r\nName=Grey Company\r\nUnit=Pikemen    "
                    "12    80\r\n",
                    kTabs},
        WarningCase{"DosTabsGoneWithoutTwoBlanks", kDosText,
                    "[MERCANARIES]\r\nName=Grey Company\r\nUnit=Pikemen 12 "
                    "80\r\n",
                    ""},
        // Where the army held tabs and no two blanks in a row, two blanks
        // are the trace of tabs expanded on a line or two alone.
        WarningCase{"DosTabsKeptBesideTwoBlanks", kDosText,
                    "[MERCANARIES]\r\nName=Grey  Company\r\nUnit=Pikemen\t12\t"
                    "80\r\n",
                    kTabs},
        WarningCase{"OneTabExpanded", kDosText,
                    "[MERCANARIES]\r\nName=Grey Company\r\nUnit=Pikemen    "
                    "12\t80\r\n",
                    kTabs},
        WarningCase{"TabsOfAnAddedLineExpanded", kDosText,
                    kDosText + "Unit=Archers    40    2\r\n", kTabs},
        WarningCase{"OneTabBecameOneBlank", kDosText,
                    "[MERCANARIES]\r\nName=Grey Company\r\nUnit=Pikemen 12\t"
                    "80\r\n",
                    ""},
        WarningCase{"TabsKeptWhereTheArmyHadTwoBlanks",
                    ArmyData("\r\nName=Grey  Company\r\nUnit=A\t1\r\n"),
                    ArmyData("\r\nName=Grey  Company\r\nUnit=A\t1\r\n"
                             "Unit=B  2\r\n"),
                    ""},
        WarningCase{"UneditedWithEveryTrait",
                    ArmyData("\r\nUnit=M\xE4nner  12\t80\n\xC3\xA4"),
                    ArmyData("\r\nUnit=M\xE4nner  12\t80\n\xC3\xA4"), ""},
        WarningCase{"BlanksInATextWithoutTabs", ArmyData("\r\nName=A B\r\n"),
                    ArmyData("\r\nName=A  B\r\n"), ""},
        WarningCase{"DosLineEndsToLf", kDosText,
                    "[MERCANARIES]\nName=Grey Company\nUnit=Pikemen\t12\t80\n",
                    kToLf},
        WarningCase{"OneDosLineEndToLf", kDosText,
                    "[MERCANARIES]\r\nName=Grey Company\nUnit=Pikemen\t12\t"
                    "80\r\n",
                    kToLf},
        WarningCase{"LfLineEndsToDos", ArmyData("\nName=A\nUnit=B\n"),
                    ArmyData("\r\nName=A\r\nUnit=B\r\n"), kToCrLf},
        WarningCase{"DosLineEndsToCr", kDosText,
                    "[MERCANARIES]\rName=Grey Company\rUnit=Pikemen\t12\t80\r",
                    kToCr},
        // Python on Windows writes "\r\n" through its text mode so.
        WarningCase{"DosLineEndsWithACrMore", kDosText,
                    "[MERCANARIES]\r\r\nName=Grey Company\r\r\nUnit=Pikemen"
                    "\t12\t80\r\r\n",
                    kToCr},
        WarningCase{"LfLineEndsToCr", ArmyData("\nName=A\nUnit=B\n"),
                    ArmyData("\rName=A\rUnit=B\r"), kToCr},
        WarningCase{"CrAtTheEndAlone", kDosText, kDosText + "Gold=5\r", kToCr},
        WarningCase{"CrWhereTheArmyHadOne", ArmyData("\r\nName=A\rB\r\n"),
                    ArmyData("\r\nName=A\rB\r\nUnit=C\rD\r\n"), ""},
        WarningCase{"CrLfAndLfToCr", ArmyData("\r\nName=A\nUnit=B\r\n"),
                    ArmyData("\rName=A\rUnit=B\r"), kToCr},
        WarningCase{"LfTextEdited", ArmyData("\nName=A\nUnit=B\n"),
                    ArmyData("\nName=Other\nUnit=B\nUnit=C\n"), ""},
        WarningCase{"MixedLineEndsUnedited", ArmyData("\r\nName=A\nUnit=B\r\n"),
                    ArmyData("\r\nName=A\nUnit=B\r\n"), ""},
        WarningCase{"MixedLineEndsMadeLf", ArmyData("\r\nName=A\nUnit=B\r\n"),
                    ArmyData("\nName=A\nUnit=B\n"), ""},
        WarningCase{"MixedLineEndsMadeDos", ArmyData("\r\nName=A\nUnit=B\r\n"),
                    ArmyData("\r\nName=A\r\nUnit=B\r\n"), ""},
        WarningCase{"NoLineEndsThenLf", ArmyData("Name=A"),
                    ArmyData("Name=A\n"), ""},
        WarningCase{"Cp437LetterSavedAsUtf8", ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\xC3\xA4ger\r\n"), kUtf8},
        WarningCase{"Utf8LetterTypedIntoAscii", ArmyData("\r\nName=Jager\r\n"),
                    ArmyData("\r\nName=J\xC3\xA4ger\r\n"), kUtf8},
        // Code page 437 signs and letters that happen to form UTF-8
        // sequences, ═╗, ßüä and ╨É, in a text that keeps its army's ä.
        WarningCase{"Cp437DoubleLinesBesideItsLetter",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger \xCD\xBB\r\n"), ""},
        WarningCase{"Cp437LettersBesideItsLetter",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=\xE1\x81\x84 J\x84ger\r\n"), ""},
        WarningCase{"Cp437SignsBehindItsLetter",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger\r\n\xD0\x90"), ""},
        WarningCase{"Utf8OfThreeBytes", ArmyData("x"),
                    ArmyData("x \xE2\x82\xAC"), kUtf8},
        WarningCase{"Utf8OfFourBytes", ArmyData("x"),
                    ArmyData("x \xF0\x9F\x98\x80"), kUtf8},
        WarningCase{"Utf8AtTheLastCodePoint", ArmyData("x"),
                    ArmyData("x \xF4\x8F\xBF\xBF"), kUtf8},
        WarningCase{"Utf8InTheRecordToo", ArmyData("\xC3\xA4"),
                    ArmyData("\xC3\xA4\xC3\xB6"), ""},
        WarningCase{"OverlongTwoBytes", ArmyData("x"), ArmyData("x\xC0\xAF"),
                    ""},
        WarningCase{"OverlongThreeBytes", ArmyData("x"),
                    ArmyData("x \xE0\x80\xAF"), ""},
        WarningCase{"OverlongFourBytes", ArmyData("x"),
                    ArmyData("x\xF0\x8F\xBF\xBF"), ""},
        WarningCase{"Surrogate", ArmyData("x"), ArmyData("x\xED\xA0\x80"), ""},
        WarningCase{"AboveTheLastCodePoint", ArmyData("x"),
                    ArmyData("x \xF4\x90\x80\x80"), ""},
        WarningCase{"LeadByteAtTheEnd", ArmyData("x"), ArmyData("x\xC3"), ""},
        WarningCase{"LeadByteWithoutItsContinuations", ArmyData("x"),
                    ArmyData("x \xE2\x82 \xF0\x9F\x98"), ""},
        WarningCase{"ContinuationAlone", ArmyData("x"), ArmyData("x\x80\xBF"),
                    ""},
        WarningCase{"LeadByteThenASequence", ArmyData("x"),
                    ArmyData("x \xE2\xC3\xA4"), ""},
        // Behind a letter, the ä is typed in UTF-8 among other bytes.
        WarningCase{"SequenceThenALoneContinuation", ArmyData("x"),
                    ArmyData("x\xC3\xA4\x84"), kUtf8},
        WarningCase{"SequenceThenAByteOfNone", ArmyData("x"),
                    ArmyData("x\xC3\xA4\xFF"), kUtf8},
        WarningCase{"SequenceThenALeadByteAtTheEnd", ArmyData("x"),
                    ArmyData("x\xC3\xA4\xC3"), kUtf8},
        WarningCase{"SequenceBesideNoLetterThenALoneContinuation",
                    ArmyData("x"), ArmyData("x \xC3\xA4\x84"), ""},
        WarningCase{"SequenceBesideNoLetterThenAByteOfNone", ArmyData("x"),
                    ArmyData("x \xC3\xA4\xFF"), ""},
        WarningCase{"SequenceBesideNoLetterThenALeadByteAtTheEnd",
                    ArmyData("x"), ArmyData("x \xC3\xA4\xC3"), ""},
        // Typed or pasted in UTF-8 into a file that keeps its army's
        // letters of code page 437, such as the lone 84 of ä: a letter or
        // sign of a Latin script beside an ASCII letter.
        WarningCase{"Utf8LetterTypedIntoACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger M\xC3\xA4nner\r\n"), kUtf8},
        WarningCase{"Utf8QuoteBeforeAWordInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger \xE2\x80\x9EGrey\"\r\n"),
                    kUtf8},
        WarningCase{"Utf8EuroSignBeforeALetterInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger\r\nGold=\xE2\x82\xACs\r\n"),
                    kUtf8},
        // The first and last of those letters and signs, and the code
        // points right beside them, which are none.
        WarningCase{"Utf8NoBreakSpaceInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger\xC2\xA0\r\n"), kUtf8},
        WarningCase{"Utf8LongSInACp437Army", ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger\xC5\xBF\r\n"), kUtf8},
        WarningCase{"Utf8HyphenInACp437Army", ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger \xE2\x80\x90x\r\n"), kUtf8},
        WarningCase{"Utf8EllipsisInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger \xE2\x80\xA6x\r\n"), kUtf8},
        WarningCase{"Utf8BesideTheLatinSignsInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger\xC2\x9F x\xC6\x80 "
                             "\xE2\x80\x8Fx \xE2\x80\xA7x \xE2\x82\xABx\r\n"),
                    ""},
        WarningCase{"Utf8OfAnotherScriptInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger x\xD0\x90x\r\n"), ""},
        WarningCase{"Utf8LetterBesideNoLetterInACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger 5\xC3\xA4 \r\n"), ""},
        // Code page 437's box-drawing pairs that form UTF-8, here ┬│ in
        // ┌─┬│─┐, stand beside no letter.
        WarningCase{
            "Cp437BoxDrawingInACp437Army", ArmyData("\r\nName=J\x84ger\r\n"),
            ArmyData("\r\nName=J\x84ger\r\n\xDA\xC4\xC2\xB3\xC4\xBF\r\n"), ""},
        WarningCase{"Utf8LetterTheArmyHeldAsTheSameBytes",
                    ArmyData("\r\nName=J\x84ger \xC3\xA4\r\n"),
                    ArmyData("\r\nName=J\x84ger M\xC3\xA4nner\r\n"), ""},
        WarningCase{"AnsiLetterInsideAWord", ArmyData("\r\nName=Manner\r\n"),
                    ArmyData("\r\nName=M\xE4nner\r\n"), kAnsi},
        WarningCase{"AnsiLetterBeginsAWord", ArmyData("\r\nName=Arger\r\n"),
                    ArmyData("\r\nName=\xC4rger\r\n"), kAnsi},
        WarningCase{"AnsiLetterEndsAWord", ArmyData("\r\nName=Jose 1\r\n"),
                    ArmyData("\r\nName=Jos\xE9 1\r\n"), kAnsi},
        WarningCase{"AnsiLetterTypedIntoACp437Army",
                    ArmyData("\r\nName=J\x84ger\r\n"),
                    ArmyData("\r\nName=J\x84ger M\xE4nner\r\n"), kAnsi},
        WarningCase{"AnsiLettersWhereTheArmyHadThem",
                    ArmyData("\r\nName=M\xE4nner\r\n"),
                    ArmyData("\r\nName=M\xE4nner \xC4rger\r\n"), ""},
        WarningCase{"Cp437SignsBesideNoLetter", ArmyData("\r\nName=A\r\n"),
                    ArmyData("\r\nName=A \xC4\xC4\xC4 \xE4=1\xF1\r\n"), ""},
        // Code page 437's ß.
        WarningCase{"E1BesideLetters", ArmyData("\r\nName=Grossmut\r\n"),
                    ArmyData("\r\nName=Gro\xE1mut\r\n"), ""},
        // In UTF-8 throughout, the bytes of ANSI letters begin sequences.
        WarningCase{"Utf8SequenceBehindALetter", ArmyData("x"),
                    ArmyData("x\xE2\x82\xAC \xC4\x80"), kUtf8},
        WarningCase{"AllThreeAtOnce", ArmyData("\r\nUnit=J\x84ger\t12\r\n"),
                    ArmyData("\nUnit=J\xC3\xA4ger  12\n"),
                    kTabs + kToLf + kUtf8},
        WarningCase{"TabsLineEndsAndAnsiLetters",
                    ArmyData("\r\nUnit=J\x84ger\t12\r\n"),
                    ArmyData("\nUnit=J\xE4ger  12\n"), kTabs + kToLf + kAnsi},
        WarningCase{"SequenceAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText, "\xF0\x9F\x98\x80"), kUtf8},
        WarningCase{"CrLfAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText, "\r\n"), ""},
        WarningCase{"CrAloneAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText, "\rx"), kToCr},
        WarningCase{
            "TwoBlanksAcrossTwoPieces", kDosText,
            AcrossTheFirstPiece("[MERCANARIES]\r\nName=Grey Company\r\n", "  "),
            kTabs},
        WarningCase{"LetterBeforeAnAnsiLetterAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText, " x\xE4 "), kAnsi},
        WarningCase{"LetterBehindAnAnsiLetterAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText, " \xE4x "), kAnsi},
        // The ä stands before the letters that fill the first piece.
        WarningCase{"BrokenUtf8AcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText + "\xC3\xA4", "\xC3 "), kUtf8},
        WarningCase{"BrokenUtf8BesideNoLetterAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText + "\xC3\xA4 ", "\xC3 "), ""},
        WarningCase{"LetterBehindAUtf8LetterAcrossTwoPieces", kDosText,
                    AcrossTheFirstPiece(kDosText, " \xC3\xA4x\x84 "), kUtf8}),
    [](const auto& test) { return std::string(test.param.name); });

std::string ForArmy(int army, std::string warning) {
  return warning.replace(warning.find("army3-2"), 7,
                         "army3-" + std::to_string(army));
}

// A text that holds `bytes` behind `at` other bytes, and 100 more behind.
std::string PlacedAt(std::size_t at, const std::string& bytes) {
  return ArmyData(std::string(at, 'x') + bytes + std::string(100, 'x'));
}

using TextsAt = std::function<std::vector<std::string>(std::size_t)>;

// Builds from the records and army files that `records_at` and `files_at`
// give for every `at` before, across and behind the edges of the
// stretches that longer texts are taken in at once. Every build must print
// `expected`.
void BuildAtEveryPlace(const TextsAt& records_at, const TextsAt& files_at,
                       const std::string& expected) {
  for (std::size_t at = 0; at <= 100; ++at) {
    SCOPED_TRACE("at " + std::to_string(at));
    RunResult run = BuildInChild(ArrangedSave("head", records_at(at), "tail"),
                                 files_at(at));
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.output, expected);
  }
}

// Records that hold a tab beside two blanks, a CR LF, an LF and nothing
// `at` bytes in.
std::vector<std::string> RecordsOfEveryTrait(std::size_t at) {
  return {PlacedAt(at, "\t  "), PlacedAt(at, "\r\n"), PlacedAt(at, "\n"),
          PlacedAt(at, "")};
}

// Each trait is found wherever it stands, in the record and in the army
// file alike.
TEST_F(EditedArmyTest, DamageIsFoundWhereverItStands) {
  BuildAtEveryPlace(
      RecordsOfEveryTrait,
      [](std::size_t at) {
        return std::vector<std::string>{PlacedAt(at, "  "), PlacedAt(at, "\n"),
                                        PlacedAt(at, "\r\n"),
                                        PlacedAt(at, "\xF0\x9F\x98\x80")};
      },
      ReadingLines(1, 1) + ForArmy(1, kTabs) + ReadingLines(2, 2) +
          ForArmy(2, kToLf) + ReadingLines(3, 3) + ForArmy(3, kToCrLf) +
          ReadingLines(4, 4) + ForArmy(4, kUtf8));
}

// And nothing is found where only a part of it stands: a tab kept beside
// the blanks the army had, a CR LF whose halves lie on either side of an
// edge, UTF-8 broken by a lone continuation, its sequence beside no
// letter.
TEST_F(EditedArmyTest, NoDamageIsFoundWhereNoneStands) {
  BuildAtEveryPlace(
      RecordsOfEveryTrait,
      [](std::size_t at) {
        return std::vector<std::string>{
            PlacedAt(at, "\t") + "  ", PlacedAt(at, "\r\n"), PlacedAt(at, "\n"),
            ArmyData(" \xC3\xA4 " + std::string(at, 'x') + "\x84" +
                     std::string(100, 'x'))};
      },
      ReadingLines(1, 4));
}

// A letter typed in UTF-8 among other bytes is found with an ASCII letter
// before it or behind it, wherever it stands; not beside blanks, nor in
// code page 437's box-drawing ┬│.
TEST_F(EditedArmyTest, Utf8AmongOtherBytesIsFoundWhereverItStands) {
  BuildAtEveryPlace(
      [](std::size_t at) {
        return std::vector<std::string>(4, PlacedAt(at, " \x84 "));
      },
      [](std::size_t at) {
        return std::vector<std::string>{
            PlacedAt(at, " \x84 \xE2\x80\x93"),
            PlacedAt(at, " \x84 \xC3\xA4 ") + "\xC3\xA4x",
            PlacedAt(at, " \x84 \xC3\xA4 "),
            PlacedAt(at, " \x84 \xC4\xC2\xB3\xC4 ")};
      },
      ReadingLines(1, 1) + ForArmy(1, kUtf8) + ReadingLines(2, 2) +
          ForArmy(2, kUtf8) + ReadingLines(3, 4));
}

// An ANSI letter is found with an ASCII letter on either side of it, not
// with blanks on both, nor where its army held one. Behind F6, ö, no UTF-8
// continuation is due, which would have the next bytes looked at anyway.
TEST_F(EditedArmyTest, AnsiLettersAreFoundWhereverTheyStand) {
  BuildAtEveryPlace(
      [](std::size_t at) {
        return std::vector<std::string>{PlacedAt(at, ""), PlacedAt(at, ""),
                                        PlacedAt(at, ""), PlacedAt(at, "\xE4")};
      },
      [](std::size_t at) {
        return std::vector<std::string>{
            PlacedAt(at, " \xF6"), PlacedAt(at, "\xC4 "),
            PlacedAt(at, " \xE4 "), PlacedAt(at, "\xE4") + " M\xE4nner"};
      },
      ReadingLines(1, 1) + ForArmy(1, kAnsi) + ReadingLines(2, 2) +
          ForArmy(2, kAnsi) + ReadingLines(3, 4));
}

// From the fifth on as for the first four, each right after its army's
// line.
TEST_F(EditedArmyTest, DamageFromTheFifthOnIsWarnedOfAfterItsArmysLine) {
  std::vector<std::string> armies = FiveArmies();
  armies[4] = kDosText;
  armies.push_back(ArmyData("\tsixth\n"));
  std::vector<std::string> files = armies;
  files[4] = "[MERCANARIES]\nName=Grey Company\nUnit=Pikemen\t12\t80\n";
  files[5] = ArmyData("    sixth\n");
  RunResult run = BuildInChild(ArrangedSave("head", armies, "tail"), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ReadingLines(1, 5) + ForArmy(5, kToLf) +
                            ReadingLines(6, 6) + ForArmy(6, kTabs));
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", files, "tail")));
}

TEST_F(EditedArmyTest, ARecordCountsAsFarAsItsLengthAndTheSavefileGo) {
  // The third army's length field runs past the savefile's end, over the
  // fourth army and the tail, which holds the only tab.
  std::vector<std::string> armies = FourArmies();
  std::string save = ArrangedSave("head", armies, "\ttail");
  save.replace(save.find("RMY3") + 4, 2, Le16(60000));
  std::vector<std::string> files = armies;
  files[2] = ArmyData("  x");
  // The fourth army then stands inside the third: only a forced build
  // takes the savefile.
  RunResult run = BuildInChild(save, files, OffLayout::kWarn);
  EXPECT_EQ(run.exit_code, 0);
  std::string tabs = kTabs;
  tabs.replace(tabs.find("army3-2"), 7, "army3-3");
  const std::string forced =
      "Warning: savegame.3 at 60050: army 3 ends here, but army 4 begins "
      "inside its data, and a build would write those bytes twice; see "
      "'vortrane show 3'.\n";
  EXPECT_EQ(run.output,
            forced + ReadingLines(1, 3) + tabs + ReadingLines(4, 4));
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", files, "\ttail")));
}

// --- Read-back ---------------------------------------------------------------

std::string MisnumberedFrom(int army) {
  return "Warning: from army3-" + std::to_string(army) +
         ".txt on, savegame.x reads back as other armies than were written: "
         "an extraction of it would number the armies differently.\n";
}

std::string Texts(const std::string& text, int count) {
  std::string texts;
  for (int i = 0; i < count; ++i) texts += text;
  return texts;
}

struct ReadBackCase {
  const char* name;
  int army;  // 1 to 4: the army file that holds `text` behind the mark
  std::string text;
  int named;  // the army file the warning names; 0 for none
};

void PrintTo(const ReadBackCase& c, std::ostream* out) { *out << c.name; }

class ReadBack : public EditedArmyTest,
                 public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(ReadBack, WarnsWhereAnExtractionWouldNumberTheArmiesDifferently) {
  const ReadBackCase& c = GetParam();
  std::vector<std::string> files = FourArmies();
  files[c.army - 1] = ArmyData(c.text);
  RunResult run =
      BuildInChild(ArrangedSave("head", FourArmies(), "tail"), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ReadingLines(1, 4) +
                            (c.named == 0 ? "" : MisnumberedFrom(c.named)));
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", files, "tail")));
  EXPECT_EQ(DirectoryNames(),
            (Names{"army3-1.txt", "army3-2.txt", "army3-3.txt", "army3-4.txt",
                   "army3-origin.txt", "savegame.3", "savegame.x"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadBack,
    ::testing::Values(
        ReadBackCase{"NestedRecordInTheFirst", 1,
                     " text " + ArmyRecord('7', ArmyData("nested")), 1},
        ReadBackCase{"NestedRecordInTheThird", 3, ArmyRecord('1', ArmyData("")),
                     3},
        // It is read back as a fifth army, behind the four rebuilt ones.
        ReadBackCase{"NestedRecordInTheFourth", 4,
                     ArmyRecord('2', ArmyData("")), 0},
        ReadBackCase{"FortyTagsInTheThird", 3, Texts(" RMY", 40), 4},
        ReadBackCase{"FortyTagsInTheFirst", 1, Texts("RMY", 40), 2},
        // With the head's none, the fourth army's tag is the thirtieth.
        ReadBackCase{"TagsUpToTheLastThatIsKept", 2, Texts("RMY.", 26), 0},
        ReadBackCase{"TagsOneBeyond", 2, Texts("RMY.", 27), 4},
        ReadBackCase{"TagsWithoutDigitOrMark", 2,
                     "RMY RMY9[MERCA RMY0[MERCA RMY1....[merca RMY2....[MERC",
                     0}),
    [](const auto& test) { return std::string(test.param.name); });

struct LaterReadBackCase {
  const char* name;
  int army;  // 5 or 6: the army file that holds `text` behind the mark
  std::string text;
  int named;  // the army file the warning names; 0 for none
};

void PrintTo(const LaterReadBackCase& c, std::ostream* out) { *out << c.name; }

class LaterReadBack : public EditedArmyTest,
                      public ::testing::WithParamInterface<LaterReadBackCase> {
};

// The armies from the fifth on are read back where they were written too.
TEST_P(LaterReadBack, WarnsWhereAnExtractionWouldNumberTheArmiesDifferently) {
  const LaterReadBackCase& c = GetParam();
  std::vector<std::string> armies = FiveArmies();
  armies.push_back(ArmyData("sixth"));
  std::vector<std::string> files = armies;
  files[c.army - 1] = ArmyData(c.text);
  RunResult run = BuildInChild(ArrangedSave("head", armies, "tail"), files);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, ReadingLines(1, 6) +
                            (c.named == 0 ? "" : MisnumberedFrom(c.named)));
  EXPECT_TRUE(
      SameBytes(ReadFile("savegame.x"), ArrangedSave("head", files, "tail")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaterReadBack,
    ::testing::Values(
        LaterReadBackCase{"NestedRecordInTheFifth", 5,
                          ArmyRecord('1', ArmyData("")), 5},
        LaterReadBackCase{"NestedRecordInTheLast", 6,
                          ArmyRecord('1', ArmyData("")), 0},
        LaterReadBackCase{"FortyTagsInTheFifth", 5, Texts(" RMY", 40), 6},
        LaterReadBackCase{"TagsWithoutDigitOrMark", 5,
                          "RMY RMY9[MERCA RMY0[MERCA RMY1....[merca", 0}),
    [](const auto& test) { return std::string(test.param.name); });

std::string Missing(int army) {
  const std::string number = std::to_string(army);
  return "army3-" + number + ".txt is missing: army " + number +
         " is copied as savegame.3 holds it.\n";
}

// The fifth army stands in the data of the fourth, whose edit keeps it or
// loses it: where it is lost, the sixth army would be extracted as the
// fifth.
TEST_F(EditedArmyTest, AnArmyInsideAnEditedOneIsReadBackInsideIt) {
  const std::string fifth = ArmyRecord('5', ArmyData("fifth"));
  std::vector<std::string> armies = FourArmies();
  armies[3] = ArmyData("four " + fifth);
  std::string save = ArrangedSave("head", armies, "");
  save.pop_back();
  save += ArmyRecord('6', ArmyData("sixth!")) + "M";
  for (const auto& [text, warning] :
       std::vector<std::pair<std::string, std::string>>{
           {ArmyData("four, edited " + fifth), ""},
           {ArmyData("four, edited"), MisnumberedFrom(5)}}) {
    std::vector<std::string> files = armies;
    files[3] = text;
    RunResult run = BuildInChild(save, files);
    EXPECT_EQ(run.exit_code, 0) << text;
    EXPECT_EQ(run.output, ReadingLines(1, 5) + Missing(5) + ReadingLines(6, 6) +
                              Missing(6) + warning);
  }
}

}  // namespace
}  // namespace vortrane
