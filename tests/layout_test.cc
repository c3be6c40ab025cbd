// Savefiles off the layout a build relies on: build and check refuse them
// and name the place, show says where, build --force warns and builds by
// the rules; armies shorter than their mark, whose army files as extracted
// lack it; the places around an edited army from the fifth on; and over
// saves of every kind, an extraction followed by a build from its army
// files gives the savefile back byte for byte or refuses and writes
// nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

// An even length, so that army 1 may follow without a pad byte.
const std::string kHead = "head";
// Built from a count and a character, because a string made from the literal "\0" would be empty.
const std::string kPad(1, '\0');
// The "M" at its front is what a build expects at the start of the rest of the save; without it
// the tail itself would be a layout fault.
const std::string kTail = "M the rest";

// The record is 14 bytes longer than its text, 8 of header and 6 of mark: "one" gives 17 bytes,
// which behind the head run from 4 to 21.
std::string Army(char digit, std::string_view text) {
  return ArmyRecord(digit, ArmyData(text));
}

// Behind the head of 4 bytes: army 1 ends at 21, army 2 at 42, army 3 at
// 57 and army 4 at 77, so armies 2 and 4 and the tail want a pad byte.
const std::string kArmy1 = Army('1', "one");
const std::string kArmy2 = Army('2', "second");
const std::string kArmy3 = Army('3', "3");
const std::string kArmy4 = Army('4', "four!");
const std::string kUpToArmy2 = kHead + kArmy1 + kPad + kArmy2;
// Armies at 4, 22, 42 and 58, pad bytes at 21, 57 and 77, the tail at 78. A build has nothing to
// change here, so this is also what most forced builds below must arrive at.
const std::string kLaidOut = kUpToArmy2 + kArmy3 + kPad + kArmy4 + kPad + kTail;
// The fourth army one byte shorter, ending at the even offset 76.
const std::string kUpToEvenTail =
    kUpToArmy2 + kArmy3 + kPad + Army('4', "four");
// Ends at the odd offset 77 with the pad byte still missing, so whatever a case appends directly
// is out of place.
const std::string kUpToOddTail = kUpToArmy2 + kArmy3 + kPad + kArmy4;
// Army 2's data holds a whole record, which the index takes for army 3.
const std::string kArmy2Holding3 = ArmyRecord('2', ArmyData("second") + kArmy3);

// `offset` and `what` are the place and the words that build, check, the dialogue and show all
// have to give, so a change of wording in the tool is made here once for all of them.
struct LayoutCase {
  const char* name;
  std::string save;
  std::int64_t offset;
  std::string what;
  std::string forced;  // what build --force writes
};

void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }

