// Restore: the backups that install keeps of a savefile, listed, and one of
// them put back in the savefile's place as install puts a new save there.
// The present savefile is kept first, so that a restore can be undone in
// turn, and the copy goes in only where the savefile is still the one the
// run read. The copy keeps the backup's permissions and date, which tell
// when the game wrote the save it holds.
#include <algorithm>
#include <string>

#include "armies/install.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// The savefile, open where an entry has its name in any letter case, else
// kNoFile; one that is no file to read, such as a link that leads nowhere,
// ends the run.
FileHandle OpenSaveIfPresent() {
  if (!StateOfName(NameOnDisk(SaveName)).present) return kNoFile;
  return OpenInput(SaveName);
}

bool ComesFirst(const Backup& a, const Backup& b) {
  return a.number != b.number ? a.number < b.number : a.name < b.name;
}

// Every entry under a backup's name, each regular file compared with the
// open savefile `save`, where it is not kNoFile.
std::vector<Backup> BackupsOf(FileHandle save) {
  std::vector<Backup> backups;
  for (const ByteString& found : FindEntries(JoinText({SaveName, "."}))) {
    const std::optional<int> number = KeptCopyNumber(found, SaveName);
    if (!number) continue;
    Backup backup;
    backup.number = *number;
    backup.name = found;
    FileHandle file;
    backup.regular = OpenOtherRegularFile(found, kNoFile, &file);
    if (backup.regular) {
      backup.size = FileSize(file);
      backup.written = LocalTimeWritten(file);
      backup.holds_save = save != kNoFile && HoldSameBytes(save, file);
      CloseFile(file);
    }
    backups.push_back(backup);
  }
  std::sort(backups.begin(), backups.end(), ComesFirst);
  return backups;
}

// The backup numbered `number`, or null. Names in other letter case can
// give two entries one number; which one is meant, the player says.
const Backup* ChosenBackup(const std::vector<Backup>& backups, int number) {
  const auto first = std::find_if(
      backups.begin(), backups.end(),
      [number](const Backup& backup) { return backup.number == number; });
  if (first == backups.end()) return nullptr;
  const auto next = first + 1;
  if (next != backups.end() && next->number == number) {
    WriteWarningLine(
        JoinText({first->name, " and ", next->name, " are both backup ",
                  std::to_string(number), " of ", NameOnDisk(SaveName),
                  "; rename one of them."}));
    EndProgram(1);
  }
  if (!first->regular) {
    FailOnFile(first->name, "is not a regular file, so it cannot be restored");
  }
  return &*first;
}

// The copy of the backup `backup_name`, open as `from`, takes the place of
// `target` where that still holds `read`; `replaced` names it in the line.
void PutBack(FileHandle from, const ByteString& backup_name,
             const ByteString& target, const FileState& read,
             const ByteString& replaced) {
  const FileHandle copy = WriteStandInCopy(from, target, read);
  CloseFile(from);
  CommitOverRead(copy, target, kSaveChangedClause);
  SayOnFileFailure("");
  WriteLine(JoinText({"Put ", backup_name, " in place of ", replaced, "."}));
}

// The savefile is kept first, unless the backup holds it already.
void PutBackOverSave(FileHandle save, FileHandle from, const Backup& backup) {
  const InputPlace place = PlaceOfInput(save);
  if (backup.holds_save) {
    CloseFile(save);
    CloseFile(from);
    SayOnFileFailure("");
    WriteLine(JoinText({place.name, " holds ", backup.name,
                        " already; nothing was kept or replaced."}));
    return;
  }
  RefuseOtherNames(place);
  KeepBackup(save, place);
  const FileState read = StateWhenOpened(save);
  CloseFile(save);
  PutBack(from, backup.name, place.target, read, ReplacedFile(place));
}

}  // namespace

std::vector<Backup> FindBackups() {
  const FileHandle save = OpenSaveIfPresent();
  std::vector<Backup> backups = BackupsOf(save);
  if (save != kNoFile) CloseFile(save);
  return backups;
}

bool RestoreBackup(int number) {
  SayOnFileFailure(JoinText({NameOnDisk(SaveName), " is as it was"}));
  NoteInputToReplace(SaveName);
  const FileHandle save = OpenSaveIfPresent();
  const std::vector<Backup> backups = BackupsOf(save);
  const Backup* backup = ChosenBackup(backups, number);
  if (backup == nullptr) {
    if (save != kNoFile) CloseFile(save);
    SayOnFileFailure("");
    return false;
  }
  const FileHandle from = OpenInput(backup->name);
  if (save != kNoFile) {
    PutBackOverSave(save, from, *backup);
  } else {
    PutBack(from, backup->name, SaveName, StateOfName(SaveName), SaveName);
  }
  return true;
}

}  // namespace vortrane
