// Strange savefiles, army files and answers, tried on the built tool from
// outside: each run must end as the rules say or with one clear line, and
// leave every file as it was or complete.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanner/scanner.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

// AfterSavePrompt takes the prompt's length from sizeof, so this must stay an array: of a pointer,
// sizeof would give the size of an address.
constexpr char kSavePrompt[] =
    "Which Savefile do you want to modify? Enter the number in the file "
    "extension: ";
// kExtracted and kBuilt begin with this string, so it must stay above them: strings at namespace
// scope in one source file are constructed in the order of their definitions.
const std::string kModePrompt = "Build save or extract armies? (b/e): ";
const std::string kExtracted =
    kModePrompt +
    "Wrote army3-1.txt.\nWrote army3-2.txt.\nWrote army3-3.txt.\n"
    "Wrote army3-4.txt.\n";
const std::string kBuilt =
    kModePrompt +
    "Reading  ARMY3-1\nReading  ARMY3-2\nReading  ARMY3-3\nReading  ARMY3-4\n";

// Armies of 9, 12, 7 and 11 bytes, as ArmyData puts a mark of 6 bytes before each text. Odd and
// even lengths are mixed, and no two armies are alike, so a mix-up shows.
std::vector<std::string> FourArmies() {
  return {ArmyData("one"), ArmyData("second"), ArmyData("3"),
          ArmyData("four!")};
}

// `save` is a single character because the tool puts just the first one of the save number into
// the name; for kLongestSaveNumber that is the '+'.
Files ArmyFiles(const std::vector<std::string>& armies, char save = '3') {
  Files files;
  for (std::size_t i = 0; i < armies.size(); ++i) {
    files[std::string("army") + save + "-" + std::to_string(i + 1) + ".txt"] =
        armies[i];
  }
  return files;
}

Files Joined(Files files, const Files& more) {
  for (const auto& [name, bytes] : more) files[name] = bytes;
  return files;
}

// Cuts off everything through the first save prompt, the opening screen included. Without a prompt
// the result is a text that no case expects, so the comparison fails with the reason in view. The
// 1 taken off is the closing zero that sizeof counts.
std::string AfterSavePrompt(const std::string& output) {
  const std::size_t start = output.find(kSavePrompt);
  return start == std::string::npos
             ? "<no save prompt>"
             : output.substr(start + sizeof kSavePrompt - 1);
}

// Every byte of a savefile reaches the console as its glyph, never as a
// code that the terminal would act on.
bool HoldsControlCodes(const std::string& output) {
  // Where char is signed, a byte from 0x80 up is negative and would compare below 0x20. The cast
  // prevents that, as the UTF-8 form of a glyph may consist of such bytes.
  for (char c : output) {
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n') return true;
  }
  return false;
}

// One run of the tool. A file of `before` that `written` does not name must keep its bytes, so a
// refusal is checked by leaving `written` empty.
struct BadInput {
  const char* name;
  Files before;
  std::string answers;  // after the key that leaves the opening screen
  int exit_code;
  std::string said;  // after the save prompt
  Files written;     // the files the run must leave new or changed
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BadInput. Without it a failure would print the struct's raw bytes instead of the case's name.
void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

class BadInputTest : public ScratchDirTest,
                     public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, EndsAsTheRulesSayAndLosesNothing) {
  const BadInput& c = GetParam();
  for (const auto& [name, bytes] : c.before) WriteFile(name, bytes);
  RunResult run = RunTool("\n" + c.answers);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(AfterSavePrompt(run.output), c.said);
  EXPECT_FALSE(HoldsControlCodes(run.output));
  Files now = DirectoryContents();
  // Where the army files came from is another matter than bad input.
  std::erase_if(now, [](const auto& file) {
    return file.first.ends_with("-origin.txt");
  });
  const Files wanted = Joined(c.before, c.written);
  // Equal counts, together with the presence of each wanted file, prove that the run left no other
  // file behind.
  EXPECT_EQ(now.size(), wanted.size());
  for (const auto& [name, bytes] : wanted) {
    EXPECT_TRUE(now.count(name) && SameBytes(now.at(name), bytes)) << name;
  }
}

// The 9 bytes cut off are the 4 of "tail" and more, so the end of the fourth army is lost while
// its length still counts it.
std::string FourthPastTheEnd() {
  std::string save = ArrangedSave("h", FourArmies(), "tail");
  return save.substr(0, save.size() - 9);
}

