// The opening screen: the banner and help text, and the catalogue of the
// savefiles in the current directory with their mission names and money;
// and the list of one savefile's backups, with theirs.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "armies/armies.h"
#include "driver/driver.h"
#include "driver/facts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::string_view TitleText = "Vortrane 1.0";
constexpr std::string_view kBannerText =
    "Army records out of a save and back again";
constexpr int kBannerWidth = 80;

// Each entry is one line on the screen. Neighbouring literals without a comma between them join
// into one entry, so a comma added or lost there changes the line breaks.
constexpr std::string_view kHelpText[] = {
    "This program extracts the army records from a savegame for easier",
    "editing. You can add numbers, magic items etc. without minding the",
    "length of the records - the program takes care of this. So you can ",
    "duplicate or shift magic items or refill your troops. You can also "
    "exchange",
    "units, f.i. delete the Black Avengers and take the Rijksguard instead.",
    "What is not working is taking more units than you were allowed in the",
    "savegame. That has nothing to do with the count-variable in the record.",
    "The program asks first for the save you want to manipulate. You can "
    "either",
    "extract the army records from the save or built a new save from existing",
    "records. The records are put in text files called \"Army[nr. of save]",
    "-[armynr]\". Edit the first one for the usual stuff. Make sure your "
    "editor",
    "doesn't expand tabs to spaces. If you build a game from manipulated",
    "records, the result is put in a file called \"savegame.x\". Make your",
    "backups and copy it on an existing save, f.i. \"copy savegame.x "
    "savegame.3.\"",
    "",
    "Copy it to your savegame directory and use it at your own risk.",
};
constexpr std::string_view kKeyPrompt = "Any key to continue...";
constexpr std::string_view kNoSavefile =
    "vortrane: no savefile (savegame.N) in this directory; run it where the "
    "game keeps its saves, or give -C with that directory.";

constexpr int kNameWidth = 15;
// One column more than the name itself, which keeps it apart from what stands before it.
constexpr int kMissionWidth = MissionNameSize + 1;
constexpr int kMoneyWidth = 10;
constexpr std::string_view kRowArrow = " -> ";
constexpr std::uint8_t kRuleCharacter = 0xC4;
constexpr std::uint8_t kMissingByte = ' ';

// The mark and its absence are both one character wide, so the backup numbers stay in one column.
constexpr std::string_view kHoldsSaveMark = "*";
constexpr std::string_view kNoMark = " ";
constexpr int kBackupNumberWidth = 3;
constexpr int kBackupSizeWidth = 11;
constexpr std::string_view kNotRestorable =
    "  not a regular file, so it cannot be restored";

// A run of blanks, then a run of rule characters, and so on.
struct RuleRun {
  int blanks;
  int rule;
};
// 15 + 5 + 33 + 4 + 6 makes 63 columns. The 5 blanks cover the arrow's 4 columns and the spare one
// of kMissionWidth; the last 4 + 6 fill the 10 of kMoneyWidth. A change to a column's width needs
// a change here too.
constexpr RuleRun kRuleLine[] = {{0, 15}, {5, 33}, {4, 6}};

void WriteHeader() {
  WriteText("Savefilename", kNameWidth);
  WriteText("    ");
  WriteText("Your name of the mission   ", kMissionWidth);
  WriteText("Money", kMoneyWidth);
  EndLine();
  ByteString rule;
  for (RuleRun run : kRuleLine) {
    rule.append(static_cast<std::size_t>(run.blanks), ' ');
    rule.append(static_cast<std::size_t>(run.rule),
                static_cast<char>(kRuleCharacter));
  }
  WriteLine(rule);
}

// A file that is short or cannot be read still gets its row: blanks for
// the mission name's missing bytes. `width` is the mission's column.
void WriteMissionAndMoney(const CatalogueRow& row, int width) {
  // Works on a copy, so the row keeps the bytes as read. If only 10 bytes came from the file, the
  // rest of the column is filled with blanks.
  ByteString mission = row.mission;
  mission.resize(MissionNameSize, static_cast<char>(kMissingByte));
  WriteText(mission, width);
  WriteNumber(row.money, kMoneyWidth);
}

