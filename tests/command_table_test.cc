// The command line's table against what names its commands by hand: the
// help, the manual's synopsis and the bash completion's table. A cross
// build cannot run the tool to write these, so each is read as it stands
// in the source tree and must give every command, its options and its
// operands as the table does.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

using Strings = std::vector<std::string>;

const std::string kManualPath =
    std::string(VORTRANE_SOURCE_DIR) + "/docs/vortrane.1";
const std::string kCompletionPath =
    std::string(VORTRANE_SOURCE_DIR) + "/packaging/vortrane.bash";

// The help and the manual name a save number N and the number of that
// save behind it K; the completion names each kind.
std::string OperandShown(const CommandOperand& operand) {
  const std::string name = operand.kind == OperandKind::kSaveNumber ? "N" : "K";
  return operand.optional ? "[" + name + "]" : name;
}

std::string OperandWord(const CommandOperand& operand) {
  std::string word;
  switch (operand.kind) {
    case OperandKind::kSaveNumber:
      word = "save";
      break;
    case OperandKind::kArmyNumber:
      word = "army";
      break;
    case OperandKind::kBackupNumber:
      word = "backup";
      break;
  }
  return operand.optional ? word + "?" : word;
}

// The file's lines, without a CR that a checkout may leave at their ends.
Strings SourceLines(const std::string& path) {
  const std::string text = ReadFile(path);
  EXPECT_FALSE(text.empty()) << path << " cannot be read";
  Strings lines = Lines(text);
  for (std::string& line : lines) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
  }
  return lines;
}

// Runs of blanks made one blank, none at either end.
std::string Words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string joined;
  for (std::string word; in >> word;) {
    joined += joined.empty() ? word : " " + word;
  }
  return joined;
}

// --- The help ---------------------------------------------------------------

// Each command's line with its operands, then its options, one a line and
// further in, as the help's left column shows them.
Strings HelpExpected() {
  Strings lines;
  for (const CommandOutline& command : CommandOutlines()) {
    std::string line(command.name);
    for (const CommandOperand& operand : command.operands) {
      line += " " + OperandShown(operand);
    }
    lines.push_back(line);
    for (const CommandOption& option : command.options) {
      lines.push_back("  " + std::string(option.flag) +
                      (option.values.empty() ? "" : "[=WHEN]"));
    }
  }
  return lines;
}

// The left column of the help's table of commands, without the indent
// that every line of it has.
Strings HelpCommandColumn(const std::string& help) {
  Strings column;
  bool in_table = false;
  for (const std::string& line : Lines(help)) {
    if (line == "Commands, each with its own options after it:") {
      in_table = true;
    } else if (in_table && line.empty()) {
      break;
    } else if (in_table) {
      const std::string entry = line.substr(2);
      const std::size_t text = entry.find_first_not_of(' ');
      column.push_back(entry.substr(0, entry.find("  ", text)));
    }
  }
  return column;
}

// --- The manual -------------------------------------------------------------

// The arguments of a troff request: blank-separated, a quoted one whole.
Strings RequestArguments(std::string_view text) {
  Strings arguments;
  std::size_t at = 0;
  while ((at = text.find_first_not_of(' ', at)) != text.npos) {
    const bool quoted = text[at] == '"';
    const std::size_t start = at + (quoted ? 1 : 0);
    const std::size_t end = text.find(quoted ? '"' : ' ', start);
    arguments.emplace_back(text.substr(start, end - start));
    at = end == text.npos ? end : end + 1;
  }
  return arguments;
}

// The text as set: "\-" a dash, font changes gone.
std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '-') {
      plain += '-';
      ++i;
    } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'f') {
      i += 2;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

// One line of the source as set: .B and .I set their arguments with blanks
// between, .BR, .RI and the other two-font requests run them together.
std::string SetText(const std::string& line) {
  if (line.empty() || line[0] != '.') return Unescaped(line);
  const std::size_t blank = line.find(' ');
  const std::string request = line.substr(0, blank);
  if (blank == line.npos) return "";
  const Strings arguments = RequestArguments(line.substr(blank + 1));
  const std::string between = request.size() == 2 ? " " : "";
  std::string text;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    text += (i == 0 ? "" : between) + arguments[i];
  }
  return Unescaped(text);
}

// The synopsis as set, one entry for each line that a .br ends.
Strings ManualSynopsis() {
  Strings entries;
  bool in_synopsis = false;
  std::string entry;
  for (const std::string& line : SourceLines(kManualPath)) {
    if (line.rfind(".SH", 0) == 0) {
      if (in_synopsis) break;
      in_synopsis = line == ".SH SYNOPSIS";
    } else if (in_synopsis && line == ".br") {
      entries.push_back(entry);
      entry.clear();
    } else if (in_synopsis) {
      entry = Words(entry + " " + SetText(line));
    }
  }
  if (!entry.empty()) entries.push_back(entry);
  return entries;
}

