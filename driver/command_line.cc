// The command line: one table of commands drives both the parsing and the
// help listing, so that no command is without its line in the help. A
// command does what the dialogue does after the save number and the mode
// answer, without the opening screen, the prompts or a key; warnings and
// failures go to standard error.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <string>

#include "driver/driver.h"

namespace vortrane {
namespace {

constexpr int kUsageExitCode = 2;
constexpr std::string_view kProgramName = "vortrane";
constexpr std::string_view kVersionLine = "vortrane " VORTRANE_VERSION;
constexpr std::string_view kUsageLine = "Usage: vortrane [-C DIR] [COMMAND]";
constexpr std::string_view kNoCommandLine =
    "Without a command, vortrane asks for the savefile and the mode in its "
    "dialogue.";
constexpr std::string_view kTryHelp = "Try 'vortrane --help'.";
constexpr std::string_view kSaveOperand = "N";

struct Command {
  std::string_view name;
  // kSaveOperand where the command works on savegame.N, else empty.
  std::string_view operand;
  std::string_view summary;
  // Runs once the save, where there is one, is named.
  void (*run)();
};

constexpr Command kCommands[] = {
    {"extract", kSaveOperand,
     "write every army record of savegame.N to its army file",
     [] { RunOnSave([] { return Work::kExtract; }); }},
    {"build", kSaveOperand,
     "write savegame.x from savegame.N and its first four army files",
     [] { RunOnSave([] { return Work::kBuild; }); }},
    {"check", kSaveOperand, "check all that build N checks, and write nothing",
     [] { RunOnSave([] { return Work::kCheck; }); }},
    {"show", kSaveOperand,
     "show where the records of savegame.N lie, and write nothing",
     [] { RunOnSave([] { return Work::kShow; }); }},
    {"list", "", "list the savefiles with their mission names and money",
     [] {
       WriteCatalogue();
       EndProgram(0);
     }},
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

// The help's two tables, each in columns wide enough for its longest entry.
void WriteHelp() {
  WriteLine(kUsageLine);
  WriteLine(kNoCommandLine);
  std::size_t command_width = 0;
  for (const Command& command : kCommands) {
    command_width = std::max(command_width,
                             command.name.size() + 1 + command.operand.size());
  }
  WriteLine("");
  WriteLine("Commands:");
  for (const Command& command : kCommands) {
    ByteString left = JoinText({command.name, " ", command.operand});
    left.resize(command_width + 2, ' ');
    WriteLine(JoinText({"  ", left, command.summary}));
  }
  std::size_t option_width = 0;
  for (const Option& option : kOptions) {
    option_width = std::max(option_width, option.shown.size());
  }
  WriteLine("");
  WriteLine("Options:");
  for (const Option& option : kOptions) {
    ByteString left(option.shown);
    left.resize(option_width + 2, ' ');
    WriteLine(JoinText({"  ", left, option.summary}));
  }
  EndProgram(0);
}

[[noreturn]] void FailOnUsage(std::string_view problem) {
  SendWarningsToStandardError(true);
  WriteWarningLine(JoinText({kProgramName, ": ", problem}));
  WriteWarningLine(kTryHelp);
  EndProgram(kUsageExitCode);
}

// The first word the parser could not place, named in the order typed,
// which the parser's own message turns round.
std::string WhatIsNotExpected(const CLI::App& parser) {
  std::vector<std::string> extras = parser.remaining();
  const bool after_command = extras.empty();
  for (const CLI::App* command : parser.get_subcommands()) {
    for (const std::string& word : command->remaining()) extras.push_back(word);
  }
  if (extras.empty()) return "unexpected words";
  const std::string& first = extras.front();
  if (first.size() > 1 && first[0] == '-') {
    return "unknown option '" + first + "'";
  }
  if (!after_command && parser.get_subcommands().empty()) {
    return "unknown command '" + first + "'";
  }
  return "unexpected word '" + first + "'";
}

// What the command line asks for, once it has parsed.
struct Request {
  const Command* command = nullptr;
  ByteString save_number;
  ByteString directory;
  bool directory_given = false;
};

Request Parse(const std::vector<ByteString>& words) {
  CLI::App parser;
  parser.name(std::string(kProgramName));
  parser.set_help_flag(std::string(kHelpOption.flags));
  parser.set_version_flag(std::string(kVersionOption.flags),
                          std::string(kVersionLine));
  Request request;
  CLI::Option* directory =
      parser.add_option(std::string(kDirectoryOption.flags), request.directory);
  parser.require_subcommand(0, 1);
  for (const Command& command : kCommands) {
    CLI::App* sub = parser.add_subcommand(std::string(command.name));
    if (!command.operand.empty()) {
      sub->add_option(std::string(command.operand), request.save_number)
          ->required();
    }
    sub->callback([&request, &command] { request.command = &command; });
  }
  // The parser takes the words last first.
  std::vector<std::string> reversed(words.rbegin(), words.rend());
  try {
    parser.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    WriteHelp();
  } catch (const CLI::CallForVersion&) {
    WriteLine(kVersionLine);
    EndProgram(0);
  } catch (const CLI::ExtrasError&) {
    FailOnUsage(WhatIsNotExpected(parser));
  } catch (const CLI::ParseError& error) {
    std::string problem = error.what();
    // The parser's sentences begin in the lower case of the tool's own
    // lines; a name such as N stays as it is.
    if (problem.size() > 1 && problem[0] >= 'A' && problem[0] <= 'Z' &&
        problem[1] >= 'a' && problem[1] <= 'z') {
      problem[0] = static_cast<char>(problem[0] - 'A' + 'a');
    }
    FailOnUsage(problem);
  }
  request.directory_given = directory->count() > 0;
  return request;
}

}  // namespace

void RunCommandLine(const std::vector<ByteString>& words) {
  const Request request = Parse(words);
  SendWarningsToStandardError(true);
  if (request.command != nullptr && !request.command->operand.empty() &&
      !NameSave(request.save_number)) {
    FailOnUsage(JoinText({"'", request.save_number,
                          "' is not a save number: digits, or $ and "
                          "hexadecimal digits, with an optional sign"}));
  }
  if (request.directory_given) EnterDirectory(request.directory);
  // Only -C given: the dialogue runs there, as it would without it.
  SendWarningsToStandardError(request.command != nullptr);
  if (request.command == nullptr) RunVortrane();
  request.command->run();
  EndProgram(0);
}

}  // namespace vortrane
