// The command line: one table of commands drives both the parsing and the
// help listing, so that no command is without its line in the help. A
// command does what the dialogue does after the save number and the mode
// answer, without the opening screen, the prompts or a key; warnings and
// failures go to standard error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>
#include <span>
#include <string>

#include "armies/armies.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr int kUsageExitCode = 2;
constexpr std::string_view kProgramName = "vortrane";
constexpr std::string_view kVersionLine = "vortrane " VORTRANE_VERSION;
constexpr std::string_view kUsageLine =
    "Usage: vortrane [-C DIR] COMMAND [OPTION...] [N [K]]";
constexpr std::string_view kNoCommandLine =
    "Without any word, vortrane asks for the savefile and the mode in its "
    "dialogue.";
constexpr std::string_view kTryHelp = "Try 'vortrane --help'.";
constexpr std::string_view kSaveOperand = "N";
constexpr std::string_view kBackupOperand = "K";
constexpr std::string_view kArmyOperand = "K";
// N alone; N and the army K of that save; N and, optionally, its backup K.
constexpr CommandOperand kSaveNumberOperand = {OperandKind::kSaveNumber};
constexpr CommandOperand kSaveOperands[] = {kSaveNumberOperand};
constexpr CommandOperand kArmyOperands[] = {kSaveNumberOperand,
                                            {OperandKind::kArmyNumber}};
constexpr CommandOperand kBackupOperands[] = {
    kSaveNumberOperand, {OperandKind::kBackupNumber, true}};
constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kEmptyDirectoryWord = "--directory=";
constexpr std::string_view kNotASaveNumber =
    "' is not a save number: digits, or $ and hexadecimal digits, with an "
    "optional sign";
constexpr std::string_view kOutOfRange =
    "' is out of range: a save number is from -2147483648 to 2147483647, or "
    "$0 to $FFFFFFFF";

constexpr char kValueSign = '=';
constexpr std::string_view kValueShown = "[=WHEN]";

constexpr CommandOption kForceOption = {
    "--force",
    "build where savegame.N leaves the layout a build relies on, with a "
    "warning"};
constexpr CommandOption kBuildOptions[] = {kForceOption};
constexpr CommandOption kJsonOption = {
    "--json", "print the same as one JSON document, for a script"};
constexpr CommandOption kJsonOptions[] = {kJsonOption};
constexpr CommandOption kCheckJsonOption = {
    "--json",
    "print every refusal and warning as one JSON document, and go on past "
    "a refusal"};
constexpr CommandOption kCheckOptions[] = {kCheckJsonOption};
constexpr CommandOption kInstallForceOption = {
    "--force",
    "install after warnings too, and where savegame.N leaves the layout"};
constexpr CommandOption kInstallOptions[] = {kInstallForceOption};

constexpr std::string_view kColourAlways = "always";
constexpr std::string_view kColourAuto = "auto";
constexpr std::string_view kColourValues[] = {kColourAlways, kColourAuto,
                                              "never"};
constexpr CommandOption kColourOption = {
    "--color",
    "colour it: auto on a terminal (the default), always (the flag alone) "
    "or never",
    kColourValues};
constexpr CommandOption kDiffOptions[] = {kColourOption};
// As diff(1): 1 says that files differ, 2 that something went wrong.
constexpr int kDiffTroubleExitCode = 2;

// What the command line asks for, once it has parsed.
struct Command;
// A command's option as given: its flag, and the value behind its "=" or
// the one the flag alone stands for.
struct GivenOption {
  std::string_view flag;
  ByteString value;
};
struct Request {
  const Command* command = nullptr;
  // The operands as typed, in the order of the command's; one that may be
  // left out may be missing.
  std::vector<ByteString> operands;
  // The command's own options given, in the order typed.
  std::vector<GivenOption> command_options;
  ByteString directory;
  bool directory_given = false;
  // After a "--", no word is taken for an option.
  bool options_ended_before_operand = false;
  // The backup number that a backup number operand gives.
  std::optional<int> backup_number;

  bool Given(const CommandOption& option) const {
    return std::any_of(
        command_options.begin(), command_options.end(),
        [&](const GivenOption& given) { return given.flag == option.flag; });
  }
  // The value given last, or `otherwise` where the option is not given.
  std::string_view ValueOf(const CommandOption& option,
                           std::string_view otherwise) const {
    for (auto given = command_options.rbegin(); given != command_options.rend();
         ++given) {
      if (given->flag == option.flag) return given->value;
    }
    return otherwise;
  }
};

