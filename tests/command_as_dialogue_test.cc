// Each command against the dialogue's own run on the same files: extract
// and build write the same lines, files and exit code, and list is the
// dialogue's catalogue.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;
// Every file under the current directory with its bytes (TreeContents).
using Snapshot = Files;

// The prompts are found by their text, so these must match what the tool writes to the byte. They
// are arrays, not pointers, because the code below takes their lengths with sizeof, which counts
// the closing null as well.
constexpr char kSavePrompt[] =
    "Which Savefile do you want to modify? Enter the number in the file "
    "extension: ";
constexpr char kModePrompt[] = "Build save or extract armies? (b/e): ";
constexpr char kKeyPrompt[] = "Any key to continue...\n";

// What the dialogue writes from its save prompt on, without its prompts:
// the lines a command writes.
std::string AfterThePrompts(const std::string& output) {
  std::size_t start = output.find(kSavePrompt);
  // Without this return, npos would wrap around in the sum below and give a piece of the output
  // that looks like a result. The marker text makes the comparison fail and says why.
  if (start == std::string::npos) return "<no save prompt>";
  std::string lines = output.substr(start + sizeof kSavePrompt - 1);
  const std::size_t mode = lines.find(kModePrompt);
  // Only the first mode prompt is taken out, and its absence is no error, since a run may end
  // before it asks.
  if (mode != std::string::npos) lines.erase(mode, sizeof kModePrompt - 1);
  return lines;
}

// `lines` without the lines of `removed`, which must stand in it in order.
std::string Without(const std::string& lines, const std::string& removed) {
  // Each line is cut from the copy, and the next search begins at the cut, which is how the order
  // is enforced. From "a\nb\nc\n", removing "b\n" cuts at 2 and leaves "a\nc\n"; the next line is
  // then looked for from "c" on.
  std::string rest = lines;
  std::size_t from = 0;
  std::size_t line_start = 0;
  while (line_start < removed.size()) {
    // The 1 takes the newline into the line, so `removed` has to end with one: npos + 1 is 0,
    // which would send line_start back to the beginning.
    const std::size_t line_end = removed.find('\n', line_start) + 1;
    const std::string line = removed.substr(line_start, line_end - line_start);
    const std::size_t at = rest.find(line, from);
    if (at == std::string::npos) return "<missing: " + line + ">";
    rest.erase(at, line.size());
    from = at;
    line_start = line_end;
  }
  return rest;
}

// 33 tags, one behind the other: the last three are passed over.
void ManyTags() {
  std::vector<std::string> armies(33, ArmyData("x"));
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
}

// The last record's length reaches past the end of the file.
void SaveShortOfData() {
  std::string save = ArrangedSave("h", SceneArmies(), "tail");
  // The record gives a length of 100, but ArmyData("cut") is only 9 bytes, 3 of text and 6 around
  // it, which leaves the 91 missing bytes the expected warning names.
  save += ArmyRecord('5', ArmyData("cut"), 100);
  WriteFile("savegame.3", save);
}

void SaveNumberedHex() {
  WriteFile("savegame.$1f", ArrangedSave("h", SceneArmies(), "t"));
  // Army files carry only the first character of the save's number, here the "$" of "$1f"; save
  // -$3 below has "--" for the same reason.
  WriteArmyFiles("$-", SceneArmies());
}

void SaveNumberedNegative() {
  // No army files are written here, since the cases that use this scene only extract.
  WriteFile("savegame.-1", ArrangedSave("h", SceneArmies(), "t"));
}

void SaveNumberedNegativeHex() {
  WriteFile("savegame.-$3", ArrangedSave("h", SceneArmies(), "t"));
  WriteArmyFiles("--", SceneArmies());
}

// A valid save number that fills a savefile's name.
const std::string kFillingNumber = std::string(245, '0') + "3";

void SaveNumberedToFillTheName() {
  // The number is 245 zeros and a 3, 246 characters; with the 9 of "savegame." the name comes to
  // 255, the usual limit for a file name.
  WriteFile("savegame." + kFillingNumber,
            ArrangedSave("h", SceneArmies(), "t"));
}

struct SameRunCase {
  // Made twice, once for each run, so it must give the same files each time in an empty directory.
  Scene scene;
  std::string typed_number;  // as typed at the save prompt
  // Upper case, the whole word and an empty answer occur among the cases too; the empty one goes
  // with extract.
  const char* mode;          // as typed at the mode prompt
  Words words;
  // The dialogue writes these lines to standard output among its others, so the test takes them
  // out there before it compares.
  std::string errors;  // the lines the command writes to standard error
};

// GoogleTest finds this by argument-dependent lookup and names the scene in a failure instead of
// dumping the object's bytes.
void PrintTo(const SameRunCase& c, std::ostream* out) { *out << c.scene.name; }

class CommandAsDialogue : public ScratchDirTest,
                          public ::testing::WithParamInterface<SameRunCase> {};

// The dialogue runs first and its files are kept as a snapshot; then the directory is emptied and
// the scene made again, so that the command meets the same files and not the dialogue's results.
TEST_P(CommandAsDialogue, WritesTheSameLinesFilesAndExitCode) {
  const SameRunCase& c = GetParam();
  c.scene.make();
  // The first newline answers the key prompt, so save 3 with mode e is typed as "\n3\ne\n".
  RunResult dialogue = RunTool("\n" + c.typed_number + "\n" + c.mode + "\n");
  const Snapshot after_dialogue = TreeContents();
  ClearDirectory();
  c.scene.make();
  RunResult command = RunToolWith(c.words);
  EXPECT_EQ(command.exit_code, dialogue.exit_code);
  EXPECT_EQ(command.errors, c.errors);
  // The expected output is derived from the dialogue's: prompts out first, then the lines the
  // command sent to standard error. What is left must match exactly, so a line written to both
  // streams, or in another order, fails.
  EXPECT_EQ(command.output,
            Without(AfterThePrompts(dialogue.output), command.errors));
  EXPECT_EQ(TreeContents(), after_dialogue);
}

