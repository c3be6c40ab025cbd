// install N against build N on the same files: the same lines and files as
// the build, and then the savefile replaced and kept as a backup with the
// line that names the restore undoing it, or left as it was with one line
// that says why.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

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

// What a case expects a file to hold after the install.
const std::string kOldSave = "<the savefile as it was>";
// Stands for the bytes that the build alone left in savegame.x; the test puts them in before it
// compares.
const std::string kNewSave = "<savegame.x>";
// Stands in a case's lines for the scratch directory's real path.
const std::string kDirMark = "<dir>";

// The tab in the second army is what EditorDamage turns into blanks.
std::vector<std::string> Armies() {
  return {ArmyData("Black Avengers\r\n"), ArmyData("Rijksguard\tx\r\n"),
          ArmyData("third\r\n"), ArmyData("fourth\r\n")};
}

std::string Save(const std::vector<std::string>& armies = Armies()) {
  return ArrangedSave(std::string(300, 'h'), armies, "tail");
}

void WriteEditedArmyFiles() {
  std::vector<std::string> edited = Armies();
  edited[0] = ArmyData("Black Avengers, 40 men\r\n");
  WriteArmyFiles("3-", edited);
}

void Edited() {
  WriteFile("savegame.3", Save());
  WriteEditedArmyFiles();
  WriteFile("savegame.x", "an older build");
}

void AsExtracted() {
  WriteFile("savegame.3", Save());
  WriteArmyFiles("3-", Armies());
}

// The next backup is expected as savegame.3.4.bak: one above the highest number in use, 3,
// although 2 is free.
void OverOlderBackups() {
  Edited();
  WriteFile("savegame.3.bak", "an older save");
  WriteFile("savegame.3.3.bak", "a newer one");
  WriteFile("savegame.3.02.bak", "none of the tool's");
}

// The second backup holds the savefile's bytes already, so no further copy is expected; the first
// one differs and must not count as a match.
void KeptAlready() {
  Edited();
  WriteFile("savegame.3.bak", "an older save");
  WriteFile("savegame.3.2.bak", Save());
}

void KeptAlreadyInOtherCase() {
  Edited();
  WriteFile("SAVEGAME.3.BAK", Save());
}

// Tabs made blanks: the build warns.
void EditorDamage() {
  WriteFile("savegame.3", Save());
  std::vector<std::string> damaged = Armies();
  damaged[1] = ArmyData("Rijksguard  x\r\n");
  WriteArmyFiles("3-", damaged);
}

// Two bytes between armies 1 and 2 that belong to no army.
void OffLayout() {
  const std::vector<std::string> armies = Armies();
  std::string save = std::string(300, 'h') + ArmyRecord('1', armies[0]) + "??" +
                     ArmyRecord('2', armies[1]) + ArmyRecord('3', armies[2]) +
                     ArmyRecord('4', armies[3]) + "Mtail";
  WriteFile("savegame.3", save);
  WriteEditedArmyFiles();
}

void ThreeArmies() {
  std::vector<std::string> armies = Armies();
  armies.pop_back();
  WriteFile("savegame.3", Save(armies));
  WriteArmyFiles("3-", armies);
}

// No file has the exact name savegame.3. The one that is found gives its spelling to the messages
// and to the backup, SAVEGAME.3.bak.
void UpperCaseSavefile() {
  WriteFile("SAVEGAME.3", Save());
#ifndef _WIN32
  // On Windows the two names are one file.
  WriteFile("Savegame.3", "not this one: SAVEGAME.3 comes first");
#endif
  WriteEditedArmyFiles();
}

// Putting a new file under one name would leave savegame.9 with the old bytes, so the install is
// expected to refuse once the build is done.
void HardLink() {
  Edited();
  std::filesystem::create_hard_link("savegame.3", "savegame.9");
}

// Entries under the backup's name that are no backup of savegame.3: each
// counts for the numbering, none is read or replaced.
void DirectoryAtBackup() {
  Edited();
  std::filesystem::create_directory("savegame.3.bak");
}

// The directory stands where the build writes a file, so the failure comes from the build itself;
// this is the case that sets build_fails_on_a_file.
void NoteCannotBeWritten() {
  Edited();
  std::filesystem::create_directory("army3-origin.txt");
}

#ifndef _WIN32
// Making a symbolic link on Windows needs a privilege that tests lack.
void LinkedSavefile() {
  // The install must write through to saves/campaign.sav and leave the link a link, while the
  // backup goes beside savegame.3 and not into saves.
  Edited();
  std::filesystem::create_directory("saves");
  std::filesystem::rename("savegame.3", "saves/campaign.sav");
  std::filesystem::create_symlink("saves/campaign.sav", "savegame.3");
}