struct Command {
  std::string_view name;
  // In the order typed; a save number, where there is one, comes first,
  // since the others are read as numbers of that save.
  std::span<const CommandOperand> operands;
  std::string_view summary;
  std::span<const CommandOption> options;
  // Runs once the save, where there is one, is named.
  void (*run)(const Request& request);
  // Where the command's exit codes mean more than success and failure, its
  // code for trouble; 0 leaves the tool's.
  int trouble_exit_code = 0;
};

// The word typed for the command's operand of `kind`. REQUIRES: given.
const ByteString& OperandWord(const Request& request, OperandKind kind) {
  std::size_t i = 0;
  while (request.command->operands[i].kind != kind) ++i;
  return request.operands[i];
}

// How the help and the usage errors name an operand.
constexpr std::string_view OperandName(OperandKind kind) {
  switch (kind) {
    case OperandKind::kSaveNumber:
      return kSaveOperand;
    case OperandKind::kArmyNumber:
      return kArmyOperand;
    case OperandKind::kBackupNumber:
      return kBackupOperand;
  }
  return {};
}

// Colour as git gives it: on a terminal that shows colours, unless NO_COLOR
// is set and not empty; or always, or never.
void ChooseColour(std::string_view when) {
  const bool automatic =
      OutputTakesColour() && EnvironmentValue("NO_COLOR").empty();
  if (when == kColourAlways || (when == kColourAuto && automatic)) {
    UseColour();
  }
}

[[noreturn]] void FailOnUsage(std::string_view problem);

// The browser starts no editor; the page edits the armies itself.
constexpr std::string_view kNoEditorHere =
    "vortrane: edit starts the editor of VISUAL or EDITOR, which the "
    "browser cannot; edit the armies in the page.";
constexpr std::string_view kNotAnArmyNumber =
    "' is not an army number: digits, 1 for the save's first army";

// "4 armies", "1 army", "no army".
ByteString ArmiesCounted(int count) {
  if (count == 0) return "no army";
  return JoinText({std::to_string(count), count == 1 ? " army" : " armies"});
}

// K against the armies of the save just scanned; its form is checked
// before the save is named (CheckArmyWord). A number past the armies the
// index holds counts as one past them, however long.
void ChooseArmyToEdit(const ByteString& word) {
  constexpr int kPastEveryArmy = ArmyTableSize + 1;
  const ByteString digits = TrimBlanks(word);
  int army = 0;
  for (const char c : digits) {
    army = std::min(army * 10 + (c - '0'), kPastEveryArmy);
  }
  if (army < 1 || army > ArmyCount) {
    FailOnUsage(JoinText({"there is no army ", digits, ": ", SaveName,
                          " holds ", ArmiesCounted(ArmyCount)}));
  }
  EditedArmy = static_cast<std::uint8_t>(army);
}

void RunEdit(const Request& request) {
  if (!CanStartEditor()) {
    WriteWarningLine(kNoEditorHere);
    EndProgram(kUsageExitCode);
  }
  RunOnSave([&request] {
    ChooseArmyToEdit(OperandWord(request, OperandKind::kArmyNumber));
    return Work::kEdit;
  });
}