std::vector<LayoutCase> LayoutCases() {
  return {
      {"BytesBetweenArmies",
       kUpToArmy2 + std::string(29, 'x') + kArmy3 + kArmy4 + kPad + kTail, 42,
       "29 bytes behind army 2 belong to no army, and a build would leave "
       "them out",
       kLaidOut},
      {"ATagOfNoArmyBetweenArmies",
       kUpToArmy2 + std::string("RMY9\x02\0\0\0ab", 10) + kArmy3 + kPad +
           kArmy4 + kPad + kTail,
       42,
       "10 bytes behind army 2 belong to no army, and a build would leave "
       "them out",
       kLaidOut},
      {"TwoZeroBytesBetweenArmies",
       kUpToArmy2 + std::string(2, '\0') + kArmy3 + kPad + kArmy4 + kPad +
           kTail,
       42,
       "2 bytes behind army 2 belong to no army, and a build would leave "
       "them out",
       kLaidOut},
      {"AByteBehindAPad",
       kHead + kArmy1 + kPad + "y" + kArmy2 + kArmy3 + kPad + kArmy4 + kPad +
           kTail,
       21,
       "1 byte behind army 1 and its pad byte belong to no army, and a build "
       "would leave it out",
       kLaidOut},
      {"NoPadBeforeAnArmy",
       kHead + kArmy1 + kArmy2 + kPad + kArmy3 + kPad + kArmy4 + kPad + kTail,
       21,
       "army 2 follows army 1 at this odd offset with no pad byte, and a "
       "build would put one in and move everything behind it",
       kLaidOut},
      {"AnArmyInsideTheOneBefore",
       kHead + kArmy1 + kPad + kArmy2Holding3 + kPad + kArmy4 + kPad + kTail,
       57,
       "army 2 ends here, but army 3 begins inside its data, and a build "
       "would write those bytes twice",
       kHead + kArmy1 + kPad + kArmy2Holding3 + kPad + kArmy3 + kPad + kArmy4 +
           kPad + kTail},
      {"AStrayByteAtAnEvenTail", kUpToEvenTail + "Z" + kTail, 76,
       "the rest of the save begins with neither \"M\" nor an army, and a "
       "build would leave out its first byte",
       kUpToEvenTail + kTail},
      {"TheMarkerAtAnOddTail", kUpToOddTail + kTail, 77,
       "the rest of the save begins at this odd offset with \"M\" and no pad "
       "byte, and a build would put one in",
       kUpToOddTail + kPad + kTail},
      {"AMarkReadingOnPastThePadByte",
       kUpToArmy2 + ArmyRecord('3', "[M") + "ERCA" + kArmy4 + kPad + kTail, 52,
       "army 3 is shorter than its mark \"[MERCA\", whose rest belongs to no "
       "army, and a build would keep it only behind the army as extracted",
       kUpToArmy2 + ArmyRecord('3', "[M") + "ERCA" + kArmy4 + kPad + kTail},
      {"AnArmyAtAnOddTail", kUpToOddTail + Army('5', "five") + kPad + kTail, 77,
       "the rest of the save begins at this odd offset with an army and no "
       "pad byte, and a build would put one in",
       kUpToOddTail + kPad + Army('5', "five") + kPad + kTail},
  };
}

class OffLayout : public ScratchDirTest,
                  public ::testing::WithParamInterface<LayoutCase> {
 protected:
  // The base class comes first, since the files written here belong in the directory it prepares.
  // A failed ASSERT in SetUp keeps the test body from running.
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFile("savegame.3", GetParam().save);
    // An extraction has to accept these saves; it is the build that refuses them.
    ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
    // Taken after the extraction, so that a later difference in names can come only from the
    // command under test.
    armies_ = DirectoryNames();
  }
  // The part shared by the refusal and the forced build's warning; the callers add what stands
  // before it and the line break.
  std::string Place() const {
    return "savegame.3 at " + std::to_string(GetParam().offset) + ": " +
           GetParam().what + "; see 'vortrane show 3'.";
  }
  std::vector<std::string> armies_;
};

TEST_P(OffLayout, BuildAndCheckRefuseAndWriteNothing) {
  for (const char* command : {"build", "check"}) {
    RunResult run = RunToolWith({command, "3"});
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_EQ(run.output, "") << command;
    // The whole of standard error is compared, so a second message or a further fault would fail
    // the test.
    EXPECT_EQ(run.errors, "Cannot build savegame.x: " + Place() + "\n")
        << command;
    EXPECT_EQ(DirectoryNames(), armies_) << command;
  }
}

TEST_P(OffLayout, TheDialogueRefusesAmongItsLines) {
  RunResult run = RunTool("\n3\nb\n");
  EXPECT_EQ(run.exit_code, 1);
  // In the dialogue the refusal is part of standard output, right behind the end of the prompt
  // that took the "b".
  EXPECT_NE(
      run.output.find("(b/e): Cannot build savegame.x: " + Place() + "\n"),
      std::string::npos)
      << run.output;
  EXPECT_EQ(DirectoryNames(), armies_);
}