void LinkToTheSavefileAtBackup() {
  Edited();
  std::filesystem::create_symlink("savegame.3", "savegame.3.bak");
}

void LinkToTheSameBytesAtBackup() {
  Edited();
  std::filesystem::copy_file("savegame.3", "old.sav");
  std::filesystem::create_symlink("old.sav", "savegame.3.bak");
}

void DanglingLinkAtBackup() {
  Edited();
  std::filesystem::create_symlink("nowhere", "savegame.3.bak");
}

void FifoAtBackup() {
  Edited();
  ASSERT_EQ(mkfifo("savegame.3.bak", 0644), 0);
}

void LinkToALink() {
  LinkedSavefile();
  // Removes only the link; the save in saves/campaign.sav stays.
  std::filesystem::remove("savegame.3");
  // A relative target is resolved from the directory of the link, so "campaign.sav" here means
  // saves/campaign.sav.
  std::filesystem::create_symlink("campaign.sav", "saves/latest");
  std::filesystem::create_symlink("saves/latest", "savegame.3");
}
#endif

// One row of the table. `make` runs twice, before the build and before the install, so it must
// leave the same files each time. `lines`, `errors` and `changes` hold only what the install adds
// to the build's result.
struct InstallCase {
  const char* name;
  void (*make)();
  bool forced;
  int exit_code;
  std::string lines;   // written on standard output after the build's
  std::string errors;  // written on standard error after the build's
  // The files the install changes beyond the build, with kOldSave or
  // kNewSave for their bytes.
  Snapshot changes;
  // Where the build ends on a file's failure, the install's line of it
  // goes on to say that the savefile is as it was.
  bool build_fails_on_a_file = false;
};
// GoogleTest finds this by argument-dependent lookup and shows the case's name for the parameter.
void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

class InstallCommand : public ScratchDirTest,
                       public ::testing::WithParamInterface<InstallCase> {};

TEST_P(InstallCommand, DoesWhatTheBuildDoesThenReplacesTheSavefileOrNothing) {
  const InstallCase& c = GetParam();
  const std::string dir = std::filesystem::canonical(dir_).string();
  const Words forced = c.forced ? Words{"--force"} : Words{};
  Words build_words = {"build"};
  Words install_words = {"install"};
  for (Words* words : {&build_words, &install_words}) {
    words->insert(words->end(), forced.begin(), forced.end());
    words->push_back("3");
  }
  c.make();
  RunResult build = RunToolWith(build_words);
  const Snapshot built = TreeContents();
  ClearDirectory();
  c.make();
  const Snapshot before = TreeContents();
  const std::string old_save = before.count("savegame.3")
                                   ? ReadFile("savegame.3")
                                   : ReadFile("SAVEGAME.3");
  RunResult install = RunToolWith(install_words);
  EXPECT_EQ(install.exit_code, c.exit_code);
  EXPECT_EQ(install.output,
            build.output + ReplaceEvery(c.lines, kDirMark, dir));
  std::string build_errors = build.errors;
  if (c.build_fails_on_a_file) {
    build_errors = ReplaceEvery(build_errors, "savegame.x is written",
                                "savegame.3 is as it was");
  }
  EXPECT_EQ(install.errors, build_errors + c.errors);
  Snapshot expected = built;
  for (const auto& [name, bytes] : c.changes) {
    expected[name] = ReplaceEvery(ReplaceEvery(bytes, kOldSave, old_save),
                                  kNewSave, built.at("savegame.x"));
  }
  EXPECT_EQ(TreeContents(), expected);
}

const std::string kKeptAndPut =
    "Kept savegame.3 as savegame.3.bak.\n"
    "Put savegame.x in place of savegame.3.\n"
    "To undo: vortrane restore 3 1\n";
const Snapshot kReplacedAndKept = {{"savegame.3", kNewSave},
                                   {"savegame.3.bak", kOldSave}};
const std::string kKeptSecondAndPut =
    "Kept savegame.3 as savegame.3.2.bak.\n"
    "Put savegame.x in place of savegame.3.\n"
    "To undo: vortrane restore 3 2\n";
const Snapshot kReplacedAndKeptSecond = {{"savegame.3", kNewSave},
                                         {"savegame.3.2.bak", kOldSave}};