constexpr Command kCommands[] = {
    {"extract",
     kSaveOperands,
     "write every army record of savegame.N to its army file",
     {},
     [](const Request&) { RunOnSave([] { return Work::kExtract; }); }},
    {"edit",
     kArmyOperands,
     "open army K of savegame.N in your editor, and take it back once it "
     "passes the checks of a build",
     {},
     RunEdit},
    {"build", kSaveOperands,
     "write savegame.x from savegame.N and its army files", kBuildOptions,
     [](const Request& request) {
       const Work work =
           request.Given(kForceOption) ? Work::kForcedBuild : Work::kBuild;
       RunOnSave([work] { return work; });
     }},
    {"install", kSaveOperands,
     "build N, then keep savegame.N as a backup and put savegame.x in its "
     "place",
     kInstallOptions,
     [](const Request& request) {
       const Work work = request.Given(kInstallForceOption)
                             ? Work::kForcedInstall
                             : Work::kInstall;
       RunOnSave([work] { return work; });
     }},
    {"check", kSaveOperands,
     "check all that build N checks, and change no file", kCheckOptions,
     [](const Request& request) {
       if (!request.Given(kCheckJsonOption)) {
         RunOnSave([] { return Work::kCheck; });
       }
       ReportCheckInJson();
       RunOnSave([] { return Work::kCheckJson; });
     }},
    {"diff", kSaveOperands,
     "show how the army files differ from their armies in savegame.N",
     kDiffOptions,
     [](const Request& request) {
       ChooseColour(request.ValueOf(kColourOption, kColourAuto));
       RunOnSave([] { return Work::kDiff; });
     },
     kDiffTroubleExitCode},
    {"show", kSaveOperands,
     "show where the records of savegame.N lie, and write nothing",
     kJsonOptions,
     [](const Request& request) {
       const Work work =
           request.Given(kJsonOption) ? Work::kShowJson : Work::kShow;
       RunOnSave([work] { return work; });
     }},
    {"list",
     {},
     "list the savefiles with their mission names and money",
     kJsonOptions,
     [](const Request& request) {
       request.Given(kJsonOption) ? WriteCatalogueJson()
                                  : WriteCatalogueOfCommand();
       EndProgram(0);
     }},
    {"restore",
     kBackupOperands,
     "list the backups of savegame.N, or put backup K in its place",
     {},
     [](const Request& request) { RunRestore(request.backup_number); }},
};

struct Option {
  std::string_view flags;  // as the parser takes them
  std::string_view shown;  // as the help shows them
  std::string_view summary;
};

constexpr Option kDirectoryOption = {"-C,--directory",
                                     "-C DIR, --directory DIR",
                                     "work in DIR, as if started there"};
constexpr Option kHelpOption = {"-h,--help", "-h, --help",
                                "show this help and end"};
constexpr Option kVersionOption = {"--version", "--version",
                                   "show the version and end"};
constexpr Option kOptions[] = {kDirectoryOption, kHelpOption, kVersionOption};

// A command's option as the help shows it: "--color[=WHEN]".
ByteString OptionShown(const CommandOption& option) {
  return JoinText({option.flag, option.values.empty() ? "" : kValueShown});
}

// A command with its operands as the help shows it: "edit N K",
// "restore N [K]".
ByteString CommandShown(const Command& command) {
  ByteString shown(command.name);
  for (const CommandOperand& operand : command.operands) {
    const std::string_view name = OperandName(operand.kind);
    shown = operand.optional ? JoinText({shown, " [", name, "]"})
                             : JoinText({shown, " ", name});
  }
  return shown;
}

// The help's two tables, each in columns wide enough for its longest entry;
// a command's options stand under it, further in.
[[noreturn]] void WriteHelp() {
  WriteLine(kUsageLine);
  WriteLine(kNoCommandLine);
  constexpr std::size_t kOptionIndent = 2;
  std::size_t command_width = 0;
  for (const Command& command : kCommands) {
    command_width = std::max(command_width, CommandShown(command).size());
    for (const CommandOption& option : command.options) {
      command_width =
          std::max(command_width, kOptionIndent + OptionShown(option).size());
    }
  }
  WriteLine("");
  WriteLine("Commands, each with its own options after it:");
  for (const Command& command : kCommands) {
    ByteString left = CommandShown(command);
    left.resize(command_width + 2, ' ');
    WriteLine(JoinText({"  ", left, command.summary}));
    for (const CommandOption& option : command.options) {
      ByteString flag = OptionShown(option);
      flag.resize(command_width - kOptionIndent + 2, ' ');
      WriteLine(JoinText({"    ", flag, option.summary}));
    }
  }
  std::size_t option_width = 0;
  for (const Option& option : kOptions) {
    option_width = std::max(option_width, option.shown.size());
  }
  WriteLine("");
  WriteLine("Options of the tool as a whole, before the command:");
  for (const Option& option : kOptions) {
    ByteString left(option.shown);
    left.resize(option_width + 2, ' ');
    WriteLine(JoinText({"  ", left, option.summary}));
  }
  EndProgram(0);
}

[[noreturn]] void WriteVersion() {
  WriteLine(kVersionLine);
  EndProgram(0);
}

