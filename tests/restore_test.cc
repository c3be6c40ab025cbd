// restore N and restore N K: the list of a savefile's backups, and a backup
// put back in the savefile's place, the savefile kept first, or nothing
// changed with one line that says why; and install's line that names the
// restore undoing it.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Words = std::vector<std::string>;
// Every file under the current directory with its bytes (TreeContents).
using Snapshot = Files;

// Stands in a case's lines for the scratch directory's real path.
const std::string kDirMark = "<dir>";

const std::string kSave = SaveWith("The present save", 300);
const std::string kFirst = SaveWith("The first backup", 100);
const std::string kSecond = SaveWith("The second backup", 200);

// A moment of the local time zone, as a file's time of last writing.
std::filesystem::file_time_type LocalMoment(int year, int month, int day,
                                            int hour, int minute, int second) {
  std::tm moment = {};
  moment.tm_year = year - 1900;
  moment.tm_mon = month - 1;
  moment.tm_mday = day;
  moment.tm_hour = hour;
  moment.tm_min = minute;
  moment.tm_sec = second;
  moment.tm_isdst = -1;
  return std::chrono::file_clock::from_sys(
      std::chrono::system_clock::from_time_t(std::mktime(&moment)));
}

void WriteDated(const std::string& name, const std::string& bytes,
                std::filesystem::file_time_type written) {
  WriteFile(name, bytes);
  std::filesystem::last_write_time(name, written);
}

// --- The list ----------------------------------------------------------------

class BackupList : public ScratchDirTest {};

// Backups 1, 2, 9 and 10 in the order of their numbers, not of their
// names; 2 holds the savefile's bytes; 9 is no file; 10 is too short for
// the money and for all of its mission name. Names that are no backup of
// savegame.3 stand beside them.
void BackupsOfEveryKind() {
  WriteFile("savegame.3", kSave);
  WriteDated("savegame.3.bak", SaveWith("The Ford at Harrowmere", 1500),
             LocalMoment(2024, 3, 5, 6, 7, 30));
  WriteDated("SAVEGAME.3.2.BAK", kSave, LocalMoment(2025, 11, 30, 23, 59, 0));
  std::filesystem::create_directory("savegame.3.9.bak");
  WriteDated("savegame.3.10.bak", std::string(20, 'h') + "Short",
             LocalMoment(2026, 1, 2, 0, 0, 0));
  for (const char* none :
       {"savegame.3.02.bak", "savegame.3.1.bak", "savegame.3.bak.old",
        "savegame.30.bak", "savegame.3.x.bak", "savegame.4.bak"}) {
    WriteFile(none, kSave);
  }
}

const std::string kListOfEveryKind =
    "   1        258  2024-03-05 06:07  The Ford at Harrowmere" +
    std::string(10, ' ') + "      1500\n" +
    "*  2        258  2025-11-30 23:59  The present save" +
    std::string(16, ' ') + "       300\n" +
    "   9  not a regular file, so it cannot be restored\n"
    "  10         25  2026-01-02 00:00  Short" +
    std::string(27, ' ') + "         0\n";