// The last argument of ArmyRecord, 0, stands in the record as the length, though the mark of 6
// bytes follows. The first army begins at 12: 4 bytes of "head" and 8 of the record before its
// data.
std::string ZeroLengths() {
  return "head" + ArmyRecord('1', ArmyData(""), 0) +
         ArmyRecord('2', ArmyData("x"), 0) + ArmyRecord('3', ArmyData(""), 0) +
         ArmyRecord('4', ArmyData(""), 0) + "Mtail";
}

// Each record is 15 bytes, 8 before the data and 7 of army. ArmyRecord gets '1' every time, so the
// numbers 1 to 30 of the extracted files can come from the order in the save alone.
std::string ManyTags(int count) {
  std::string save;
  for (int i = 0; i < count; ++i)
    save += ArmyRecord('1', ArmyData(std::to_string(i % 10)));
  return save + std::string(16, '.');
}

// What an extraction from ManyTags(40) says. Offset 15 is the end of army 1, whose 7 bytes begin
// at 8.
std::string ThirtyExtracted() {
  std::string said =
      "Warning: savegame.3 holds more than 30 army tags; those "
      "behind the 30th are passed over.\n" +
      kModePrompt;
  for (int i = 1; i <= 30; ++i)
    said += "Wrote army3-" + std::to_string(i) + ".txt.\n";
  // The armies stand one right behind the other, with no pad byte.
  return said +
         "Warning: a build of savegame.3 would be refused: savegame.3 at 15: "
         "army 2 follows army 1 at this odd offset with no pad byte, and a "
         "build would put one in and move everything behind it; see "
         "'vortrane show 3'.\n";
}

// `i` counts from 0 as in ManyTags, so army3-11.txt holds the digit 0, from i = 10. The armies
// behind the 30th must leave no file.
Files FirstThirty() {
  Files files;
  for (int i = 0; i < 30; ++i) {
    files["army3-" + std::to_string(i + 1) + ".txt"] =
        ArmyData(std::to_string(i % 10));
  }
  return files;
}

// The sizes include the mark, so each must be 6 or more: a smaller one would wrap round in the
// unsigned subtraction. For 65535 the text is 65529 letters long. The fourth army keeps its 11
// bytes.
std::vector<std::string> ArmiesOfSizes(std::size_t a, std::size_t b,
                                       std::size_t c) {
  std::vector<std::string> armies = FourArmies();
  armies[0] = ArmyData(std::string(a - 6, 'a'));
  armies[1] = ArmyData(std::string(b - 6, 'b'));
  armies[2] = ArmyData(std::string(c - 6, 'c'));
  return armies;
}

// A mission name of control codes, terminal escapes and high bytes, the
// 8-bit escape 0x9B among them.
std::string StrangeMissionName() {
  // The length 21 is given because the name begins with a zero byte, at which a plain C string
  // would end. It must change with the literal.
  const std::string name(
      "\x00\x07\x08\t\n\r\x1b[2J\x1b]0;x\x07\x7f\x80\x9b\xc4\xff", 21);
  std::string save = std::string(20, 'h') + name;
  // The name has 21 of the field's 32 bytes; the other 11 become 0x9B, so no zero closes the
  // field.
  save.resize(20 + 32, '\x9b');
  // 188 bytes of 0xFF lead from offset 52 to 240, where the money stands, low byte first: 0x10
  // 0x27 is 0x2710, or 10000.
  save += std::string(240 - save.size(), '\xFF') + "\x10\x27";
  return ArrangedSave(save, FourArmies(), "tail");
}

// Value 7, but "savegame." and it, cut to 255 characters, would name the
// save of number 0.
const std::string kTooLongSaveNumber = std::string(254, '0') + "7";
// With "savegame." the number makes 264 characters; cut to 255, they keep 246 zeros and lose the
// 7. The case puts one savefile under this name and one under savegame.7, so a tool that cut the
// name or went by the value would open one of them instead of refusing.
const std::string kCutSaveName =
    ("savegame." + kTooLongSaveNumber).substr(0, 255);
// Exactly as long as a name can be with "savegame." before it.
const std::string kLongestSaveNumber = "+" + std::string(244, '0') + "3";