// Not cut to kMaxTextLength, so that a long word is quoted whole, as a
// file's failure names the file.
[[noreturn]] void FailOnUsage(std::string_view problem) {
  WriteWarningLine(std::string(kProgramName) + ": " + std::string(problem));
  WriteWarningLine(kTryHelp);
  EndProgram(kUsageExitCode);
}

// A word that is meant as an option: a dash, or two, and a letter; "-1"
// and "-$3" are save numbers, "--3" none.
bool NamesAnOption(std::string_view word) {
  if (word.size() > 1 && word[0] == '-' && word[1] == '-') {
    word.remove_prefix(1);
  }
  return word.size() > 1 && word[0] == '-' &&
         ((word[1] >= 'a' && word[1] <= 'z') ||
          (word[1] >= 'A' && word[1] <= 'Z'));
}

const Command* FindCommand(std::string_view name) {
  for (const Command& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

const CommandOption* FindCommandOption(const Command& command,
                                       std::string_view flag) {
  for (const CommandOption& option : command.options) {
    if (option.flag == flag) return &option;
  }
  return nullptr;
}

// "--color" of "--color=never".
std::string_view FlagOf(std::string_view word) {
  return word.substr(0, word.find(kValueSign));
}

bool IsToolOption(std::string_view flag) {
  const std::vector<std::string_view> flags = ToolOptionFlags();
  return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// The commands that take `flag`, named as a line names them: "build",
// "build and install", "a, b and c"; empty where none does.
std::string CommandsTaking(std::string_view flag) {
  std::vector<std::string_view> names;
  for (const Command& command : kCommands) {
    if (FindCommandOption(command, flag) != nullptr) {
      names.push_back(command.name);
    }
  }
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

// An option that the tool does not take where it stands, before the
// command or after `command`: the line says where it belongs.
[[noreturn]] void FailOnOption(std::string_view word, const Command* command) {
  const std::string_view flag = FlagOf(word);
  const std::string owners = CommandsTaking(flag);
  const bool taken_here =
      command != nullptr && FindCommandOption(*command, flag) != nullptr;
  if (!owners.empty() && !taken_here) {
    FailOnUsage(command == nullptr
                    ? JoinText({"'", word, "' is an option of ", owners,
                                ": it stands after the command"})
                    : JoinText({"'", word, "' is an option of ", owners,
                                ", not of ", command->name}));
  }
  if (command != nullptr && IsToolOption(flag)) {
    FailOnUsage(JoinText({"'", word, "' is an option of ", kProgramName,
                          ": it stands before the command"}));
  }
  FailOnUsage(JoinText({"unknown option '", word, "'"}));
}

// An option where the word stands, else `otherwise`.
[[noreturn]] void FailOnWord(std::string_view word, bool options_ended,
                             const Command* command,
                             std::string_view otherwise) {
  if (!options_ended && NamesAnOption(word)) FailOnOption(word, command);
  FailOnUsage(otherwise);
}

[[noreturn]] void FailOnExtraWord(std::string_view word, bool options_ended,
                                  const Command* command) {
  FailOnWord(word, options_ended, command,
             JoinText({"unexpected word '", word, "'"}));
}

// "always, auto or never".
ByteString InWords(std::span<const std::string_view> values) {
  ByteString words;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const bool last = i + 1 == values.size();
    words = JoinText({words, i == 0 ? "" : (last ? " or " : ", "), values[i]});
  }
  return words;
}

// The command's option that `word` names, "--color" or "--color=never",
// with its value.
GivenOption TakeCommandOption(const Command& command, std::string_view word) {
  const std::size_t sign = word.find(kValueSign);
  const std::string_view flag = FlagOf(word);
  const CommandOption* option = FindCommandOption(command, flag);
  if (option == nullptr) FailOnOption(word, &command);
  if (sign != word.npos && option->values.empty()) {
    FailOnUsage(JoinText({flag, " takes no value"}));
  }
  if (sign == word.npos) {
    return {option->flag,
            ByteString(option->values.empty() ? std::string_view()
                                              : option->values.front())};
  }
  const std::string_view value = word.substr(sign + 1);
  if (std::find(option->values.begin(), option->values.end(), value) ==
      option->values.end()) {
    FailOnUsage(JoinText(
        {flag, " takes ", InWords(option->values), ", not '", value, "'"}));
  }
  return {option->flag, ByteString(value)};
}

// The words the parser leaves, in the order typed: an unknown option, the
// "--" that ended the options, the command and what follows it. The parser
// reads no further than the command, because it would take a save number
// such as -$3 for an option.
void TakeCommandWords(const std::vector<std::string>& words, Request& request) {
  std::size_t next = 0;
  bool options_ended = false;
  if (next < words.size() && words[next] == kEndOfOptions) {
    options_ended = true;
    ++next;
  }
  if (next == words.size()) FailOnUsage("a command is required");
  request.command = FindCommand(words[next]);
  if (request.command == nullptr) {
    FailOnWord(words[next], options_ended, nullptr,
               JoinText({"unknown command '", words[next], "'"}));
  }
  // From the command on, trouble ends the run with the command's code.
  if (request.command->trouble_exit_code != 0) {
    SetTroubleExitCode(request.command->trouble_exit_code);
  }
  const std::span<const CommandOperand> operands = request.command->operands;
  bool help_asked = false;
  for (++next; next < words.size(); ++next) {
    const std::string& word = words[next];
    if (!options_ended && word == kEndOfOptions) {
      options_ended = true;
    } else if (!options_ended && (word == "-h" || word == "--help")) {
      help_asked = true;
    } else if (!options_ended && NamesAnOption(word)) {
      request.command_options.push_back(
          TakeCommandOption(*request.command, word));
    } else if (request.operands.size() < operands.size()) {
      if (request.operands.empty()) {
        request.options_ended_before_operand = options_ended;
      }
      request.operands.push_back(word);
    } else {
      FailOnExtraWord(word, options_ended, request.command);
    }
  }
  // After the command too, the help comes only once every word has fitted;
  // N may be left out.
  if (help_asked) WriteHelp();
  const std::size_t given = request.operands.size();
  if (given < operands.size() && !operands[given].optional) {
    FailOnUsage(JoinText({OperandName(operands[given].kind), " is required"}));
  }
}

// A --directory= with nothing behind the "=" would take the next word for
// the directory; split, it names an empty one, which Parse refuses.
std::vector<std::string> ParserWords(const std::vector<ByteString>& words) {
  std::vector<std::string> split;
  for (const ByteString& word : words) {
    if (word == kEmptyDirectoryWord) {
      split.emplace_back(
          kEmptyDirectoryWord.substr(0, kEmptyDirectoryWord.size() - 1));
      split.emplace_back();
    } else {
      split.push_back(word);
    }
  }
  // The parser takes the words last first.
  return std::vector<std::string>(split.rbegin(), split.rend());
}

// The help and the version take no other word: the parser may leave only
// a "--" with nothing behind it.
void RefuseWordsBeside(const std::vector<std::string>& words) {
  bool options_ended = false;
  for (const std::string& word : words) {
    if (!options_ended && word == kEndOfOptions) {
      options_ended = true;
    } else {
      FailOnExtraWord(word, options_ended, nullptr);
    }
  }
}

// The first of --help and --version that was typed, where either was.
const CLI::Option* FirstAnswerAsked(const CLI::App& parser,
                                    const CLI::Option* help,
                                    const CLI::Option* version) {
  for (const CLI::Option* option : parser.parse_order()) {
    if (option == help || option == version) return option;
  }
  return nullptr;
}

// The parser's sentences begin in the lower case of the tool's own lines;
// a name such as N stays as it is.
[[noreturn]] void FailOnParseError(const CLI::ParseError& error) {
  std::string problem = error.what();
  if (problem.size() > 1 && problem[0] >= 'A' && problem[0] <= 'Z' &&
      problem[1] >= 'a' && problem[1] <= 'z') {
    problem[0] = static_cast<char>(problem[0] - 'A' + 'a');
  }
  FailOnUsage(problem);
}

// The whole command line is checked before --help or --version is
// answered, so that a word they would leave unread is a usage error.
Request Parse(const std::vector<ByteString>& words) {
  CLI::App parser;
  parser.name(std::string(kProgramName));
  parser.set_help_flag();
  parser.prefix_command();
  Request request;
  const CLI::Option* help = parser.add_flag(std::string(kHelpOption.flags));
  const CLI::Option* version =
      parser.add_flag(std::string(kVersionOption.flags));
  CLI::Option* directory =
      parser.add_option(std::string(kDirectoryOption.flags), request.directory);
  std::vector<std::string> reversed = ParserWords(words);
  try {
    parser.parse(reversed);
  } catch (const CLI::ArgumentMismatch&) {
    // The one option with a value was given none, or twice.
    FailOnUsage(directory->count() > 1
                    ? "--directory: given more than once"
                    : "--directory: the directory's name is missing");
  } catch (const CLI::ParseError& error) {
    FailOnParseError(error);
  }
  request.directory_given = directory->count() > 0;
  if (request.directory_given && request.directory.empty()) {
    FailOnUsage("--directory: the directory's name is empty");
  }
  if (const CLI::Option* answer = FirstAnswerAsked(parser, help, version)) {
    RefuseWordsBeside(parser.remaining());
    if (answer == help) WriteHelp();
    WriteVersion();
  }
  TakeCommandWords(parser.remaining(), request);
  return request;
}

// The word as typed, whole, and what is wrong with it.
std::string Quoted(std::string_view word, std::string_view problem) {
  return "'" + std::string(word) + std::string(problem);
}

// N is the whole word, trimmed as the dialogue trims its answer; where
// it cannot name a savefile, the line says why.
void NameSaveOfCommand(const Request& request) {
  const std::string_view word = OperandWord(request, OperandKind::kSaveNumber);
  const ByteString number = TrimBlanks(word);
  switch (SaveNumberFormOf(number)) {
    case SaveNumberForm::kMalformed:
      FailOnWord(word, request.options_ended_before_operand, request.command,
                 Quoted(word, kNotASaveNumber));
    case SaveNumberForm::kOutOfRange:
      FailOnUsage(Quoted(word, kOutOfRange));
    case SaveNumberForm::kValid:
      break;
  }
  if (!FitsInSaveName(number)) {
    FailOnUsage(
        JoinText({"the save number is too long: a savefile's name "
                  "holds at most ",
                  std::to_string(kMaxTextLength), " characters"}));
  }
  NameSave(number);
}

// K is a number that a backup's name can hold, in decimal digits; the
// line says what it stands for, once the save is named.
int BackupNumberOf(std::string_view word) {
  const std::string_view digits =
      word.substr(std::min(word.find_first_not_of('0'), word.size()));
  const bool valid = !digits.empty() && digits.size() <= kMostKeptDigits &&
                     std::all_of(word.begin(), word.end(),
                                 [](char c) { return c >= '0' && c <= '9'; });
  if (!valid) {
    FailOnUsage(Quoted(word, "' is not a backup number: 1 for ") + SaveName +
                ".bak, 2 for " + SaveName + ".2.bak, ...");
  }
  return std::stoi(std::string(digits));
}

// K's form, before the save is scanned for the armies it holds; the whole
// word counts, trimmed as N is.
void CheckArmyWord(std::string_view word) {
  const ByteString digits = TrimBlanks(word);
  if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos) {
    FailOnUsage(Quoted(word, kNotAnArmyNumber));
  }
}

// Each operand in the order typed, so that the save is named before a
// number of that save is judged.
void CheckOperands(Request& request) {
  for (std::size_t i = 0; i < request.operands.size(); ++i) {
    switch (request.command->operands[i].kind) {
      case OperandKind::kSaveNumber:
        NameSaveOfCommand(request);
        break;
      case OperandKind::kArmyNumber:
        CheckArmyWord(request.operands[i]);
        break;
      case OperandKind::kBackupNumber:
        request.backup_number = BackupNumberOf(request.operands[i]);
        break;
    }
  }
}

}  // namespace

std::vector<CommandOutline> CommandOutlines() {
  std::vector<CommandOutline> outlines;
  for (const Command& command : kCommands) {
    outlines.push_back({command.name, command.options, command.operands});
  }
  return outlines;
}

std::vector<std::string_view> ToolOptionFlags() {
  std::vector<std::string_view> flags;
  for (const Option& option : kOptions) {
    for (std::string_view rest = option.flags; !rest.empty();) {
      const std::size_t comma = rest.find(',');
      flags.push_back(rest.substr(0, comma));
      rest = comma == rest.npos ? "" : rest.substr(comma + 1);
    }
  }
  return flags;
}

void RunCommandLine(const std::vector<ByteString>& words) {
  UseCommandLineConsole();
  Request request = Parse(words);
  CheckOperands(request);
  if (request.directory_given) EnterDirectory(request.directory);
  request.command->run(request);
  EndProgram(0);
}

}  // namespace vortrane
