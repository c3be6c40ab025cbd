// The command line as a whole: the usage errors, --help and --version, -C
// and "--", and standard output that refuses the report.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;
// Every file under the current directory with its bytes (TreeContents).
using Snapshot = Files;

// Second and last line of standard error after a usage error. UsageError adds it to each expected
// problem, so the cases hold only their own first line.
constexpr char kTryHelp[] = "Try 'vortrane --help'.\n";

// A valid save number one character too long for a savefile's name.
const std::string kLongestNumber = std::string(246, '0') + "3";

// Adds nothing to the fixture; it only gives the tests without parameters a suite name of their
// own.
class CommandLineTest : public ScratchDirTest {};

struct UsageCase {
  // Becomes the last part of the test's name, so it must be unique within the suite and made of
  // letters, digits and underscores, or googletest refuses it.
  const char* name;
  // The arguments as the tool receives them, one element each. An empty string is a word of its
  // own, as in {"check", ""}, and is not the same as leaving the word out.
  Words words;
  // Holds no newline, since the test adds it. A std::string and not a literal because some cases
  // put their text together at run time, such as a 3 with 260 blanks behind it.
  std::string problem;  // the first line on standard error
};
// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// UsageCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

// WithParamInterface adds only GetParam(). TestWithParam would bring in a second ::testing::Test
// beside the one that ScratchDirTest already has.
class UsageError : public ScratchDirTest,
                   public ::testing::WithParamInterface<UsageCase> {};

// The input is there although a usage error should end the run before anything is read: a run that
// went on to ask for its answers would find some waiting, and a file it wrote would show in the
// comparison of the trees.
TEST_P(UsageError, NamesTheProblemAndTouchesNothing) {
  // The save has to exist before the snapshot is taken, or its own files would count as a change.
  // It also gives a command something to work on: with the same setup "build 3" succeeds in
  // RefusedOutput, so an untouched tree here means that the words were turned down.
  FourArmySaveEdited();
  const Snapshot before = TreeContents();
  RunResult run = RunToolWith(GetParam().words, "3\nb\n");
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_EQ(run.output, "");
  // Compared whole, so a second complaint, a missing hint or the two lines in the wrong order all
  // fail.
  EXPECT_EQ(run.errors, GetParam().problem + "\n" + kTryHelp);
  // The snapshot holds bytes as well as names, so a file rewritten under its old name is noticed
  // too.
  EXPECT_EQ(TreeContents(), before);
}

// Many cases fix which problem wins when several are present. A bad number beats a missing
// directory ("-C nowhere show $-1"), and bad form beats range ("99999999999x"). A word too many
// beats a bad number: in "diff --color never 3" a value needs "=", so "never" stands as N and "3"
// is reported. The limits are tried one step outside: 2147483648 is one above the highest number,
// and kLongestNumber has 247 characters, which with the 9 of "savegame." make 256, one over 255.
// Blanks around a number are allowed, so " 2147483648 " fails for its range alone.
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
                  "vortrane: '--json' is an option of check, show and list, "
                  "not of build"},
        UsageCase{"option_of_a_command_before_it",
                  {"--json", "list"},
                  "vortrane: '--json' is an option of check, show and list: "
                  "it stands after the command"},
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

// Checks the layout of the left column by searching for text with its line break and blanks, so a
// change of indent or of column spacing in the help has to be made here as well.
TEST_F(CommandLineTest, HelpListsEveryCommandAndOption) {
  for (const char* flag : {"--help", "-h"}) {
    RunResult run = RunToolWith({flag});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.errors, "");
    // rfind with position 0 can match only at the very start, so this asks whether the output
    // begins with the usage line; elsewhere in the text it would give npos.
    EXPECT_EQ(run.output.rfind(
                  "Usage: vortrane [-C DIR] COMMAND [OPTION...] [N [K]]\n", 0),
              0u);
    // The line break and indent in front and the two blanks behind tie each match to a whole entry
    // of the left column. "check N" within a sentence does not count, and neither does an entry
    // with a further operand.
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
      // Position of the line break before the command's line; the line itself starts at at + 1.
      // Its end is the next line break, which is also where the option's text must begin. If the
      // command's line runs from 101 to a break at 160, the option has to be found at 160; one
      // line further down it would be found later and the two positions would differ.
      const std::size_t at = run.output.find(command);
      // Has to stop the test here: npos + 1 wraps to 0, and the searches below would then start at
      // the top of the help and compare places that have nothing to do with the command.
      ASSERT_NE(at, std::string::npos) << command;
      EXPECT_EQ(run.output.find(option, at + 1), run.output.find('\n', at + 1))
          << command;
    }
  }
  // No save was set up, so the directory must still be empty after both runs.
  EXPECT_EQ(DirectoryNames(), Words{});
}