// The player learns it before editing anything: one warning line behind
// the Wrote lines, in the build's own words, and the extraction succeeds.
TEST_P(OffLayout, AnExtractionSaysAtOnceThatABuildWouldBeRefused) {
  const std::string warning =
      "Warning: a build of savegame.3 would be refused: " + Place() + "\n";
  RunResult run = RunToolWith({"extract", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, warning);
  EXPECT_TRUE(run.output.ends_with(".txt.\n")) << run.output;
  RunResult dialogue = RunTool("\n3\ne\n");
  EXPECT_EQ(dialogue.exit_code, 0);
  EXPECT_TRUE(dialogue.output.ends_with(".txt.\n" + warning))
      << dialogue.output;
}

TEST_P(OffLayout, ShowSaysWhereBehindTheRows) {
  RunResult run = RunToolWith({"show", "3"});
  // A layout fault is something show reports, not a failure of show, so the exit code stays 0.
  EXPECT_EQ(run.exit_code, 0);
  const std::string line = "layout: at " + std::to_string(GetParam().offset) +
                           ", " + GetParam().what + "\n";
  ASSERT_GE(run.output.size(), line.size());
  EXPECT_EQ(run.output.substr(run.output.size() - line.size()), line);
}

TEST_P(OffLayout, ForcedBuildWarnsAndBuildsByTheRules) {
  RunResult run = RunToolWith({"build", "--force", "3"});
  EXPECT_EQ(run.exit_code, 0);
  // Just the first line is compared, so other warnings may follow. If there is no line break at
  // all, npos + 1 is 0 and the empty text fails the comparison.
  EXPECT_EQ(run.errors.substr(0, run.errors.find('\n') + 1),
            "Warning: " + Place() + "\n");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), GetParam().forced));
}

INSTANTIATE_TEST_SUITE_P(Saves, OffLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

// Exit code 2 marks a wrong command line, as against 1 for a refused build. On a save with no
// layout fault --force must change nothing and give no warning, wherever the option stands.
TEST_F(ScratchDirTest, ForceIsAnOptionOfBuildAndInstallAlone) {
  WriteFile("savegame.3", kLaidOut);
  for (const char* command : {"extract", "check", "show"}) {
    RunResult run = RunToolWith({command, "--force", "3"});
    EXPECT_EQ(run.exit_code, 2) << command;
    EXPECT_EQ(
        run.errors.substr(0, run.errors.find('\n')),
        std::string("vortrane: '--force' is an option of build and install, "
                    "not of ") +
            command)
        << command;
  }
  EXPECT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  for (const std::vector<std::string>& words :
       std::vector<std::vector<std::string>>{{"build", "--force", "3"},
                                             {"build", "3", "--force"}}) {
    RunResult run = RunToolWith(words);
    EXPECT_EQ(run.exit_code, 0) << words[1];
    EXPECT_EQ(run.errors, "") << words[1];
    EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), kLaidOut)) << words[1];
  }
}

// --- Armies shorter than their mark ------------------------------------------
// The validity test reads six mark bytes at the start of the data, so a
// record of fewer data bytes is valid through the rest of the mark behind
// it, which its army file as extracted does not hold.

const std::string kMark = "[MERCA";
const std::string kNoMarkLine =
    ".txt: does not begin with [MERCA, as an army must, so savegame.x would "
    "not hold it as an army.\n";

struct ShortArmyCase {
  int army;  // 1 to 4
  std::string head;
  std::size_t length;  // 0 to 5
  // The rest of the mark reads on past the place of the army's pad byte.
  bool off_layout;
};

void PrintTo(const ShortArmyCase& c, std::ostream* out) {
  *out << "army " << c.army << " of " << c.length << " bytes behind a head "
       << c.head.size() << " bytes long";
}

// kLaidOut's armies behind `head`, with `record` and what follows it in the
// place of army `army`; a pad byte before each army, and before the tail,
// that would begin at an odd offset. The pad bytes are not zero, so that
// a build shows whose it writes.
std::string SaveAround(const std::string& head, int army,
                       const std::string& record) {
  const std::string texts[] = {"one", "second", "3", "four!"};
  const std::string own_pad = "\xFF";
  std::string save = head;
  for (int number = 1; number <= 4; ++number) {
    if (number > 1 && save.size() % 2 != 0) save += own_pad;
    save += number == army
                ? record
                : Army(static_cast<char>('0' + number), texts[number - 1]);
  }
  return save + (save.size() % 2 != 0 ? own_pad : "") + kTail;
}

