// The program driver: the dialogue and the command line, and the one order
// of a run that both follow.
#ifndef VORTRANE_DRIVER_DRIVER_H_
#define VORTRANE_DRIVER_DRIVER_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace vortrane {

// The save-prompt answer, trimmed.
extern ByteString SaveNumberText;
// The army that edit works on, 1 to the armies the save holds; the command
// line sets it once the save is scanned.
extern std::uint8_t EditedArmy;

// Runs the whole dialogue and ends the program; never returns.
[[noreturn]] void RunVortrane();
// Runs the command the words of the command line give, after the program's
// name, and ends the program; never returns. REQUIRES: `words` not empty.
[[noreturn]] void RunCommandLine(const std::vector<ByteString>& words);

// --- The commands of the command line -------------------------------------

// The command line's one table of its commands, which its parsing and its
// help follow; the manual's synopsis and the bash completion name the same
// commands by hand, and are held to it.
enum class OperandKind { kSaveNumber, kArmyNumber, kBackupNumber };
struct CommandOperand {
  OperandKind kind;
  // Shown in brackets; only the last operands may be left out.
  bool optional = false;
};
// An option of one command, which stands after the command's name.
struct CommandOption {
  std::string_view flag;
  std::string_view summary;
  // For an option that takes a value behind an "=", the values it takes;
  // the flag alone stands for the first.
  std::span<const std::string_view> values = {};
};
struct CommandOutline {
  std::string_view name;
  std::span<const CommandOption> options;
  std::span<const CommandOperand> operands;
};
// The commands in the order of the help.
std::vector<CommandOutline> CommandOutlines();
// The flags of the tool's own options, which stand before the command:
// "-C", "--directory", ...
std::vector<std::string_view> ToolOptionFlags();

// --- The run on one savefile ----------------------------------------------

// A forced build takes a savefile off the layout a build relies on with a
// warning, where the others refuse it; a forced install also installs
// after warnings.
enum class Work {
  kExtract,
  kBuild,
  kForcedBuild,
  kCheck,
  kCheckJson,
  kShow,
  kShowJson,
  kDiff,
  kInstall,
  kForcedInstall,
  kEdit
};
// Trims the typed save number and, where it is valid, sets SaveNumberText
// and names the savefile and the army files after it. Returns false, with
// nothing set, for an invalid one; a valid one too long to name a savefile
// ends the run with a warning and the trouble exit code.
bool NameSave(std::string_view typed);
// Scans SaveName for the army tags, entering each in the army index.
void FindArmyTags();
// The run on the named savefile: the index emptied and filled by the scan,
// the work memory taken, the tags classified, then the work that
// `choose_work` picks; ends the program.
[[noreturn]] void RunOnSave(const std::function<Work()>& choose_work);
// The run of restore on the named savefile, which need not be there:
// without a backup number, the list of its backups; with one, that backup
// put in its place, or where there is none, the list and one line. Ends
// the program.
[[noreturn]] void RunRestore(std::optional<int> backup_number);
// Writes the map of the savefile: every tag of the index, the head, the
// tail. REQUIRES: ClassifyEntries has run.
void ShowSaveMap();
// The same map as one JSON document.
void ShowSaveMapJson();
// Makes the run a check that reports in one JSON document: every refusal
// and warning gathered, a failure of the run itself among them, and the
// document written as the run ends.
void ReportCheckInJson();

// Removes blanks and tabs from both ends.
ByteString TrimBlanks(std::string_view text);
// A save number is an optional sign, then decimal digits within the signed
// 32-bit range or "$" and hexadecimal digits of at most 32 significant
// bits. One of that form whose value lies outside is out of range.
enum class SaveNumberForm { kValid, kOutOfRange, kMalformed };
SaveNumberForm SaveNumberFormOf(std::string_view text);
bool IsValidSaveNumber(std::string_view text);
// Whether "savegame." and the number fit in a name of at most
// kMaxTextLength characters.
bool FitsInSaveName(std::string_view number);
// A mode answer that holds "b" or "B" anywhere asks for build mode.
bool AsksForBuild(std::string_view answer);

// The opening screen: banner, help text, and a key press.
void ShowHelpScreen();
// Every savefile of the current directory with its mission name and money,
// under a header and a rule line.
void WriteCatalogue();
// The catalogue of the `list` command: where no savefile stands, one line
// that says so where warnings go, in place of the header.
void WriteCatalogueOfCommand();
// The same savefiles as one JSON document: [] where none stands.
void WriteCatalogueJson();
// The catalogue and the empty line that ends it on the opening screen.
void ListSavefiles();
// The backups of the savefile, one a line, in the order of their numbers:
// a mark on those that hold the savefile's present bytes, the number, the
// size, the date of last writing and the catalogue's mission name and
// money, or for an entry that is no regular file, that it cannot be
// restored. Returns how many it listed.
std::size_t WriteBackupList();
// The catalogue's order: letters without regard to case, runs of digits by
// their value, so that savegame.2 comes before savegame.10, and a first
// backup savegame.3.bak as if numbered 1, before savegame.3.2.bak.
bool ComesBeforeInCatalogue(std::string_view a, std::string_view b);

}  // namespace vortrane

#endif  // VORTRANE_DRIVER_DRIVER_H_