// A "--" ends the options and changes nothing else.
TEST_F(CommandLineTest, EndOfOptionsLeavesTheWordsTheirMeaning) {
  FourArmySave();
  SaveNumberedTwelve();
  // The yardstick for the loop. It is taken after both saves are in place, and nothing may change
  // the directory from here on, or the outputs could no longer be compared.
  const RunResult list = RunToolWith({"list"});
  for (const Words& words :
       {Words{"--", "list"}, Words{"-C", ".", "--", "list"},
        Words{"list", "--"}, Words{"--directory=.", "list", "--"}}) {
    // Should the "--" hide the command, a tool that turned to its dialogue would find answers in
    // the input, and its output would differ from the list. The first words of the four cases all
    // differ, so words.front() is enough to tell which one failed.
    RunResult run = RunToolWith(words, "\n3\ne\n");
    EXPECT_EQ(run.exit_code, 0) << words.front();
    EXPECT_EQ(run.output, list.output) << words.front();
    EXPECT_EQ(run.errors, "");
  }
}

TEST_F(CommandLineTest, VersionIsOneLine) {
  RunResult run = RunToolWith({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  // The whole output with its line break, so a further line fails. This text has to change
  // together with the tool's version.
  EXPECT_EQ(run.output, "vortrane 1.0\n");
}

// --help and --version beside the options they may stand with, in any
// order: the first of the two typed answers, and no directory is entered.
struct AnswerCase {
  const char* name;
  Words words;
  // Run by itself to get the expected output, so that the help's text need not be repeated here.
  const char* alone;  // the flag whose answer it is
};
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class Answer : public ScratchDirTest,
               public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(Answer, IsTheOneItsFlagGivesAlone) {
  // The reference run has to succeed before its output means anything, hence the ASSERT: two runs
  // that fail in the same way would otherwise agree on their output.
  const RunResult alone = RunToolWith({GetParam().alone});
  ASSERT_EQ(alone.exit_code, 0);
  RunResult run = RunToolWith(GetParam().words);
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, alone.output);
  EXPECT_EQ(run.errors, "");
  // Commands such as "build 3" stand in some cases with no save present. Exit code 0 and an empty
  // directory together show that the flag answered in place of the command.
  EXPECT_EQ(DirectoryNames(), Words{});
}

// The cases pair what would fail alone with a flag that answers first: "extract -h" lacks its
// number, and "-C nowhere -h" names a directory that does not exist. Where both flags stand, the
// expected answer follows their order, so "-h --version" gives the help and "--version --help" the
// version.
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
  // Built on dir_, which must be absolute: the loop changes the current directory, and a relative
  // path would then point somewhere else.
  const std::filesystem::path saves = std::filesystem::path(dir_) / "saves";
  const std::string absolute = saves.string();
  for (const Words& words : {Words{"-C", "saves", "extract", "3"},
                             Words{"--directory=saves", "extract", "3"},
                             Words{"--directory", absolute, "extract", "3"},
                             Words{"-C", absolute, "extract", "3"}}) {
    // Made anew for each form, since the end of the loop removes it. Files left by one form would
    // otherwise let the next one pass without writing any.
    std::filesystem::create_directory("saves");
    // FourArmySave works in the current directory, so the test steps into saves for it and back
    // out before the tool runs. Without the way back, the relative "-C saves" would look for a
    // directory within saves, and the absolute forms would prove nothing.
    std::filesystem::current_path(saves);
    FourArmySave();
    std::filesystem::current_path(dir_);
    RunResult run = RunToolWith(words);
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    // 19 is the length of "Wrote army3-1.txt." with its line break. The name is reported without
    // "saves/" in front, just as in a run started in that directory.
    EXPECT_EQ(run.output.substr(0, 19), "Wrote army3-1.txt.\n");
    // Names in the starting directory: a file written beside saves instead of into it would appear
    // here.
    EXPECT_EQ(DirectoryNames(), Words{"saves"});
    // The files count from 1 and the vector from 0, so army3-2.txt is compared with element 1.
    EXPECT_TRUE(SameBytes(ReadFile((saves / "army3-2.txt").string()),
                          SceneArmies()[1]));
    std::filesystem::remove_all("saves");
  }
}

