// The command line: each command against the dialogue's own run on the
// same files, the usage errors, check leaving every file as it was, the map
// of show, and -C.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;
// Every file of the current directory with its bytes; a directory as "/".
using Snapshot = std::map<std::string, std::string>;

constexpr char kSavePrompt[] =
    "Which Savefile do you want to modify? Enter the number in the file "
    "extension: ";
constexpr char kModePrompt[] = "Build save or extract armies? (b/e): ";
constexpr char kKeyPrompt[] = "Any key to continue...\n";
constexpr char kTryHelp[] = "Try 'vortrane --help'.\n";

Snapshot TakeSnapshot(const std::filesystem::path& dir = ".") {
  Snapshot files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    files[name] = entry.is_directory() ? "/" : ReadFile(entry.path().string());
  }
  return files;
}

// What the dialogue writes from its save prompt on, without its prompts:
// the lines a command writes.
std::string AfterThePrompts(const std::string& output) {
  std::size_t start = output.find(kSavePrompt);
  if (start == std::string::npos) return "<no save prompt>";
  std::string lines = output.substr(start + sizeof kSavePrompt - 1);
  const std::size_t mode = lines.find(kModePrompt);
  if (mode != std::string::npos) lines.erase(mode, sizeof kModePrompt - 1);
  return lines;
}