// Many of the numbers sit at the edge of a rule. A record that claims 60000 bytes with 15 present
// ends 59985 short. An army of 65535 bytes, the most that 16 bits can count, is built, and one of
// 65536 refused. A mode letter behind 254 others is seen; behind 255 it is not, and the run
// extracts. The last argument makes the case names part of the test names, so they must be unique
// and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInputTest,
    ::testing::Values(
        BadInput{"RecordPastTheEnd",
                 {{"savegame.3",
                   "head" + ArmyRecord('1', ArmyData("only this"), 60000)}},
                 "3\ne\n",
                 0,
                 kModePrompt + "Wrote army3-1.txt.\n"
                               "Warning: savegame.3 ends 59985 bytes before "
                               "the end of army 1.\n"
                               "Warning: a build of savegame.3 would be "
                               "refused: savegame.3 holds 1 valid armies, and "
                               "the rest of the save begins behind the "
                               "fourth; see 'vortrane show 3'.\n",
                 {{"army3-1.txt", ArmyData("only this")}}},
        BadInput{"FourthPastTheEndIsNotBuilt",
                 Joined({{"savegame.3", FourthPastTheEnd()},
                         {"savegame.x", "earlier"}},
                        ArmyFiles(FourArmies())),
                 "3\nb\n",
                 1,
                 kModePrompt + "Cannot build savegame.x: the fourth army of "
                               "savegame.3 reaches "
                               "past the end of the file.\n",
                 {}},
        BadInput{"ZeroLengthsGiveEmptyArmyFiles",
                 {{"savegame.3", ZeroLengths()}},
                 "3\ne\n",
                 0,
                 kExtracted + "Warning: a build of savegame.3 would be "
                              "refused: savegame.3 at 12: army 1 is shorter "
                              "than its mark \"[MERCA\", whose rest belongs "
                              "to no army, and a build would keep it only "
                              "behind the army as extracted; see 'vortrane "
                              "show 3'.\n",
                 ArmyFiles({"", "", "", ""})},
        // The records are valid only through the mark behind them, which
        // stands where the next army would begin: the empty army files hold
        // their armies as extracted, and the savefile is off the layout.
        BadInput{
            "ZeroLengthsAreNotRebuiltFromEmptyArmyFiles",
            Joined({{"savegame.3", ZeroLengths()}, {"savegame.x", "earlier"}},
                   ArmyFiles({"", "", "", ""})),
            "3\nb\n",
            1,
            kModePrompt + "Cannot build savegame.x: savegame.3 at 12: army 1 "
                          "is shorter than its mark \"[MERCA\", whose rest "
                          "belongs to no army, and a build would keep it "
                          "only behind the army as extracted; see 'vortrane "
                          "show 3'.\n",
            {}},
        BadInput{"ThirtyOneTagsAndMore",
                 {{"savegame.3", ManyTags(40)}},
                 "3\ne\n",
                 0,
                 ThirtyExtracted(),
                 FirstThirty()},
        BadInput{
            "FewerThanFourArmiesAreNotBuilt",
            Joined({{"savegame.3",
                     ArrangedSave("h",
                                  {ArmyData("1"), ArmyData("2"), ArmyData("3")},
                                  "t")},
                    {"savegame.x", "earlier"}},
                   ArmyFiles({ArmyData("1"), ArmyData("2"), ArmyData("3")})),
            "3\nb\n",
            1,
            kModePrompt + "Cannot build savegame.x: savegame.3 holds 3 valid "
                          "armies, and the "
                          "rest of the save begins behind the fourth.\n",
            {}},
        BadInput{"ArmyFilesOfTheLargestSizes",
                 Joined({{"savegame.3", ArrangedSave("h", FourArmies(), "t")}},
                        ArmyFiles(ArmiesOfSizes(64513, 65535, 6))),
                 "3\nb\n",
                 0,
                 kBuilt,
                 {{"savegame.x",
                   ArrangedSave("h", ArmiesOfSizes(64513, 65535, 6), "t")}}},
        BadInput{"AnArmyFileTooLargeForARecord",
                 Joined({{"savegame.3", ArrangedSave("h", FourArmies(), "t")},
                         {"savegame.x", "earlier"}},
                        ArmyFiles(ArmiesOfSizes(100, 65536, 10))),
                 "3\nb\n",
                 1,
                 kModePrompt + "army3-2.txt: is 65536 bytes long; an army "
                               "holds at most 65535.\n",
                 {}},
        BadInput{"ASaveNumberOfManyDigits",
                 {{"savegame.3", ArrangedSave("h", FourArmies(), "t")}},
                 std::string(300, '3') + "\ne\n",
                 0,
                 "Come on, cut the crap ...\n",
                 {}},
        BadInput{"ASaveNumberTooLongForAName",
                 {{kCutSaveName, ArrangedSave("h", FourArmies(), "t")},
                  {"savegame.7", ArrangedSave("h", FourArmies(), "t")}},
                 kTooLongSaveNumber + "\ne\n",
                 1,
                 "The save number is too long: a savefile's name holds at "
                 "most 255 characters.\n",
                 {}},
        BadInput{
            "ASaveNumberThatFillsTheName",
            {{"savegame." + kLongestSaveNumber,
              ArrangedSave("h", FourArmies(), "t")}},
            kLongestSaveNumber + "\ne\n",
            0,
            kModePrompt +
                "Wrote army+-1.txt.\nWrote army+-2.txt.\nWrote army+-3.txt.\n"
                "Wrote army+-4.txt.\n",
            ArmyFiles(FourArmies(), '+')},
        BadInput{"BlanksPastTheLimitAfterTheSaveNumber",
                 {{"savegame.3", ArrangedSave("h", FourArmies(), "t")}},
                 "3" + std::string(300, ' ') + "x\ne\n",
                 0,
                 kExtracted,
                 ArmyFiles(FourArmies())},
        BadInput{"AModeLetterPastTheLimitIsNotSeen",
                 {{"savegame.3", ArrangedSave("h", FourArmies(), "t")}},
                 "3\n" + std::string(255, 'x') + "b\n",
                 0,
                 kExtracted,
                 ArmyFiles(FourArmies())},
        BadInput{"AModeLetterAtTheLimitIsSeen",
                 Joined({{"savegame.3", ArrangedSave("h", FourArmies(), "t")}},
                        ArmyFiles(FourArmies())),
                 "3\n" + std::string(254, 'x') + "b\n",
                 0,
                 kBuilt,
                 {{"savegame.x", ArrangedSave("h", FourArmies(), "t")}}},
        BadInput{"ControlAndHighBytesInTheMissionName",
                 {{"savegame.3", StrangeMissionName()}},
                 "3\ne\n",
                 0,
                 kExtracted,
                 ArmyFiles(FourArmies())}),
    [](const auto& test) { return std::string(test.param.name); });