// Exit code 1 and no hint about --help, unlike the usage errors with their 2: the words are well
// formed, and only the attempt to enter the directory fails. "list" needs no number, so nothing
// else can be reported first.
TEST_F(CommandLineTest, AMissingDirectoryIsAFailureOnItsName) {
  RunResult run = RunToolWith({"-C", "nowhere", "list"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.errors,
            "nowhere: cannot change into: No such file or "
            "directory\n");
}

// Standard output that refuses the report: the command says so on standard
// error and ends with exit code 1, having done its work all the same; a
// reader that went away is no failure; the dialogue is as it ever was.
#ifdef _WIN32
constexpr char kRefusedCause[] = "Permission denied";
// The test expects a message for kRefused alone. Every other end in the list counts as a reader
// that went away and must leave exit code and errors as they are.
constexpr OutputEnd kOutputEnds[] = {
    OutputEnd::kRefused, OutputEnd::kClosedPipe, OutputEnd::kDisconnectedPipe};
#else
// The system's own wording of the error, which differs by platform and stands in the middle of the
// expected message.
constexpr char kRefusedCause[] = "No space left on device";
constexpr OutputEnd kOutputEnds[] = {OutputEnd::kRefused,
                                     OutputEnd::kClosedPipe};
#endif

struct OutputCase {
  const char* name;
  // Empty for the dialogue, and the test relies on that to tell it from a command.
  Words words;
  std::string input;
  int exit_code;  // where standard output takes everything
  bool writes;    // files, which the failure's line says are written
};
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.name; }

class RefusedOutput : public ScratchDirTest,
                      public ::testing::WithParamInterface<OutputCase> {};

// Runs the case once with its output accepted, then again for each kind of failing output from the
// same starting state. Exit code, errors and files of the first run are what the later ones are
// measured against.
TEST_P(RefusedOutput, IsAFailureOfACommandAndNoneOfTheDialogue) {
  const OutputCase& c = GetParam();
  FourArmySaveEdited();
  RunResult taken = RunToolWith(c.words, c.input);
  ASSERT_EQ(taken.exit_code, c.exit_code) << taken.errors;
  // What the command leaves behind when nothing goes wrong; the save's own files are part of it.
  const Snapshot after = TreeContents();
  for (OutputEnd end : kOutputEnds) {
    // Back to the state the first run started from. Without this a second "build" would meet the
    // files of the one before, and the trees could differ for reasons that have nothing to do with
    // the output.
    ClearDirectory();
    FourArmySaveEdited();
    RunResult run = RunToolWithOutput(c.words, c.input, end);
    // The only combination that changes the result: output refused, and a command given. A closed
    // pipe stays silent for commands too, and the dialogue stays silent for every end.
    const bool reported = end == OutputEnd::kRefused && !c.words.empty();
    EXPECT_EQ(run.exit_code, reported ? 1 : c.exit_code);
    const std::string written =
        c.writes ? "; the run's files were written all the same." : "";
    // The failure's line comes after whatever the first run wrote to standard error. For "build 3"
    // it reads "standard output: cannot write: ", the platform's cause, "; the run's files were
    // written all the same." and a line break; for "show 3" it ends right after the cause.
    EXPECT_EQ(run.errors,
              taken.errors + (reported ? std::string("standard output: cannot "
                                                     "write: ") +
                                             kRefusedCause + written + "\n"
                                       : ""));
    // Checked for every end, so an output that fails part of the way must not cut the writing of
    // files short.
    EXPECT_EQ(TreeContents(), after);
  }
}

// The flag for written files has to match what each command does, since it decides the wording
// expected on refusal. For the dialogue it has no effect on the expected text, because no message
// is expected there.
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

}  // namespace
}  // namespace vortrane