std::vector<InstallCase> InstallCases() {
  std::vector<InstallCase> cases = {
      {"edited", Edited, false, 0, kKeptAndPut, "", kReplacedAndKept},
      {"as_extracted",
       AsExtracted,
       false,
       0,
       "savegame.3 holds savegame.x already; nothing was kept or replaced.\n",
       "",
       {}},
      {"over_older_backups",
       OverOlderBackups,
       false,
       0,
       "Kept savegame.3 as savegame.3.4.bak.\n"
       "Put savegame.x in place of savegame.3.\n"
       "To undo: vortrane restore 3 4\n",
       "",
       {{"savegame.3", kNewSave}, {"savegame.3.4.bak", kOldSave}}},
      {"kept_already",
       KeptAlready,
       false,
       0,
       "savegame.3 is kept already as savegame.3.2.bak.\n"
       "Put savegame.x in place of savegame.3.\n"
       "To undo: vortrane restore 3 2\n",
       "",
       {{"savegame.3", kNewSave}}},
      {"kept_already_in_other_case",
       KeptAlreadyInOtherCase,
       false,
       0,
       "savegame.3 is kept already as SAVEGAME.3.BAK.\n"
       "Put savegame.x in place of savegame.3.\n"
       "To undo: vortrane restore 3 1\n",
       "",
       {{"savegame.3", kNewSave}}},
      {"warned",
       EditorDamage,
       false,
       1,
       "",
       "savegame.3 was not replaced: the build warned; check the warnings "
       "above, or give install --force 3.\n",
       {}},
      {"warned_and_forced", EditorDamage, true, 0, kKeptAndPut, "",
       kReplacedAndKept},
      {"off_layout", OffLayout, false, 1, "", "", {}},
      {"off_layout_forced", OffLayout, true, 0, kKeptAndPut, "",
       kReplacedAndKept},
      {"refused_build", ThreeArmies, false, 1, "", "", {}},
      {"upper_case_savefile",
       UpperCaseSavefile,
       false,
       0,
       "Kept SAVEGAME.3 as SAVEGAME.3.bak.\n"
       "Put savegame.x in place of SAVEGAME.3.\n"
       "To undo: vortrane restore 3 1\n",
       "",
       {{"SAVEGAME.3", kNewSave}, {"SAVEGAME.3.bak", kOldSave}}},
      {"hard_link",
       HardLink,
       false,
       1,
       "",
       "savegame.3 was not replaced: its file has 2 names (hard links), and "
       "the others would keep the old save.\n",
       {}},
      {"directory_at_backup", DirectoryAtBackup, false, 0, kKeptSecondAndPut,
       "", kReplacedAndKeptSecond},
      {"note_cannot_be_written",
       NoteCannotBeWritten,
       false,
       1,
       "",
       "",
       {},
       true},
  };
#ifndef _WIN32
  const std::string put_in_place =
      "Kept savegame.3 as savegame.3.bak.\n"
      "Put savegame.x in place of " +
      kDirMark +
      "/saves/campaign.sav, which savegame.3 links to.\n"
      "To undo: vortrane restore 3 1\n";
  // A link that leads to the savefile shows the new save once it is in.
  Snapshot link_kept = kReplacedAndKeptSecond;
  link_kept["savegame.3.bak"] = "-> savegame.3: " + kNewSave;
  cases.push_back({"link_to_the_savefile_at_backup", LinkToTheSavefileAtBackup,
                   false, 0, kKeptSecondAndPut, "", link_kept});
  for (const auto& [name, make] :
       {std::pair<const char*, void (*)()>{"link_to_the_same_bytes_at_backup",
                                           LinkToTheSameBytesAtBackup},
        {"dangling_link_at_backup", DanglingLinkAtBackup},
        {"fifo_at_backup", FifoAtBackup}}) {
    cases.push_back(
        {name, make, false, 0, kKeptSecondAndPut, "", kReplacedAndKeptSecond});
  }
  cases.push_back({"linked_savefile",
                   LinkedSavefile,
                   false,
                   0,
                   put_in_place,
                   "",
                   {{"savegame.3", "-> saves/campaign.sav: " + kNewSave},
                    {"saves/campaign.sav", kNewSave},
                    {"savegame.3.bak", kOldSave}}});
  cases.push_back({"link_to_a_link",
                   LinkToALink,
                   false,
                   0,
                   put_in_place,
                   "",
                   {{"savegame.3", "-> saves/latest: " + kNewSave},
                    {"saves/latest", "-> campaign.sav: " + kNewSave},
                    {"saves/campaign.sav", kNewSave},
                    {"savegame.3.bak", kOldSave}}});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallCommand,
                         ::testing::ValuesIn(InstallCases()),
                         [](const auto& test) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, and each must be unique.
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace vortrane