char Digit(const ShortArmyCase& c) { return static_cast<char>('0' + c.army); }

// The army's data: the mark cut at its length.
std::string ShortData(const ShortArmyCase& c) {
  return kMark.substr(0, c.length);
}

std::string ShortArmySave(const ShortArmyCase& c) {
  return SaveAround(
      c.head, c.army,
      ArmyRecord(Digit(c), ShortData(c)) + kMark.substr(c.length));
}

std::vector<ShortArmyCase> ShortArmyCases() {
  std::vector<ShortArmyCase> cases;
  // Behind kHead each army begins at an even offset, so that five data
  // bytes end at an odd one and the mark's last byte stands where the pad
  // byte would; behind a head of 3 bytes the first army's five end even.
  for (int army : {1, 2, 3, 4}) {
    for (std::size_t length = 0; length <= 5; ++length) {
      cases.push_back({army, kHead, length, length < 5});
    }
  }
  for (std::size_t length = 0; length <= 5; ++length) {
    cases.push_back({1, "odd", length, true});
  }
  return cases;
}

class ArmyShorterThanItsMark
    : public ScratchDirTest,
      public ::testing::WithParamInterface<ShortArmyCase> {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    save_ = ShortArmySave(GetParam());
    WriteFile("savegame.3", save_);
    ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
    ASSERT_EQ(ReadFile(ArmyFile()), ShortData(GetParam()));
    extracted_ = DirectoryContents();
  }
  std::string ArmyFile() const {
    return "army3-" + std::to_string(GetParam().army) + ".txt";
  }
  // The layout line's place, the end of the army's data, and its words.
  std::size_t DataEnd() const {
    return save_.find(std::string("RMY") + Digit(GetParam())) + 8 +
           GetParam().length;
  }
  std::string What() const {
    return "army " + std::to_string(GetParam().army) +
           " is shorter than its mark \"[MERCA\", whose rest belongs to no "
           "army, and a build would keep it only behind the army as extracted";
  }
  std::string Place() const {
    return "savegame.3 at " + std::to_string(DataEnd()) + ": " + What() +
           "; see 'vortrane show 3'.";
  }
  std::string save_;
  Files extracted_;
};

TEST_P(ArmyShorterThanItsMark, AsExtractedBuildsBackOrNamesItsPlace) {
  for (const char* command : {"build", "check"}) {
    RunResult run = RunToolWith({command, "3"});
    if (GetParam().off_layout) {
      EXPECT_EQ(run.exit_code, 1) << command;
      EXPECT_EQ(run.errors, "Cannot build savegame.x: " + Place() + "\n")
          << command;
      EXPECT_EQ(DirectoryContents(), extracted_) << command;
    } else {
      EXPECT_EQ(run.exit_code, 0) << command;
      EXPECT_EQ(run.errors, "") << command;
    }
  }
  if (!GetParam().off_layout) {
    EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save_));
  }
}