// The dialogue first, then each command with its options and operands,
// then the tool's answers that take no command.
Strings ManualExpected() {
  Strings entries = {"vortrane"};
  for (const CommandOutline& command : CommandOutlines()) {
    std::string entry = "vortrane [-C dir] " + std::string(command.name);
    for (const CommandOption& option : command.options) {
      entry += " [" + std::string(option.flag) +
               (option.values.empty() ? "" : "[=when]") + "]";
    }
    for (const CommandOperand& operand : command.operands) {
      entry += " " + OperandShown(operand);
    }
    entries.push_back(entry);
  }
  entries.push_back("vortrane -h | --help | --version");
  return entries;
}

// --- The completion ---------------------------------------------------------

// The words of the bash array `name`, one element a line between its "("
// and its ")", or all on the one line; comment lines left out.
Strings CompletionArray(std::string_view name) {
  const std::string start = std::string(name) + "=(";
  Strings elements;
  bool in_array = false;
  for (const std::string& line : SourceLines(kCompletionPath)) {
    const std::string words = Words(line);
    if (!in_array && words.rfind(start, 0) == 0) {
      in_array = true;
      if (words.size() > start.size()) {
        const std::string rest = words.substr(start.size());
        if (rest.back() != ')') return {"<no ) on the line>"};
        std::istringstream in(rest.substr(0, rest.size() - 1));
        for (std::string word; in >> word;) elements.push_back(word);
        return elements;
      }
    } else if (in_array && words == ")") {
      return elements;
    } else if (in_array && !words.empty() && words[0] != '#') {
      const bool quoted =
          words.size() > 1 && words.front() == '"' && words.back() == '"';
      elements.push_back(quoted ? Words(words.substr(1, words.size() - 2))
                                : "<unquoted: " + words + ">");
    }
  }
  return {"<no array " + std::string(name) + ">"};
}

// A row for each command: its name, its options with the values of each
// behind an "=", a ":" and its operands.
Strings CompletionExpected() {
  Strings rows;
  for (const CommandOutline& command : CommandOutlines()) {
    std::string row(command.name);
    for (const CommandOption& option : command.options) {
      row += " " + std::string(option.flag);
      for (std::size_t i = 0; i < option.values.size(); ++i) {
        row += (i == 0 ? "=" : ",") + std::string(option.values[i]);
      }
    }
    row += " :";
    for (const CommandOperand& operand : command.operands) {
      row += " " + OperandWord(operand);
    }
    rows.push_back(row);
  }
  return rows;
}

// The parser takes the operands in order and judges each after the save
// it belongs to: a save number first, and none missing before one given.
TEST(CommandTableTest, SaveNumberComesFirstAndOnlyTheLastOperandsMayBeLeftOut) {
  for (const CommandOutline& command : CommandOutlines()) {
    bool optional_seen = false;
    for (std::size_t i = 0; i < command.operands.size(); ++i) {
      const CommandOperand& operand = command.operands[i];
      EXPECT_EQ(operand.kind == OperandKind::kSaveNumber, i == 0)
          << command.name << " operand " << i;
      EXPECT_TRUE(operand.optional || !optional_seen)
          << command.name << " operand " << i;
      optional_seen = optional_seen || operand.optional;
    }
  }
}

class CommandTableHelpTest : public ScratchDirTest {};

TEST_F(CommandTableHelpTest, ListsEveryCommandWithItsOperandsAndOptions) {
  const RunResult run = RunToolWith({"--help"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(HelpCommandColumn(run.output), HelpExpected())
      << "the help's commands against the command table";
}

TEST(CommandTableTest, ManualSynopsisGivesEveryCommandItsOptionsAndOperands) {
  EXPECT_EQ(ManualSynopsis(), ManualExpected())
      << kManualPath << ": its SYNOPSIS against the command table";
}

TEST(CommandTableTest, CompletionTableGivesEveryCommandItsOptionsAndOperands) {
  EXPECT_EQ(CompletionArray("_vortrane_commands"), CompletionExpected())
      << kCompletionPath << ": its commands against the command table";
  const std::vector<std::string_view> flags = ToolOptionFlags();
  EXPECT_EQ(CompletionArray("_vortrane_tool_options"),
            Strings(flags.begin(), flags.end()))
      << kCompletionPath << ": its tool options against the command line's";
}

}  // namespace
}  // namespace vortrane