// `lines` without the lines of `removed`, which must stand in it in order.
std::string Without(const std::string& lines, const std::string& removed) {
  std::string rest = lines;
  std::size_t from = 0;
  std::size_t line_start = 0;
  while (line_start < removed.size()) {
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

std::vector<std::string> FourArmies() {
  return {ArmyData("Black Avengers\r\n"), ArmyData("Rijksguard\tx"),
          ArmyData("third"), ArmyData("fourth")};
}

void WriteArmyFiles(const std::string& prefix,
                    const std::vector<std::string>& armies) {
  for (std::size_t i = 0; i < armies.size(); ++i) {
    WriteFile("army" + prefix + std::to_string(i + 1) + ".txt", armies[i]);
  }
}

// The files a case starts from.
struct Scene {
  const char* name;
  void (*make)();
};

void FourArmySave() {
  WriteFile("savegame.3",
            ArrangedSave(std::string(300, 'h'), FourArmies(), "tail"));
}

void FourArmySaveEdited() {
  FourArmySave();
  std::vector<std::string> edited = FourArmies();
  edited[0] += "one more line\r\n";
  edited[2] = ArmyData("x");
  WriteArmyFiles("3-", edited);
  WriteFile("savegame.x", "an older build");
}

// What an editor does unasked: CR LF made LF, tabs expanded to blanks.
void EditorDamage() {
  FourArmySave();
  std::vector<std::string> damaged = FourArmies();
  damaged[0] = ArmyData("Black Avengers\n");
  damaged[1] = ArmyData("Rijksguard  x");
  WriteArmyFiles("3-", damaged);
}

void ArmyFileWithoutMark() {
  FourArmySave();
  WriteArmyFiles("3-", FourArmies());
  WriteFile("army3-2.txt", "Rijksguard");
}

void SixArmySave() {
  std::vector<std::string> armies = FourArmies();
  armies.push_back(ArmyData("fifth"));
  armies.push_back(ArmyData("sixth"));
  WriteFile("savegame.3", ArrangedSave("head", armies, "t"));
  WriteArmyFiles("3-", armies);
}

void ThreeArmySave() {
  std::vector<std::string> armies = FourArmies();
  armies.pop_back();
  WriteFile("savegame.3", ArrangedSave("head", armies, "t"));
  WriteArmyFiles("3-", armies);
}

void MissingArmyFile() {
  FourArmySave();
  WriteArmyFiles("3-", {ArmyData("one"), ArmyData("two"), ArmyData("three")});
}

// 33 tags, one behind the other: the last three are passed over.
void ManyTags() {
  std::vector<std::string> armies(33, ArmyData("x"));
  WriteFile("savegame.3", ArrangedSave("h", armies, "t"));
}

// The last record's length reaches past the end of the file.
void SaveShortOfData() {
  std::string save = ArrangedSave("h", FourArmies(), "tail");
  save += ArmyRecord('5', ArmyData("cut"), 100);
  WriteFile("savegame.3", save);
}

void SaveNumberedTwelve() {
  WriteFile("savegame.12", ArrangedSave("h", FourArmies(), "t"));
}

void SaveNumberedHex() {
  WriteFile("savegame.$1f", ArrangedSave("h", FourArmies(), "t"));
  WriteArmyFiles("$-", FourArmies());
}

void SaveNumberedNegative() {
  WriteFile("savegame.-1", ArrangedSave("h", FourArmies(), "t"));
}

void SaveNumberedNegativeHex() {
  WriteFile("savegame.-$3", ArrangedSave("h", FourArmies(), "t"));
  WriteArmyFiles("--", FourArmies());
}

// A valid save number one character too long for a savefile's name, and
// one that fills it.
const std::string kLongestNumber = std::string(246, '0') + "3";
const std::string kFillingNumber = std::string(245, '0') + "3";

void SaveNumberedToFillTheName() {
  WriteFile("savegame." + kFillingNumber, ArrangedSave("h", FourArmies(), "t"));
}

struct SameRunCase {
  Scene scene;
  std::string typed_number;  // as typed at the save prompt
  const char* mode;          // as typed at the mode prompt
  Words words;
  std::string errors;  // the lines the command writes to standard error
};

void PrintTo(const SameRunCase& c, std::ostream* out) { *out << c.scene.name; }

class CommandAsDialogue : public ScratchDirTest,
                          public ::testing::WithParamInterface<SameRunCase> {};

TEST_P(CommandAsDialogue, WritesTheSameLinesFilesAndExitCode) {
  const SameRunCase& c = GetParam();
  c.scene.make();
  RunResult dialogue = RunTool("\n" + c.typed_number + "\n" + c.mode + "\n");
  const Snapshot after_dialogue = TakeSnapshot();
  ClearDirectory();
  c.scene.make();
  RunResult command = RunToolWith(c.words);
  EXPECT_EQ(command.exit_code, dialogue.exit_code);
  EXPECT_EQ(command.errors, c.errors);
  EXPECT_EQ(command.output,
            Without(AfterThePrompts(dialogue.output), command.errors));
  EXPECT_EQ(TakeSnapshot(), after_dialogue);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CommandAsDialogue,
    ::testing::Values(
        SameRunCase{{"extract", FourArmySave}, "3", "e", {"extract", "3"}, ""},
        SameRunCase{
            {"build", FourArmySaveEdited}, "3", "b", {"build", "3"}, ""},
        SameRunCase{{"editor_damage", EditorDamage},
                    "3",
                    "b",
                    {"build", "3"},
                    "Warning: army3-1.txt ends lines with LF alone where its "
                    "army ended them with CR LF: the game may not read its "
                    "lines.\n"
                    "Warning: army3-2.txt has blanks where its army had tabs: "
                    "an editor expanded them, and the game finds an army's "
                    "fields by its tabs.\n"},
        SameRunCase{
            {"beyond_the_fourth", SixArmySave}, "3", "B", {"build", "3"}, ""},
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

class CommandLineTest : public ScratchDirTest {};

TEST_F(CommandLineTest, ListIsTheCatalogueWithoutItsClosingEmptyLine) {
  FourArmySave();
  SaveNumberedTwelve();
  WriteFile("SAVEGAME.7", std::string(10, 'x'));
  RunResult dialogue = RunTool("\n\n");
  const std::size_t start = dialogue.output.find(kKeyPrompt);
  const std::size_t end = dialogue.output.find(kSavePrompt);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  const std::string catalogue = dialogue.output.substr(
      start + sizeof kKeyPrompt - 1, end - start - sizeof kKeyPrompt);
  RunResult list = RunToolWith({"list"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.output, catalogue);
  EXPECT_EQ(list.output.substr(list.output.size() - 2), "0\n");
  EXPECT_EQ(list.errors, "");
}

// A player in the wrong directory is told so; a script finds no row in
// either form, and the document is an empty array alone.
TEST_F(CommandLineTest, ListWithoutASavefileSaysSoAndSucceeds) {
  WriteFile("army3-1.txt", "[MERCA");
  WriteFile("savegame", "no extension");
  RunResult list = RunToolWith({"list"});
  EXPECT_EQ(list.exit_code, 0);
  EXPECT_EQ(list.output, "");
  EXPECT_EQ(list.errors,
            "vortrane: no savefile (savegame.N) in this directory; run it "
            "where the game keeps its saves, or give -C with that "
            "directory.\n");
  RunResult json = RunToolWith({"list", "--json"});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_EQ(json.output, "[]\n");
  EXPECT_EQ(json.errors, "");
}

struct UsageCase {
  const char* name;
  Words words;
  std::string problem;  // the first line on standard error
};
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class UsageError : public ScratchDirTest,
                   public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageError, NamesTheProblemAndTouchesNothing) {
  FourArmySaveEdited();
  const Snapshot before = TakeSnapshot();
  RunResult run = RunToolWith(GetParam().words, "3\nb\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors, GetParam().problem + "\n" + kTryHelp);
  EXPECT_EQ(TakeSnapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Words, UsageError,
    ::testing::Values(
        UsageCase{"missing_number", {"extract"}, "vortrane: N is required"},
        UsageCase{
            "extra_word", {"build", "3", "4"}, "vortrane: unexpected word '4'"},
        UsageCase{
            "unknown_command", {"frob"}, "vortrane: unknown command 'frob'"},
        UsageCase{"unknown_option",
                  {"-x", "build", "3"},
                  "vortrane: unknown option '-x'"},
        UsageCase{
            "number_for_list", {"list", "3"}, "vortrane: unexpected word '3'"},
        UsageCase{"missing_directory",
                  {"-C"},
                  "vortrane: --directory: the directory's name is missing"},
        UsageCase{"invalid_number",
                  {"build", "3x"},
                  "vortrane: '3x' is not a save number: digits, or $ and "
                  "hexadecimal digits, with an optional sign"},
        UsageCase{"empty_number",
                  {"check", ""},
                  "vortrane: '' is not a save number: digits, or $ and "
                  "hexadecimal digits, with an optional sign"},
        UsageCase{"sign_after_dollar",
                  {"-C", "nowhere", "show", "$-1"},
                  "vortrane: '$-1' is not a save number: digits, or $ and "
                  "hexadecimal digits, with an optional sign"},
        UsageCase{
            "only_a_directory", {"-C", "."}, "vortrane: a command is required"},
        UsageCase{
            "only_end_of_options", {"--"}, "vortrane: a command is required"},
        UsageCase{"empty_directory_after_equals",
                  {"--directory=", "list"},
                  "vortrane: --directory: the directory's name is empty"},
        UsageCase{"empty_directory_last",
                  {"--directory="},
                  "vortrane: --directory: the directory's name is empty"},
        UsageCase{"empty_directory",
                  {"-C", "", "list"},
                  "vortrane: --directory: the directory's name is empty"},
        UsageCase{"long_directory_without_a_name",
                  {"--directory"},
                  "vortrane: --directory: the directory's name is missing"},
        UsageCase{"directory_twice",
                  {"-C", ".", "--directory=.", "list"},
                  "vortrane: --directory: given more than once"},
        UsageCase{"unknown_option_for_a_number",
                  {"extract", "-a"},
                  "vortrane: unknown option '-a'"},
        UsageCase{"unknown_long_option_after_the_number",
                  {"show", "3", "--all"},
                  "vortrane: unknown option '--all'"},
        UsageCase{"option_of_another_command",
                  {"build", "--json", "3"},
                  "vortrane: '--json' is an option of show and list, not of "
                  "build"},
        UsageCase{"option_of_a_command_before_it",
                  {"--json", "list"},
                  "vortrane: '--json' is an option of show and list: it "
                  "stands after the command"},
        UsageCase{"two_dashes_before_digits",
                  {"extract", "--3"},
                  "vortrane: '--3' is not a save number: digits, or $ and "
                  "hexadecimal digits, with an optional sign"},
        UsageCase{"option_word_after_end_of_options",
                  {"extract", "--", "-a"},
                  "vortrane: '-a' is not a save number: digits, or $ and "
                  "hexadecimal digits, with an optional sign"},
        UsageCase{"command_word_after_end_of_options",
                  {"--", "-h"},
                  "vortrane: unknown command '-h'"},
        UsageCase{"end_of_options_twice",
                  {"--", "--", "list"},
                  "vortrane: unknown command '--'"},
        UsageCase{"number_missing_after_end_of_options",
                  {"build", "--"},
                  "vortrane: N is required"},
        UsageCase{"out_of_range",
                  {"extract", "2147483648"},
                  "vortrane: '2147483648' is out of range: a save number is "
                  "from -2147483648 to 2147483647, or $0 to $FFFFFFFF"},
        UsageCase{"out_of_range_below",
                  {"extract", "-2147483649"},
                  "vortrane: '-2147483649' is out of range: a save number is "
                  "from -2147483648 to 2147483647, or $0 to $FFFFFFFF"},
        UsageCase{"eleven_digits",
                  {"build", "12345678901"},
                  "vortrane: '12345678901' is out of range: a save number is "
                  "from -2147483648 to 2147483647, or $0 to $FFFFFFFF"},
        UsageCase{"nine_hexadecimal_digits",
                  {"show", "$123456789"},
                  "vortrane: '$123456789' is out of range: a save number is "
                  "from -2147483648 to 2147483647, or $0 to $FFFFFFFF"},
        UsageCase{"nine_hexadecimal_digits_after_end_of_options",
                  {"check", "--", "-$123456789"},
                  "vortrane: '-$123456789' is out of range: a save number is "
                  "from -2147483648 to 2147483647, or $0 to $FFFFFFFF"},
        UsageCase{"out_of_range_quoted_as_typed",
                  {"extract", " 2147483648 "},
                  "vortrane: ' 2147483648 ' is out of range: a save number "
                  "is from -2147483648 to 2147483647, or $0 to $FFFFFFFF"},
        UsageCase{"digits_past_the_range_then_a_letter",
                  {"extract", "99999999999x"},
                  "vortrane: '99999999999x' is not a save number: digits, or $ "
                  "and hexadecimal digits, with an optional sign"},
        UsageCase{"letter_past_the_limit",
                  {"extract", "3" + std::string(260, ' ') + "x"},
                  "vortrane: '3" + std::string(260, ' ') +
                      "x' is not a save number: digits, or $ and hexadecimal "
                      "digits, with an optional sign"},
        UsageCase{"number_too_long_for_a_name",
                  {"extract", kLongestNumber},
                  "vortrane: the save number is too long: a savefile's name "
                  "holds at most 255 characters"},
        UsageCase{"hundreds_of_leading_zeros",
                  {"build", std::string(400, '0') + "3"},
                  "vortrane: the save number is too long: a savefile's name "
                  "holds at most 255 characters"},
        UsageCase{"leading_zeros_of_a_hexadecimal_number",
                  {"show", "-$" + std::string(300, '0') + "3"},
                  "vortrane: the save number is too long: a savefile's name "
                  "holds at most 255 characters"},
        UsageCase{"word_after_version",
                  {"--version", "extra"},
                  "vortrane: unexpected word 'extra'"},
        UsageCase{"word_after_help",
                  {"--help", "extra"},
                  "vortrane: unexpected word 'extra'"},
        UsageCase{"command_after_version",
                  {"-C", ".", "--version", "list"},
                  "vortrane: unexpected word 'list'"},
        UsageCase{"command_after_help",
                  {"-h", "build", "3"},
                  "vortrane: unexpected word 'build'"},
        UsageCase{"unknown_option_after_version",
                  {"--version", "-x"},
                  "vortrane: unknown option '-x'"},
        UsageCase{"unknown_option_beside_help",
                  {"-hx"},
                  "vortrane: unknown option '-x'"},
        UsageCase{"word_after_version_and_end_of_options",
                  {"--version", "--", "-x"},
                  "vortrane: unexpected word '-x'"},
        UsageCase{"end_of_options_twice_after_help",
                  {"--help", "--", "--"},
                  "vortrane: unexpected word '--'"},
        UsageCase{"empty_directory_with_version",
                  {"-C", "", "--version"},
                  "vortrane: --directory: the directory's name is empty"},
        UsageCase{"directory_twice_with_help",
                  {"--help", "-C", ".", "-C", "."},
                  "vortrane: --directory: given more than once"},
        UsageCase{"word_after_help_after_the_command",
                  {"build", "3", "--help", "4"},
                  "vortrane: unexpected word '4'"},
        UsageCase{"colour_value",
                  {"diff", "--color=sometimes", "3"},
                  "vortrane: --color takes always, auto or never, not "
                  "'sometimes'"},
        UsageCase{"empty_colour_value",
                  {"diff", "3", "--color="},
                  "vortrane: --color takes always, auto or never, not ''"},
        UsageCase{"colour_value_as_the_next_word",
                  {"diff", "--color", "never", "3"},
                  "vortrane: unexpected word '3'"},
        UsageCase{"value_for_a_flag",
                  {"build", "--force=yes", "3"},
                  "vortrane: --force takes no value"},
        UsageCase{"command_option_before_the_command",
                  {"--color=never", "diff", "3"},
                  "vortrane: '--color=never' is an option of diff: it stands "
                  "after the command"},
        UsageCase{"option_of_diff_for_another_command",
                  {"build", "--color", "3"},
                  "vortrane: '--color' is an option of diff, not of build"},
        UsageCase{"tool_option_after_the_command",
                  {"diff", "-C", ".", "3"},
                  "vortrane: '-C' is an option of vortrane: it stands before "
                  "the command"},
        UsageCase{"tool_option_with_its_value_after_the_command",
                  {"list", "--directory=."},
                  "vortrane: '--directory=.' is an option of vortrane: it "
                  "stands before the command"},
        UsageCase{"missing_number_for_diff",
                  {"diff", "--color"},
                  "vortrane: N is required"},
        UsageCase{"missing_number_for_restore",
                  {"restore"},
                  "vortrane: N is required"},
        UsageCase{"word_after_the_backup_number",
                  {"restore", "3", "1", "2"},
                  "vortrane: unexpected word '2'"},
        UsageCase{
            "backup_number_of_letters",
            {"restore", "3", "1a"},
            "vortrane: '1a' is not a backup number: 1 for savegame.3.bak, "
            "2 for savegame.3.2.bak, ..."},
        UsageCase{"backup_number_zero",
                  {"restore", "$1f", "000"},
                  "vortrane: '000' is not a backup number: 1 for "
                  "savegame.$1f.bak, 2 for savegame.$1f.2.bak, ..."},
        UsageCase{
            "backup_number_with_a_sign",
            {"restore", "3", "--", "-1"},
            "vortrane: '-1' is not a backup number: 1 for savegame.3.bak, "
            "2 for savegame.3.2.bak, ..."},
        // No backup's name holds a number of ten digits.
        UsageCase{"backup_number_of_ten_digits",
                  {"restore", "3", "1000000000"},
                  "vortrane: '1000000000' is not a backup number: 1 for "
                  "savegame.3.bak, 2 for savegame.3.2.bak, ..."},
        // The save number is judged first.
        UsageCase{"both_numbers_wrong",
                  {"-C", "nowhere", "restore", "x", "y"},
                  "vortrane: 'x' is not a save number: digits, or $ and "
                  "hexadecimal digits, with an optional sign"},
        UsageCase{"backup_number_before_a_missing_directory",
                  {"-C", "nowhere", "restore", "3", "y"},
                  "vortrane: 'y' is not a backup number: 1 for savegame.3.bak, "
                  "2 for savegame.3.2.bak, ..."},
        UsageCase{"option_of_another_command_for_restore",
                  {"restore", "--force", "3", "1"},
                  "vortrane: '--force' is an option of build and install, not "
                  "of restore"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(CommandLineTest, HelpListsEveryCommandAndOption) {
  for (const char* flag : {"--help", "-h"}) {
    RunResult run = RunToolWith({flag});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.rfind(
                  "Usage: vortrane [-C DIR] COMMAND [OPTION...] [N [K]]\n", 0),
              0u);
    for (const char* line :
         {"\n  extract N  ", "\n  edit N K  ", "\n  check N  ", "\n  diff N  ",
          "\n  restore N [K]  ", "\n  -C DIR, --directory DIR  ",
          "\n  -h, --help  ", "\n  --version  "}) {
      EXPECT_NE(run.output.find(line), std::string::npos) << line;
    }
    // A command's own option on the line right below it.
    for (const auto& [command, option] :
         {std::pair{"\n  build N  ", "\n    --force  "},
          std::pair{"\n  install N  ", "\n    --force  "},
          std::pair{"\n  diff N  ", "\n    --color[=WHEN]  "},
          std::pair{"\n  show N  ", "\n    --json  "},
          std::pair{"\n  list  ", "\n    --json  "}}) {
      const std::size_t at = run.output.find(command);
      ASSERT_NE(at, std::string::npos) << command;
      EXPECT_EQ(run.output.find(option, at + 1), run.output.find('\n', at + 1))
          << command;
    }
  }
  EXPECT_EQ(DirectoryNames(), Words{});
}

// A "--" ends the options and changes nothing else.
TEST_F(CommandLineTest, EndOfOptionsLeavesTheWordsTheirMeaning) {
  FourArmySave();
  SaveNumberedTwelve();
  const RunResult list = RunToolWith({"list"});
  for (const Words& words :
       {Words{"--", "list"}, Words{"-C", ".", "--", "list"},
        Words{"list", "--"}, Words{"--directory=.", "list", "--"}}) {
    RunResult run = RunToolWith(words, "\n3\ne\n");
    EXPECT_EQ(run.exit_code, 0) << words.front();
    EXPECT_EQ(run.output, list.output) << words.front();
    EXPECT_EQ(run.errors, "");
  }
}

TEST_F(CommandLineTest, VersionIsOneLine) {
  RunResult run = RunToolWith({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "vortrane 1.0\n");
}

// --help and --version beside the options they may stand with, in any
// order: the first of the two typed answers, and no directory is entered.
struct AnswerCase {
  const char* name;
  Words words;
  const char* alone;  // the flag whose answer it is
};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class Answer : public ScratchDirTest,
               public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, IsTheOneItsFlagGivesAlone) {
  const RunResult alone = RunToolWith({GetParam().alone});
  ASSERT_EQ(alone.exit_code, 0);
  RunResult run = RunToolWith(GetParam().words);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, alone.output);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(DirectoryNames(), Words{});
}

INSTANTIATE_TEST_SUITE_P(
    Words, Answer,
    ::testing::Values(
        AnswerCase{
            "directory_before_version", {"-C", ".", "--version"}, "--version"},
        AnswerCase{
            "directory_after_version", {"--version", "-C", "."}, "--version"},
        AnswerCase{
            "missing_directory_before_help", {"-C", "nowhere", "-h"}, "--help"},
        AnswerCase{"version_then_help", {"--version", "--help"}, "--version"},
        AnswerCase{"help_then_version", {"-h", "--version"}, "--help"},
        AnswerCase{"version_twice", {"--version", "--version"}, "--version"},
        AnswerCase{
            "end_of_options_after_version", {"--version", "--"}, "--version"},
        AnswerCase{
            "help_after_the_command", {"build", "3", "--help"}, "--help"},
        AnswerCase{"help_instead_of_the_number", {"extract", "-h"}, "--help"},
        AnswerCase{
            "help_before_the_number", {"show", "--help", "3"}, "--help"}),
    [](const auto& test) { return std::string(test.param.name); });

// The directory as given, in either form: the files land there and
// nowhere else.
TEST_F(CommandLineTest, DirectoryOptionWorksThereAsIfStartedThere) {
  const std::filesystem::path saves = std::filesystem::path(dir_) / "saves";
  const std::string absolute = saves.string();
  for (const Words& words : {Words{"-C", "saves", "extract", "3"},
                             Words{"--directory=saves", "extract", "3"},
                             Words{"--directory", absolute, "extract", "3"},
                             Words{"-C", absolute, "extract", "3"}}) {
    std::filesystem::create_directory("saves");
    std::filesystem::current_path(saves);
    FourArmySave();
    std::filesystem::current_path(dir_);
    RunResult run = RunToolWith(words);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.output.substr(0, 19), "Wrote army3-1.txt.\n");
    EXPECT_EQ(DirectoryNames(), Words{"saves"});
    EXPECT_TRUE(
        SameBytes(ReadFile((saves / "army3-2.txt").string()), FourArmies()[1]));
    std::filesystem::remove_all("saves");
  }
}

TEST_F(CommandLineTest, AMissingDirectoryIsAFailureOnItsName) {
  RunResult run = RunToolWith({"-C", "nowhere", "list"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "nowhere: cannot change into: No such file or "
            "directory\n");
}

// check is the build with its output thrown away: the same verdict, the
// same lines, and not a byte changed anywhere.
struct CheckCase {
  Scene scene;
  int exit_code;
};
void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.scene.name; }

class Check : public ScratchDirTest,
              public ::testing::WithParamInterface<CheckCase> {};

TEST_P(Check, GivesTheBuildsVerdictAndLeavesEveryFileAsItWas) {
  GetParam().scene.make();
  RunResult build = RunToolWith({"build", "3"});
  ClearDirectory();
  GetParam().scene.make();
  const Snapshot before = TakeSnapshot();
  RunResult check = RunToolWith({"check", "3"});
  EXPECT_EQ(check.exit_code, GetParam().exit_code);
  EXPECT_EQ(build.exit_code, GetParam().exit_code);
  EXPECT_EQ(check.errors, build.errors);
  const std::string passed =
      GetParam().exit_code == 0
          ? "A build would write savegame.x; nothing was written.\n"
          : "";
  EXPECT_EQ(check.output, build.output + passed);
  EXPECT_EQ(TakeSnapshot(), before);
}

void ArmyFileTooLong() {
  FourArmySave();
  WriteArmyFiles("3-", FourArmies());
  WriteFile("army3-2.txt", ArmyData(std::string(65530, 'x')));
}

void FourthArmyPastTheEnd() {
  std::string save =
      ArrangedSave("h", {ArmyData("1"), ArmyData("2"), ArmyData("3")}, "");
  save.pop_back();
  save += ArmyRecord('4', ArmyData("4"), 500);
  WriteFile("savegame.3", save);
  WriteArmyFiles("3-", FourArmies());
}

void DirectoryInTheWay() {
  FourArmySave();
  WriteArmyFiles("3-", FourArmies());
  std::filesystem::create_directory("savegame.x");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Check,
    ::testing::Values(
        CheckCase{{"sound", FourArmySaveEdited}, 0},
        CheckCase{{"beyond_the_fourth", SixArmySave}, 0},
        CheckCase{{"editor_damage", EditorDamage}, 0},
        CheckCase{{"army_file_without_mark", ArmyFileWithoutMark}, 1},
        CheckCase{{"three_armies", ThreeArmySave}, 1},
        CheckCase{{"directory_in_the_way", DirectoryInTheWay}, 1},
        CheckCase{{"missing_army_file", MissingArmyFile}, 1},
        CheckCase{{"army_file_too_long", ArmyFileTooLong}, 1},
        CheckCase{{"fourth_past_the_end", FourthArmyPastTheEnd}, 1}),
    [](const auto& test) { return std::string(test.param.scene.name); });

struct MapCase {
  const char* name;
  std::string save;
  std::string map;     // standard output
  std::string errors;  // standard error
};
void PrintTo(const MapCase& c, std::ostream* out) { *out << c.name; }

class ShowMap : public ScratchDirTest,
                public ::testing::WithParamInterface<MapCase> {};

TEST_P(ShowMap, ListsEveryTagTheHeadAndTheTailAndWritesNothing) {
  WriteFile("savegame.3", GetParam().save);
  RunResult run = RunToolWith({"show", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, GetParam().map);
  EXPECT_EQ(run.errors, GetParam().errors);
  EXPECT_EQ(DirectoryNames(), Words{"savegame.3"});
}

constexpr char kColumns[] =
    "    offset       hex  digit  length  present  army\n";

INSTANTIATE_TEST_SUITE_P(
    Saves, ShowMap,
    ::testing::Values(
        MapCase{"mixed_tags", MixedTagSave(),
                std::string("savegame.3: 151 bytes, 8 tags, 5 valid armies\n") +
                    kColumns +
                    "        20  0x000014    '1'       9        9  1\n"
                    "        37  0x000025    '9'      10       10  not an "
                    "army: digit not 1-8\n"
                    "        55  0x000037    '1'       6        6  not an "
                    "army: data not beginning with \"[MERCA\"\n"
                    "        69  0x000045    '2'       9        9  2\n"
                    "        86  0x000056    '3'       6        6  3\n"
                    "       101  0x000065    '4'      10       10  4\n"
                    "       124  0x00007C    '5'     300       19  5\n"
                    "       141  0x00008D    '7'       5        2  not an "
                    "army: fewer than 14 bytes left in the file\n"
                    "head: 20 bytes, before the first army at 20\n"
                    "tail: from 119, 32 bytes, first byte 'M'; the chunk "
                    "beginning with \"M\" at 119, an odd offset\n"
                    "layout: at 37, 31 bytes behind army 1 and its pad byte "
                    "belong to no army, and a build would leave them out\n",
                ""},
        MapCase{
            "more_than_30_tags", ManyTagSave(),
            std::string("savegame.3: 496 bytes, 30 tags, 30 valid armies\n") +
                kColumns +
                [] {
                  std::string rows;
                  for (int i = 0; i < 30; ++i) {
                    char row[80];
                    std::snprintf(row, sizeof row,
                                  "%10d  0x%06X    '1'       7        7  "
                                  "%d\n",
                                  15 * i, 15 * i, i + 1);
                    rows += row;
                  }
                  return rows;
                }() +
                "head: 0 bytes, before the first army at 0\n"
                "tail: from 60, 436 bytes, first byte 'R'; an army "
                "record at 60, an even offset\n"
                "tags passed over behind the 30th: 3\n"
                "layout: at 15, army 2 follows army 1 at this odd offset "
                "with no pad byte, and a build would put one in and move "
                "everything behind it\n",
            "Warning: savegame.3 holds more than 30 army tags; those "
            "behind the 30th are passed over.\n"},
        MapCase{"fourth_past_the_end",
                ArmyRecord('1', ArmyData("a")) + ArmyRecord('2', ArmyData("")) +
                    ArmyRecord('3', ArmyData("bc")) +
                    ArmyRecord('4', ArmyData("d"), 40),
                std::string("savegame.3: 60 bytes, 4 tags, 4 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '1'       7        7  1\n"
                    "        15  0x00000F    '2'       6        6  2\n"
                    "        29  0x00001D    '3'       8        8  3\n"
                    "        45  0x00002D    '4'      40        7  4\n"
                    "head: 0 bytes, before the first army at 0\n"
                    "tail: none: the fourth army ends 33 bytes past the end "
                    "of the file\n"
                    "layout: at 15, army 2 follows army 1 at this odd offset "
                    "with no pad byte, and a build would put one in and move "
                    "everything behind it\n",
                ""},
        MapCase{"fifth_army_behind_a_pad_byte",
                ArrangedSave("",
                             {ArmyData("1"), ArmyData("2"), ArmyData("3"),
                              ArmyData("4"), ArmyData("5")},
                             "t"),
                std::string("savegame.3: 82 bytes, 5 tags, 5 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '1'       7        7  1\n"
                    "        16  0x000010    '2'       7        7  2\n"
                    "        32  0x000020    '3'       7        7  3\n"
                    "        48  0x000030    '4'       7        7  4\n"
                    "        64  0x000040    '5'       7        7  5\n"
                    "head: 0 bytes, before the first army at 0\n"
                    "tail: from 63, 19 bytes, first byte 0x00; an army "
                    "record at 64, an even offset\n",
                ""},
        MapCase{"fifth_army_at_once",
                ArrangedSave("",
                             {ArmyData("1"), ArmyData("2"), ArmyData("3"),
                              ArmyData("four"), ArmyData("5")},
                             "t"),
                std::string("savegame.3: 84 bytes, 5 tags, 5 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '1'       7        7  1\n"
                    "        16  0x000010    '2'       7        7  2\n"
                    "        32  0x000020    '3'       7        7  3\n"
                    "        48  0x000030    '4'      10       10  4\n"
                    "        66  0x000042    '5'       7        7  5\n"
                    "head: 0 bytes, before the first army at 0\n"
                    "tail: from 66, 18 bytes, first byte 'R'; an army "
                    "record at 66, an even offset\n",
                ""},
        MapCase{"no_army",
                "RMY0" + Le16(6) + std::string(2, '\0') + ArmyData("") + "RMY",
                std::string("savegame.3: 17 bytes, 1 tags, 0 valid armies\n") +
                    kColumns +
                    "         0  0x000000    '0'       6        6  not an "
                    "army: digit not 1-8\n"
                    "head: none: no valid army\n"
                    "tail: none: fewer than four valid armies\n",
                ""}),
    [](const auto& test) { return std::string(test.param.name); });

// Standard output that refuses the report: the command says so on standard
// error and ends with exit code 1, having done its work all the same; a
// reader that went away is no failure; the dialogue is as it ever was.
#ifdef _WIN32
constexpr char kRefusedCause[] = "Permission denied";
constexpr OutputEnd kOutputEnds[] = {
    OutputEnd::kRefused, OutputEnd::kClosedPipe, OutputEnd::kDisconnectedPipe};
#else
constexpr char kRefusedCause[] = "No space left on device";
constexpr OutputEnd kOutputEnds[] = {OutputEnd::kRefused,
                                     OutputEnd::kClosedPipe};
#endif

struct OutputCase {
  const char* name;
  Words words;
  std::string input;
  int exit_code;  // where standard output takes everything
  bool writes;    // files, which the failure's line says are written
};
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class RefusedOutput : public ScratchDirTest,
                      public ::testing::WithParamInterface<OutputCase> {};

TEST_P(RefusedOutput, IsAFailureOfACommandAndNoneOfTheDialogue) {
  const OutputCase& c = GetParam();
  FourArmySaveEdited();
  RunResult taken = RunToolWith(c.words, c.input);
  ASSERT_EQ(taken.exit_code, c.exit_code) << taken.errors;
  const Snapshot after = TakeSnapshot();
  for (OutputEnd end : kOutputEnds) {
    ClearDirectory();
    FourArmySaveEdited();
    RunResult run = RunToolWithOutput(c.words, c.input, end);
    const bool reported = end == OutputEnd::kRefused && !c.words.empty();
    EXPECT_EQ(run.exit_code, reported ? 1 : c.exit_code);
    const std::string written =
        c.writes ? "; the run's files were written all the same." : "";
    EXPECT_EQ(run.errors,
              taken.errors + (reported ? std::string("standard output: cannot "
                                                     "write: ") +
                                             kRefusedCause + written + "\n"
                                       : ""));
    EXPECT_EQ(TakeSnapshot(), after);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RefusedOutput,
    ::testing::Values(OutputCase{"show", {"show", "3"}, "", 0, false},
                      OutputCase{
                          "show_json", {"show", "--json", "3"}, "", 0, false},
                      OutputCase{"list", {"list"}, "", 0, false},
                      OutputCase{"list_json", {"list", "--json"}, "", 0, false},
                      OutputCase{"help", {"--help"}, "", 0, false},
                      OutputCase{"version", {"--version"}, "", 0, false},
                      OutputCase{"extract", {"extract", "3"}, "", 0, true},
                      OutputCase{"build", {"build", "3"}, "", 0, true},
                      OutputCase{"install", {"install", "3"}, "", 0, true},
                      OutputCase{"check", {"check", "3"}, "", 0, false},
                      OutputCase{"dialogue", {}, "\n3\nb\n", 0, true}),
    [](const auto& test) { return std::string(test.param.name); });

// Offsets of nine digits and more: the rest of the file is written sparse,
// so that the test writes a few bytes, not 300 MB.
TEST_F(CommandLineTest, ShowKeepsItsColumnsApartForLargeOffsets) {
  const std::string first =
      ArmyRecord('1', ArmyData("a")) + std::string(1, '\0');
  const std::string rest =
      ArmyRecord('2', ArmyData("b")) + std::string(1, '\0') +
      ArmyRecord('3', ArmyData("c")) + std::string(1, '\0') +
      ArmyRecord('4', ArmyData("d")) + std::string(1, '\0') + "M";
  {
    std::ofstream save("savegame.3", std::ios::binary);
    save << first;
    save.seekp(300000000);
    save << rest;
  }
  RunResult run = RunToolWith({"show", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output,
            "savegame.3: 300000049 bytes, 4 tags, 4 valid armies\n"
            "    offset         hex  digit  length  present  army\n"
            "         0  0x00000000    '1'       7        7  1\n"
            " 300000000  0x11E1A300    '2'       7        7  2\n"
            " 300000016  0x11E1A310    '3'       7        7  3\n"
            " 300000032  0x11E1A320    '4'       7        7  4\n"
            "head: 0 bytes, before the first army at 0\n"
            "tail: from 300000047, 2 bytes, first byte 0x00; the chunk "
            "beginning with \"M\" at 300000048, an even offset\n"
            "layout: at 15, 299999984 bytes behind army 1 and its pad byte "
            "belong to no army, and a build would leave them out\n");
}

}  // namespace
}  // namespace vortrane