TEST_P(ArmyShorterThanItsMark, AnExtractionWarnsOnlyWhereABuildWouldRefuse) {
  RunResult run = RunToolWith({"extract", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(
      run.errors,
      GetParam().off_layout
          ? "Warning: a build of savegame.3 would be refused: " + Place() + "\n"
          : "");
}

TEST_P(ArmyShorterThanItsMark, ShowAndItsJsonNameThePlaceTheBuildNames) {
  const std::string text = RunToolWith({"show", "3"}).output;
  const nlohmann::json layout = nlohmann::json::parse(
      RunToolWith({"show", "--json", "3"}).output)["layout"];
  if (!GetParam().off_layout) {
    EXPECT_EQ(text.find("\nlayout: "), std::string::npos) << text;
    EXPECT_TRUE(layout.is_null()) << layout;
    return;
  }
  const std::string line =
      "layout: at " + std::to_string(DataEnd()) + ", " + What() + "\n";
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
  EXPECT_EQ(layout, (nlohmann::json{{"offset", DataEnd()}, {"what", What()}}));
}

TEST_P(ArmyShorterThanItsMark, ForcedAsExtractedGivesTheSaveBackByteForByte) {
  RunResult run = RunToolWith({"build", "--force", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            GetParam().off_layout ? "Warning: " + Place() + "\n" : "");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save_));
}

// Typed on, cut shorter, or the mark's case changed: the file no longer
// holds its army, and without a mark of its own it would make none.
TEST_P(ArmyShorterThanItsMark, EditedWithoutTheMarkIsRefusedForcedOrNot) {
  const std::string data = ShortData(GetParam());
  std::vector<std::string> edits = {data + "x"};
  if (!data.empty()) {
    edits.push_back(data.substr(0, data.size() - 1));
    std::string other_case = data;
    other_case.back() = static_cast<char>(std::tolower(other_case.back()));
    if (other_case != data) edits.push_back(other_case);
  }
  for (const std::string& edit : edits) {
    WriteFile(ArmyFile(), edit);
    Files edited = DirectoryContents();
    for (bool forced : {false, true}) {
      RunResult run =
          RunToolWith(forced ? std::vector<std::string>{"build", "--force", "3"}
                             : std::vector<std::string>{"build", "3"});
      EXPECT_EQ(run.exit_code, 1) << edit << forced;
      EXPECT_EQ(run.errors,
                "army3-" + std::to_string(GetParam().army) + kNoMarkLine)
          << edit << forced;
      EXPECT_EQ(DirectoryContents(), edited) << edit << forced;
    }
  }
}

// An edited army holds a mark of its own, so the rest of the savefile's
// mark belongs to no army and is left out; its even length asks for no
// pad byte behind it.
TEST_P(ArmyShorterThanItsMark, EditedWithAMarkIsBuiltWithoutTheRest) {
  WriteFile(ArmyFile(), ArmyData("edited"));
  const std::string built = SaveAround(GetParam().head, GetParam().army,
                                       Army(Digit(GetParam()), "edited"));
  RunResult run = RunToolWith({"build", "3"});
  EXPECT_EQ(run.exit_code, GetParam().off_layout ? 1 : 0);
  run = RunToolWith({"build", "--force", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors,
            GetParam().off_layout ? "Warning: " + Place() + "\n" : "");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), built));
}

INSTANTIATE_TEST_SUITE_P(Saves, ArmyShorterThanItsMark,
                         ::testing::ValuesIn(ShortArmyCases()),
                         [](const auto& test) {
                           return "Army" + std::to_string(test.param.army) +
                                  "Of" + std::to_string(test.param.length) +
                                  "BytesBehind" +
                                  std::to_string(test.param.head.size()) +
                                  "ByteHead";
                         });

// --- Around an edited army from the fifth on ---------------------------------
// The layout is checked only around the armies a build writes from their
// files, those whose files differ: from its army files as extracted each
// of these saves builds back byte for byte, and once the army is edited a
// build refuses it, or builds it by the rule, in which a byte behind the
// record that is neither "M" nor a record is its pad byte.

// Army 5 begins at 78, an even offset, behind army 4 and its pad byte.
const std::string kBeforeFifth = kUpToOddTail + kPad;

struct EditedLaterCase {
  const char* name;
  std::string save;
  int army;          // the army whose file is edited
  std::string edit;  // behind the mark
  std::int64_t offset;
  std::string what;
  std::string forced;  // what build --force writes; empty where it refuses
};

void PrintTo(const EditedLaterCase& c, std::ostream* out) { *out << c.name; }

// Army 5 holds a whole army 6 in its data.
const std::string kFifthHoldingSixth =
    kBeforeFifth + ArmyRecord('5', ArmyData("five " + Army('6', "ab"))) + kPad +
    kTail;