void WriteRow(const CatalogueRow& row) {
  WriteText(row.name, kNameWidth);
  WriteText(kRowArrow);
  WriteMissionAndMoney(row, kMissionWidth);
  EndLine();
}

// Never fails: a file that cannot be opened yields its name with an empty mission and money 0, so
// the caller can list it like the others.
CatalogueRow ReadRow(const ByteString& name) {
  CatalogueRow row{name, {}, 0};
  FileHandle file;
  if (!TryOpenInput(name, &file)) return row;
  std::uint8_t mission[MissionNameSize];
  // TryReadAt's result is the length taken, so a short read never copies the part of the array
  // that was not filled.
  row.mission.assign(reinterpret_cast<const char*>(mission),
                     TryReadAt(file, MissionNameOffset, mission,
                               sizeof mission));
  std::uint8_t money[2] = {};
  // Money counts only when both bytes were read; half a number is dropped and the row keeps 0.
  if (TryReadAt(file, MoneyOffset, money, sizeof money) == sizeof money) {
    // Low byte first: the bytes 0x10 0x27 give 0x2710, which is 10000. The value lies between 0
    // and 65535.
    row.money = money[0] | money[1] << 8;
  }
  CloseFile(file);
  return row;
}

// "2026-01-02 14:05".
ByteString DateText(const CalendarTime& time) {
  // Sized by the longest year an int can print, 11 characters with its sign: 23 characters in all
  // and the closing zero. snprintf cuts whatever would be longer.
  char text[sizeof "-2147483648-12-31 23:59"];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", time.year,
                time.month, time.day, time.hour, time.minute);
  return text;
}

void WriteBackupRow(const Backup& backup) {
  WriteText(backup.holds_save ? kHoldsSaveMark : kNoMark);
  WriteNumber(backup.number, kBackupNumberWidth);
  // Anything but a regular file ends its row here, before ReadRow would open it; its number still
  // shows, so the list has no gap.
  if (!backup.regular) {
    WriteLine(kNotRestorable);
    return;
  }
  WriteNumber(backup.size, kBackupSizeWidth);
  WriteText("  ");
  WriteText(DateText(backup.written));
  // The date's two blanks, then the catalogue's mission column.
  WriteMissionAndMoney(ReadRow(backup.name), kMissionWidth + 1);
  EndLine();
}

void WriteHeaderAndRows(const std::vector<CatalogueRow>& rows) {
  WriteHeader();
  for (const CatalogueRow& row : rows) WriteRow(row);
}

}  // namespace

void ShowHelpScreen() {
  WriteText(TitleText);
  // The banner gets the columns the title leaves: 80 - 12 = 68. A longer title narrows it without
  // further change.
  WriteText(kBannerText, kBannerWidth - static_cast<int>(TitleText.size()));
  EndLine();
  for (std::string_view line : kHelpText) WriteLine(line);
  WriteLine(kKeyPrompt);
  WaitForKey();
}

std::vector<CatalogueRow> GatherCatalogue() {
  std::vector<ByteString> names = FindFiles(SavePrefix);
  // Sorted before the files are read, so the rows come out in catalogue order without being moved
  // afterwards.
  std::sort(names.begin(), names.end(), ComesBeforeInCatalogue);
  std::vector<CatalogueRow> rows;
  for (const ByteString& name : names) rows.push_back(ReadRow(name));
  return rows;
}

// Writes the header even when there is no savefile; WriteCatalogueOfCommand is the variant that
// warns instead.
void WriteCatalogue() { WriteHeaderAndRows(GatherCatalogue()); }

// A header over no row would tell a player in the wrong directory nothing,
// and a script reading the rows finds none either way.
void WriteCatalogueOfCommand() {
  const std::vector<CatalogueRow> rows = GatherCatalogue();
  if (rows.empty()) {
    WriteWarningLine(kNoSavefile);
    return;
  }
  WriteHeaderAndRows(rows);
}

// Writes no header, and nothing at all without backups; the returned count lets the caller tell
// that case.
std::size_t WriteBackupList() {
  const std::vector<Backup> backups = FindBackups();
  for (const Backup& backup : backups) WriteBackupRow(backup);
  return backups.size();
}

void ListSavefiles() {
  WriteCatalogue();
  EndLine();
}

}  // namespace vortrane