// The number and mode typed in a case must ask for the same work as its words. Several cases
// differ only in how the words are put, with "--" or -C before the command or the number, and
// still have to match the plain dialogue. The scene names become test names, so they must be
// unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Commands, CommandAsDialogue,
    ::testing::Values(
        SameRunCase{{"extract", FourArmySave}, "3", "e", {"extract", "3"}, ""},
        SameRunCase{
            {"build", FourArmySaveEdited}, "3", "b", {"build", "3"}, ""},
        SameRunCase{{"editor_damage", EditorDamagedArmyFiles},
                    "3",
                    "b",
                    {"build", "3"},
                    "Warning: army3-1.txt ends lines with LF alone where its "
                    "army ended them with CR LF: the game may not read its "
                    "lines.\n"
                    "Warning: army3-2.txt has blanks where its army had tabs: "
                    "an editor expanded them, and the game finds an army's "
                    "fields by its tabs.\n"},
        SameRunCase{{"beyond_the_fourth", SixArmySaveAsExtracted},
                    "3",
                    "B",
                    {"build", "3"},
                    ""},
        SameRunCase{
            {"refused", ThreeArmySave},
            "3",
            "b",
            {"build", "3"},
            "Cannot build savegame.x: savegame.3 holds 3 valid armies, and "
            "the rest of the save begins behind the fourth.\n"},
        SameRunCase{{"missing_army_file", MissingArmyFile},
                    "3",
                    "b",
                    {"build", "3"},
                    "army3-4.txt: cannot open: No such file or directory\n"},
        SameRunCase{{"missing_savefile", FourArmySave},
                    "4",
                    "e",
                    {"extract", "4"},
                    "savegame.4: cannot open: No such file or directory\n"},
        SameRunCase{{"tags_passed_over", ManyTags},
                    "3",
                    "e",
                    {"extract", "3"},
                    "Warning: savegame.3 holds more than 30 army tags; those "
                    "behind the 30th are passed over.\n"},
        SameRunCase{{"short_of_data", SaveShortOfData},
                    "3",
                    "e",
                    {"extract", "3"},
                    "Warning: savegame.3 ends 91 bytes before the end of "
                    "army 5.\n"},
        SameRunCase{{"trimmed_number", SaveNumberedTwelve},
                    "  12\t",
                    "e",
                    {"extract", "  12\t"},
                    ""},
        SameRunCase{{"hexadecimal_number", SaveNumberedHex},
                    "$1f",
                    "build",
                    {"build", "$1f"},
                    ""},
        SameRunCase{{"negative_number", SaveNumberedNegative},
                    "-1",
                    "",
                    {"extract", "-1"},
                    ""},
        SameRunCase{{"negative_hexadecimal_number", SaveNumberedNegativeHex},
                    "-$3",
                    "e",
                    {"extract", "-$3"},
                    ""},
        SameRunCase{{"negative_hexadecimal_build", SaveNumberedNegativeHex},
                    "-$3",
                    "b",
                    {"build", "-$3"},
                    ""},
        SameRunCase{{"end_of_options", FourArmySaveEdited},
                    "3",
                    "b",
                    {"--", "build", "3"},
                    ""},
        SameRunCase{{"end_of_options_after_directory", FourArmySave},
                    "3",
                    "e",
                    {"-C", ".", "--", "extract", "3"},
                    ""},
        SameRunCase{{"end_of_options_before_number", SaveNumberedNegative},
                    "-1",
                    "e",
                    {"extract", "--", "-1"},
                    ""},
        SameRunCase{{"number_that_fills_a_name", SaveNumberedToFillTheName},
                    kFillingNumber,
                    "e",
                    {"extract", kFillingNumber},
                    ""},
        // The dialogue reads the first 255 characters of the line, the
        // command the whole word: blanks alone lie past the limit.
        SameRunCase{{"blanks_past_the_limit", FourArmySave},
                    "3" + std::string(300, ' '),
                    "e",
                    {"extract", "3" + std::string(300, ' ')},
                    ""}),
    [](const auto& test) { return std::string(test.param.scene.name); });

TEST_F(ScratchDirTest, ListIsTheCatalogueWithoutItsClosingEmptyLine) {
  FourArmySave();
  SaveNumberedTwelve();
  // A savefile named in capitals that holds ten bytes and no army, so the catalogue has more than
  // sound saves to list.
  WriteFile("SAVEGAME.7", std::string(10, 'x'));
  // One newline for the key prompt, and an empty answer at the save prompt.
  RunResult dialogue = RunTool("\n\n");
  const std::size_t start = dialogue.output.find(kKeyPrompt);
  const std::size_t end = dialogue.output.find(kSavePrompt);
  // These two stop the test, because the positions are used in the arithmetic below, where npos
  // would make no sense.
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  // The text between the prompts is end - start - (sizeof kKeyPrompt - 1) characters long; taking
  // one fewer drops the newline of the closing empty line. With the key prompt at 0 and the save
  // prompt at 100, it starts at 23 and takes 76 of the 77 characters.
  const std::string catalogue = dialogue.output.substr(
      start + sizeof kKeyPrompt - 1, end - start - sizeof kKeyPrompt);
  RunResult list = RunToolWith({"list"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.output, catalogue);
  // Checked apart from the cut above: the list ends with a single newline right behind a 0, so no
  // empty line closes it.
  EXPECT_EQ(list.output.substr(list.output.size() - 2), "0\n");
  EXPECT_EQ(list.errors, "");
}

}  // namespace
}  // namespace vortrane