std::vector<EditedLaterCase> EditedLaterCases() {
  const std::string neither =
      "behind the edited army 5 stands neither \"M\" nor an army at this "
      "even offset, and a build would take the byte here for a pad byte";
  const std::string marker_odd =
      "behind the edited army 5, \"M\" stands at this odd offset with no "
      "pad byte, and a build would move it to an even offset";
  return {
      {"NeitherAtAnEvenOffsetKeptWhereItEndsOdd",
       kBeforeFifth + Army('5', "ab") + "x" + kTail, 5, "abc", 94, neither,
       kBeforeFifth + Army('5', "abc") + "x" + kTail},
      {"NeitherAtAnEvenOffsetDroppedWhereItEndsEven",
       kBeforeFifth + Army('5', "ab") + "x" + kTail, 5, "abcd", 94, neither,
       kBeforeFifth + Army('5', "abcd") + kTail},
      {"TheMarkerAtAnOddOffsetWithoutPad",
       kBeforeFifth + Army('5', "abc") + kTail, 5, "abcde", 95, marker_odd,
       kBeforeFifth + Army('5', "abcde") + kPad + kTail},
      {"AnArmyAtAnOddOffsetWithoutPad",
       kBeforeFifth + Army('5', "abc") + Army('6', "six") + kTail, 5, "abcde",
       95,
       "behind the edited army 5, an army stands at this odd offset with no "
       "pad byte, and a build would move it to an even offset",
       kBeforeFifth + Army('5', "abcde") + kPad + Army('6', "six") + kTail},
      {"APadByteBeforeNeither",
       kBeforeFifth + Army('5', "abc") + "\x5Ayz" + kTail, 5, "abcde", 95,
       "behind the edited army 5, a byte at this odd offset is followed by "
       "neither \"M\" nor an army, and a build would take it for a pad byte",
       kBeforeFifth + Army('5', "abcde") + "\x5Ayz" + kTail},
      {"InsideTheFourth",
       kUpToArmy2 + kArmy3 + kPad +
           ArmyRecord('4', ArmyData("four " + Army('5', "ab"))) + kPad + kTail,
       5, "abc", 93,
       "the edited army 5 ends here, but it begins inside the data of army "
       "4, and no build can write it without changing army 4",
       ""},
      {"HoldingTheSixth", kFifthHoldingSixth, 5, "five", 113,
       "the edited army 5 ends here, but army 6 begins inside its data, and "
       "no build can write it without changing army 6",
       ""},
      {"InsideTheFifth", kFifthHoldingSixth, 6, "abc", 113,
       "the edited army 6 ends here, but it begins inside the data of army "
       "5, and no build can write it without changing army 5",
       ""},
  };
}

class OffLayoutAroundAnEdit
    : public ScratchDirTest,
      public ::testing::WithParamInterface<EditedLaterCase> {
 protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    WriteFile("savegame.3", GetParam().save);
    const RunResult extract = RunToolWith({"extract", "3"});
    ASSERT_EQ(extract.exit_code, 0);
    extraction_errors_ = extract.errors;
    extracted_ = DirectoryContents();
  }
  void Edit() const {
    WriteFile("army3-" + std::to_string(GetParam().army) + ".txt",
              ArmyData(GetParam().edit));
  }
  std::string Place() const {
    return "savegame.3 at " + std::to_string(GetParam().offset) + ": " +
           GetParam().what + "; see 'vortrane show 3'.";
  }
  Files extracted_;
  std::string extraction_errors_;
};

// An extraction leaves no army edited, so it warns of no refusal that
// only an edit would bring.
TEST_P(OffLayoutAroundAnEdit, AsExtractedBuildsBackByteForByte) {
  EXPECT_EQ(extraction_errors_, "");
  for (const char* command : {"build", "check"}) {
    RunResult run = RunToolWith({command, "3"});
    EXPECT_EQ(run.exit_code, 0) << command;
    EXPECT_EQ(run.errors, "") << command;
  }
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), GetParam().save));
  const std::string map = RunToolWith({"show", "3"}).output;
  EXPECT_EQ(map.find("\nlayout: "), std::string::npos) << map;
}