class WindowEdgeTest : public ScratchDirTest {};

// The scan carries the bytes from window index kScanWindowData - 7 to the
// next window: the first carry stands at offset kScanWindowData - 8, the
// second kScanWindowData - 8 bytes later.
TEST_F(WindowEdgeTest, ATagAtAnyOffsetAroundARefillIsFound) {
  // 64512 - 8 = 64504, the offset of window index 65505 - 1000 = 64505, as index 1 holds offset 0.
  // ScanBase grows by as much, which puts the second carry at 129008.
  const std::int64_t first_carry = kScanWindowData - 8;
  std::vector<std::int64_t> offsets;
  // Twelve bytes either way is more than the margin of 8, so the tag falls before a carry, across
  // it and behind it. As the two refills take turns, each save differs in length from the one
  // before by tens of thousands of bytes, and a savegame.x left from the last round cannot pass
  // for the new one.
  for (std::int64_t d = -12; d <= 12; ++d) {
    offsets.push_back(first_carry + d);
    offsets.push_back(2 * first_carry + d);
  }
  for (std::int64_t offset : offsets) {
    SCOPED_TRACE("army tag at offset " + std::to_string(offset));
    // A stray tag just before the army's, so that the two share a window or
    // straddle the carry together.
    std::string head(static_cast<std::size_t>(offset), 'h');
    // Three bytes replace three, so the head keeps its length and the army's offset stays as
    // chosen.
    head.replace(head.size() - 4, 3, "RMY");
    const std::string save = ArrangedSave(head, FourArmies(), "tail");
    WriteFile("savegame.3", save);
    RunResult extract = RunTool("\n3\ne\n");
    EXPECT_EQ(AfterSavePrompt(extract.output), kExtracted);
    EXPECT_TRUE(SameBytes(ReadFile("army3-1.txt"), FourArmies()[0]));
    // The build must come after the extraction, whose army files it reads unedited; savegame.x
    // then has to equal the save byte for byte. That also covers armies 2 to 4, which are not
    // compared one by one.
    RunResult build = RunTool("\n3\nb\n");
    EXPECT_EQ(AfterSavePrompt(build.output), kBuilt);
    EXPECT_TRUE(SameBytes(ReadFile("savegame.x"), save));
  }
}

}  // namespace
}  // namespace vortrane