TEST_F(BackupList, ShowsEachBackupByItsNumberAndMarksTheOneOfTheSave) {
  BackupsOfEveryKind();
  const Snapshot before = TreeContents();
  const RunResult run = RunToolWith({"restore", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(run.output, kListOfEveryKind);
  EXPECT_EQ(TreeContents(), before);
}

// Without the savefile no backup holds its bytes.
TEST_F(BackupList, MarksNoneWithoutASavefile) {
  BackupsOfEveryKind();
  std::filesystem::remove("savegame.3");
  const RunResult run = RunToolWith({"restore", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.errors, "");
  std::string unmarked = kListOfEveryKind;
  unmarked[unmarked.find('*')] = ' ';
  EXPECT_EQ(run.output, unmarked);
}

#ifndef _WIN32
// A link is never read, also where it leads to the savefile's bytes.
TEST_F(BackupList, ShowsALinkAsNoFile) {
  WriteFile("savegame.3", kSave);
  std::filesystem::create_symlink("savegame.3", "savegame.3.bak");
  const RunResult run = RunToolWith({"restore", "3"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "   1  not a regular file, so it cannot be restored\n");
}
#endif

TEST_F(BackupList, WithoutABackupIsOneLine) {
  for (const Files& files : {Files{}, Files{{"savegame.3", kSave}},
                             Files{{"savegame.3", kSave},
                                   {"savegame.3.02.bak", kFirst},
                                   {"savegame.3.1.bak", kFirst},
                                   {"savegame.30.bak", kFirst}}}) {
    ReplaceDirectory(files);
    const RunResult run = RunToolWith({"restore", "3"});
    EXPECT_EQ(run.exit_code, 1) << files.size();
    EXPECT_EQ(run.output, "") << files.size();
    EXPECT_EQ(run.errors, "savegame.3 has no backups.\n") << files.size();
    EXPECT_EQ(TreeContents(), Snapshot(files.begin(), files.end()));
  }
}

// --- Putting a backup back
// -----------------------------------------------------

void TwoBackups() {
  WriteFile("savegame.3", kSave);
  WriteFile("savegame.3.bak", kFirst);
  WriteFile("savegame.3.2.bak", kSecond);
}

void SaveHeldByTheSecond() {
  TwoBackups();
  WriteFile("savegame.3", kSecond);
}

void NoSavefile() {
  TwoBackups();
  std::filesystem::remove("savegame.3");
}

void OnlyTheSavefile() { WriteFile("savegame.3", kSave); }

void DirectoryAtTheThird() {
  TwoBackups();
  std::filesystem::create_directory("savegame.3.3.bak");
}

void UpperCase() {
  WriteFile("SAVEGAME.3", kSave);
  WriteFile("SAVEGAME.3.BAK", kFirst);
}

void HardLinkedSavefile() {
  TwoBackups();
  std::filesystem::create_hard_link("savegame.3", "savegame.9");
}

#ifndef _WIN32
void LinkedSavefile() {
  TwoBackups();
  std::filesystem::create_directory("saves");
  std::filesystem::rename("savegame.3", "saves/campaign.sav");
  std::filesystem::create_symlink("saves/campaign.sav", "savegame.3");
}

// Two names that differ in letter case alone: one file on Windows.
void TwoNumberedOne() {
  TwoBackups();
  WriteFile("SAVEGAME.3.BAK", kSecond);
}

void LinkAtTheSecond() {
  TwoBackups();
  std::filesystem::rename("savegame.3.2.bak", "elsewhere.sav");
  std::filesystem::create_symlink("elsewhere.sav", "savegame.3.2.bak");
}
#endif

struct RestoreCase {
  const char* name;
  void (*make)();
  Words words;
  int exit_code;
  std::string lines;   // standard output
  std::string errors;  // standard error
  // The files the restore changes, with their bytes.
  Snapshot changes;
  // Where set, standard output is the list of restore N first.
  bool lists = false;
};
void PrintTo(const RestoreCase& c, std::ostream* out) { *out << c.name; }

class RestoreCommand : public ScratchDirTest,
                       public ::testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreCommand, PutsTheBackupInPlaceOrChangesNothing) {
  const RestoreCase& c = GetParam();
  const std::string dir = std::filesystem::canonical(dir_).string();
  c.make();
  const Snapshot before = TreeContents();
  const std::string list =
      c.lists ? RunToolWith({"restore", c.words[1]}).output : "";
  const RunResult run = RunToolWith(c.words);
  EXPECT_EQ(run.exit_code, c.exit_code);
  EXPECT_EQ(run.output, list + ReplaceEvery(c.lines, kDirMark, dir));
  EXPECT_EQ(run.errors, c.errors);
  Snapshot expected = before;
  for (const auto& [name, bytes] : c.changes) expected[name] = bytes;
  EXPECT_EQ(TreeContents(), expected);
}

std::vector<RestoreCase> RestoreCases() {
  std::vector<RestoreCase> cases = {
      {"savefile_kept_first",
       TwoBackups,
       {"restore", "3", "1"},
       0,
       "Kept savegame.3 as savegame.3.3.bak.\n"
       "Put savegame.3.bak in place of savegame.3.\n",
       "",
       {{"savegame.3", kFirst}, {"savegame.3.3.bak", kSave}}},
      {"savefile_kept_already",
       SaveHeldByTheSecond,
       {"restore", "3", "1"},
       0,
       "savegame.3 is kept already as savegame.3.2.bak.\n"
       "Put savegame.3.bak in place of savegame.3.\n",
       "",
       {{"savegame.3", kFirst}}},
      {"number_with_leading_zeros",
       SaveHeldByTheSecond,
       {"restore", "3", "001"},
       0,
       "savegame.3 is kept already as savegame.3.2.bak.\n"
       "Put savegame.3.bak in place of savegame.3.\n",
       "",
       {{"savegame.3", kFirst}}},
      {"savefile_holds_the_backup",
       SaveHeldByTheSecond,
       {"restore", "3", "2"},
       0,
       "savegame.3 holds savegame.3.2.bak already; nothing was kept or "
       "replaced.\n",
       "",
       {}},
      {"no_savefile",
       NoSavefile,
       {"restore", "3", "2"},
       0,
       "Put savegame.3.2.bak in place of savegame.3.\n",
       "",
       {{"savegame.3", kSecond}}},
      {"no_such_backup",
       TwoBackups,
       {"restore", "3", "3"},
       1,
       "",
       "savegame.3 has no backup 3.\n",
       {},
       true},
      {"no_backup_at_all",
       OnlyTheSavefile,
       {"restore", "3", "1"},
       1,
       "",
       "savegame.3 has no backups.\n",
       {}},
      {"backup_is_a_directory",
       DirectoryAtTheThird,
       {"restore", "3", "3"},
       1,
       "",
       "savegame.3.3.bak: is not a regular file, so it cannot be restored; "
       "savegame.3 is as it was.\n",
       {}},
      {"upper_case",
       UpperCase,
       {"restore", "3", "1"},
       0,
       "Kept SAVEGAME.3 as SAVEGAME.3.2.bak.\n"
       "Put SAVEGAME.3.BAK in place of SAVEGAME.3.\n",
       "",
       {{"SAVEGAME.3", kFirst}, {"SAVEGAME.3.2.bak", kSave}}},
      {"hard_linked_savefile",
       HardLinkedSavefile,
       {"restore", "3", "1"},
       1,
       "",
       "savegame.3 was not replaced: its file has 2 names (hard links), and "
       "the others would keep the old save.\n",
       {}},
  };
#ifndef _WIN32
  cases.push_back({"linked_savefile",
                   LinkedSavefile,
                   {"restore", "3", "1"},
                   0,
                   "Kept savegame.3 as savegame.3.3.bak.\n"
                   "Put savegame.3.bak in place of " +
                       kDirMark +
                       "/saves/campaign.sav, which savegame.3 links to.\n",
                   "",
                   {{"savegame.3", "-> saves/campaign.sav: " + kFirst},
                    {"saves/campaign.sav", kFirst},
                    {"savegame.3.3.bak", kSave}}});
  cases.push_back({"two_backups_numbered_one",
                   TwoNumberedOne,
                   {"restore", "3", "1"},
                   1,
                   "",
                   "SAVEGAME.3.BAK and savegame.3.bak are both backup 1 of "
                   "savegame.3; rename one of them.\n",
                   {}});
  cases.push_back({"backup_is_a_link",
                   LinkAtTheSecond,
                   {"restore", "3", "2"},
                   1,
                   "",
                   "savegame.3.2.bak: is not a regular file, so it cannot be "
                   "restored; savegame.3 is as it was.\n",
                   {}});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, RestoreCommand,
                         ::testing::ValuesIn(RestoreCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

class RestoredCopy : public ScratchDirTest {};

// The save put back is dated as the game wrote it, and the savefile kept
// before it keeps its own date; on POSIX the permissions go with them.
TEST_F(RestoredCopy, KeepsTheDateOfTheBackupAndTheSavefileItsOwn) {
  const auto backup_written = LocalMoment(2024, 3, 5, 6, 7, 30);
  const auto save_written = LocalMoment(2025, 6, 7, 8, 9, 10);
  WriteDated("savegame.3.bak", kFirst, backup_written);
  WriteDated("savegame.3", kSave, save_written);
#ifndef _WIN32
  ASSERT_EQ(chmod("savegame.3.bak", 0600), 0);
  ASSERT_EQ(chmod("savegame.3", 0644), 0);
#endif
  const RunResult run = RunToolWith({"restore", "3", "1"});
  ASSERT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(ReadFile("savegame.3"), kFirst);
  EXPECT_EQ(std::filesystem::last_write_time("savegame.3"), backup_written);
  EXPECT_EQ(ReadFile("savegame.3.2.bak"), kSave);
  EXPECT_EQ(std::filesystem::last_write_time("savegame.3.2.bak"), save_written);
#ifndef _WIN32
  struct stat status;
  ASSERT_EQ(stat("savegame.3", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
  ASSERT_EQ(stat("savegame.3.2.bak", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644u);
#endif
}

// --- Install's way back
// --------------------------------------------------------

std::vector<std::string> Armies() {
  return {ArmyData("first\r\n"), ArmyData("second\r\n"), ArmyData("third\r\n"),
          ArmyData("fourth\r\n")};
}

struct UndoCase {
  const char* name;
  std::string number;
  std::string undo;  // the install's last line
  Words restore;     // the words the shell gives the tool for it
};
void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

class InstallUndo : public ScratchDirTest,
                    public ::testing::WithParamInterface<UndoCase> {};

// The line names the backup that holds the save replaced, a number with a
// "$" quoted for the shell; the restore it names gives that save back, its
// date too.
TEST_P(InstallUndo, NamesTheRestoreThatPutsTheOldSaveBack) {
  const UndoCase& c = GetParam();
  const std::string save = "savegame." + c.number;
  const auto written = LocalMoment(2025, 6, 7, 8, 9, 10);
  const std::string old_save =
      ArrangedSave(std::string(300, 'h'), Armies(), "t");
  WriteDated(save, old_save, written);
  WriteFile(save + ".bak", "an older save");
  std::vector<std::string> edited = Armies();
  edited[0] = ArmyData("first, renamed\r\n");
  for (std::size_t i = 0; i < edited.size(); ++i) {
    WriteFile(
        "army" + c.number.substr(0, 1) + "-" + std::to_string(i + 1) + ".txt",
        edited[i]);
  }
  const RunResult install = RunToolWith({"install", c.number});
  ASSERT_EQ(install.exit_code, 0) << install.errors;
  const std::vector<std::string> lines = Lines(install.output);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines.end()[-2], "Put savegame.x in place of " + save + ".");
  EXPECT_EQ(lines.back(), c.undo);
  const RunResult restore = RunToolWith(c.restore);
  EXPECT_EQ(restore.exit_code, 0) << restore.errors;
  // The new save is kept in turn, so that the restore can be undone too.
  EXPECT_EQ(restore.output, "Kept " + save + " as " + save + ".3.bak.\nPut " +
                                save + ".2.bak in place of " + save + ".\n");
  EXPECT_EQ(ReadFile(save + ".3.bak"), ReadFile("savegame.x"));
  EXPECT_TRUE(SameBytes(ReadFile(save), old_save));
  EXPECT_EQ(std::filesystem::last_write_time(save), written);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, InstallUndo,
    ::testing::Values(UndoCase{"decimal",
                               "3",
                               "To undo: vortrane restore 3 2",
                               {"restore", "3", "2"}},
                      UndoCase{"hexadecimal",
                               "$1f",
                               "To undo: vortrane restore '$1f' 2",
                               {"restore", "$1f", "2"}},
                      UndoCase{"negative_hexadecimal",
                               "-$3",
                               "To undo: vortrane restore '-$3' 2",
                               {"restore", "-$3", "2"}}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace vortrane