TEST_P(OffLayoutAroundAnEdit, EditedIsRefusedAndNamedByShow) {
  Edit();
  const Files edited = DirectoryContents();
  for (const char* command : {"build", "check"}) {
    RunResult run = RunToolWith({command, "3"});
    EXPECT_EQ(run.exit_code, 1) << command;
    EXPECT_EQ(run.errors, "Cannot build savegame.x: " + Place() + "\n")
        << command;
    EXPECT_EQ(DirectoryContents(), edited) << command;
  }
  const std::string text = RunToolWith({"show", "3"}).output;
  const std::string line = "layout: at " + std::to_string(GetParam().offset) +
                           ", " + GetParam().what + "\n";
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
  const nlohmann::json layout = nlohmann::json::parse(
      RunToolWith({"show", "--json", "3"}).output)["layout"];
  EXPECT_EQ(layout, (nlohmann::json{{"offset", GetParam().offset},
                                    {"what", GetParam().what}}));
}

TEST_P(OffLayoutAroundAnEdit, ForcedBuildsByTheRuleUnlessNoRuleCan) {
  Edit();
  const Files edited = DirectoryContents();
  RunResult run = RunToolWith({"build", "--force", "3"});
  if (GetParam().forced.empty()) {
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.errors, "Cannot build savegame.x: " + Place() + "\n");
    EXPECT_EQ(DirectoryContents(), edited);
    return;
  }
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "Warning: " + Place() + "\n");
  EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), GetParam().forced));
}

INSTANTIATE_TEST_SUITE_P(Saves, OffLayoutAroundAnEdit,
                         ::testing::ValuesIn(EditedLaterCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

// A forced build takes the save off the layout before the tail, but not
// the edited army that no rule can place behind it; without --force the
// first place is named.
TEST_F(ScratchDirTest, AnEditNoRuleCanPlaceIsRefusedBesideOtherPlaces) {
  std::string save = kFifthHoldingSixth;
  save.insert(kUpToArmy2.size(), "zz");
  WriteFile("savegame.3", save);
  ASSERT_EQ(RunToolWith({"extract", "3"}).exit_code, 0);
  WriteFile("army3-5.txt", ArmyData("five"));
  EXPECT_EQ(RunToolWith({"build", "3"}).errors,
            "Cannot build savegame.x: savegame.3 at 42: 2 bytes behind army 2 "
            "belong to no army, and a build would leave them out; see "
            "'vortrane show 3'.\n");
  EXPECT_EQ(RunToolWith({"build", "--force", "3"}).errors,
            "Cannot build savegame.x: savegame.3 at 115: the edited army 5 "
            "ends here, but army 6 begins inside its data, and no build can "
            "write it without changing army 6; see 'vortrane show 3'.\n");
  EXPECT_FALSE(FileExists("savegame.x"));
}

// --- The round trip ---------------------------------------------------------

struct SaveCase {
  // There is no expected result, because one rule holds for all the cases: the same bytes back, or
  // a refusal.
  const char* name;
  std::string save;
};

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.name; }

// Bytes 6 and 7 lie between the length and the data. `bytes` has to be two long, or the data would
// shift away from offset 8.
std::string WithReservedBytes(std::string record, std::string_view bytes) {
  record.replace(6, 2, bytes);
  return record;
}

std::vector<SaveCase> SaveCases() {
  std::vector<SaveCase> cases;
  for (const LayoutCase& c : LayoutCases()) cases.push_back({c.name, c.save});
  for (const EditedLaterCase& c : EditedLaterCases()) {
    cases.push_back({c.name, c.save});
  }
  std::string many_tags;
  for (int i = 0; i < 40; ++i) many_tags += "RMY ";
  const std::string odd_digits = kHead + Army('1', "one") + kPad +
                                 Army('3', "second") +
                                 WithReservedBytes(Army('4', "3"), "\x07\x01") +
                                 kPad + Army('6', "four!") + kPad + kTail;
  const std::string own_pads = kHead + kArmy1 + "\x5A" + kArmy2 + kArmy3 +
                               "\xFF" + kArmy4 + "\x01" + kTail;
  const std::vector<SaveCase> more = {
      {"LaidOut", kLaidOut},
      {"DigitsAndReservedBytesOfTheirOwn", odd_digits},
      {"PadBytesOfTheirOwn", own_pads},
      {"AnOddHead", "odd" + Army('1', "one!") + kPad + kArmy2 + kArmy3 + kPad +
                        kArmy4 + kPad + kTail},
      {"AnEmptyTail", kUpToOddTail},
      {"AFifthArmyRightBehind", kUpToEvenTail + Army('5', "5") + kPad + kTail},
      {"ArmiesBeyondTheFourth",
       kUpToOddTail + kPad + Army('5', "fifth") + Army('6', "sixth!") + kTail},
      {"MoreTagsThanTheTableHolds", kLaidOut + many_tags},
      {"AnArmyShorterThanItsMark",
       kUpToArmy2 + kArmy3 + kPad + ArmyRecord('4', ArmyData(""), 4) + kTail},
      {"TheFourthPastTheEnd",
       kUpToArmy2 + kArmy3 + kPad + ArmyRecord('4', ArmyData("four"), 100)},
      {"ThreeArmies", kUpToArmy2 + kArmy3 + kPad + kTail},
      {"NoArmy", "no army in here at all"},
      {"TheSample",
       ReadFile(std::string(VORTRANE_SOURCE_DIR) + "/sample/savegame.3")},
  };
  cases.insert(cases.end(), more.begin(), more.end());
  return cases;
}

class RoundTrip : public ScratchDirTest,
                  public ::testing::WithParamInterface<SaveCase> {};

TEST_P(RoundTrip, GivesTheSaveBackOrRefusesAndWritesNothing) {
  WriteFile("savegame.3", GetParam().save);
  // The exit code is left unchecked, since a save without armies is among the cases. The names are
  // listed after this step, so that files it wrote do not count against the build.
  RunToolWith({"extract", "3"});
  const std::vector<std::string> before = DirectoryNames();
  RunResult run = RunToolWith({"build", "3"});
  if (run.exit_code == 0) {
    EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), GetParam().save));
  } else {
    // A refusal is exit code 1; another code, such as that of a wrong command line, fails.
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(DirectoryNames(), before);
  }
}

// What the extraction says of a build is what the build from its army
// files then does: the warning names the build's refusal, ending where
// the map shows the place, and no warning comes before a build that
// succeeds.
TEST_P(RoundTrip, AnExtractionWarnsExactlyWhereTheBuildIsRefused) {
  WriteFile("savegame.3", GetParam().save);
  const RunResult extract = RunToolWith({"extract", "3"});
  if (extract.exit_code != 0) return;  // no army to extract
  const RunResult build = RunToolWith({"build", "3"});
  const std::string warned =
      "Warning: a build of savegame.3 would be refused: ";
  const std::string refused = "Cannot build savegame.x: ";
  const std::string see = "; see 'vortrane show 3'.";
  if (build.exit_code == 0) {
    EXPECT_EQ(extract.errors.find(warned), std::string::npos) << extract.errors;
    return;
  }
  ASSERT_TRUE(build.errors.starts_with(refused)) << build.errors;
  std::string why = build.errors.substr(refused.size());
  why.pop_back();  // the line end
  if (!why.ends_with(see)) why = why.substr(0, why.size() - 1) + see;
  ASSERT_FALSE(extract.errors.empty());
  EXPECT_EQ(Lines(extract.errors).back(), warned + why);
}

INSTANTIATE_TEST_SUITE_P(Saves, RoundTrip, ::testing::ValuesIn(SaveCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace vortrane
