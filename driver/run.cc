// The order of a run on one savefile, the same for the dialogue and the
// commands: name the save, scan it, take the work memory, classify the
// tags, then do the work chosen and end. A restore scans nothing.
#include <string>

#include "armies/armies.h"
#include "armies/finding.h"
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"
#include "scanner/scanner.h"

namespace vortrane {

ByteString SaveNumberText;
std::uint8_t EditedArmy = 0;

namespace {

// The work buffer and the margin the memory manager needs beside it.
constexpr std::uint32_t kWorkMemoryNeeded = 64528;
constexpr std::string_view kCheckPassed =
    "A build would write savegame.x; nothing was written.";
constexpr std::string_view kNoWorkMemory =
    "vortrane: not enough memory for the work buffer; nothing was written.";
// As diff(1) says that its files differ.
constexpr int kDifferExitCode = 1;

void AllocateWorkBuffer() {
  if (LargestFreeBlock() < kWorkMemoryNeeded) EndForLackOfMemory(kNoWorkMemory);
  WorkBuffer = AllocateBlock(WorkBufferSize);
  if (WorkBuffer == nullptr) EndForLackOfMemory(kNoWorkMemory);
}

// Only the modes that write files clear away the temporary files of runs
// killed before they could; a check, a map and a diff change no file at all.
bool WritesFiles(Work work) {
  return work == Work::kExtract || work == Work::kBuild ||
         work == Work::kForcedBuild || work == Work::kInstall ||
         work == Work::kForcedInstall || work == Work::kEdit;
}

// Returns the exit code of the work done.
int DoWork(Work work) {
  if (WritesFiles(work)) {
    RemoveLeftoverOutputs();
    KeepAbandonedFiles();
  }
  switch (work) {
    case Work::kExtract:
      ExtractArmies();
      break;
    case Work::kBuild:
      BuildSave(OffLayout::kRefuse);
      break;
    case Work::kForcedBuild:
      BuildSave(OffLayout::kWarn);
      break;
    case Work::kCheck:
      CheckBuild();
      WriteLine(kCheckPassed);
      break;
    case Work::kCheckJson:
      CheckBuild();
      return RefusalExitCode();
    case Work::kShow:
      ShowSaveMap();
      break;
    case Work::kShowJson:
      ShowSaveMapJson();
      break;
    case Work::kDiff:
      return DiffArmies() ? kDifferExitCode : 0;
    case Work::kInstall:
      InstallSave(false);
      break;
    case Work::kForcedInstall:
      InstallSave(true);
      break;
    case Work::kEdit:
      EditArmy(EditedArmy);
      break;
  }
  return 0;
}

// Where there is no backup at all, the list's one line says so.
int ListBackups() {
  if (WriteBackupList() > 0) return 0;
  WriteWarningLine(JoinText({NameOnDisk(SaveName), " has no backups."}));
  return 1;
}

}  // namespace

// Cut to the longest name, the number would name another savefile.
bool FitsInSaveName(std::string_view number) {
  return SavePrefix.size() + number.size() <= kMaxTextLength;
}

// The dialogue's line is cut to kMaxTextLength as it is read; a command's
// word is taken whole.
bool NameSave(std::string_view typed) {
  const ByteString number = TrimBlanks(typed);
  if (!IsValidSaveNumber(number)) return false;
  if (!FitsInSaveName(number)) {
    WriteWarningLine(
        JoinText({"The save number is too long: a savefile's "
                  "name holds at most ",
                  std::to_string(kMaxTextLength), " characters."}));
    EndProgram(TroubleExitCode());
  }
  SaveNumberText = number;
  ArmyFilePrefix[0] = SaveNumberText[0];
  SaveName = JoinText({SavePrefix, SaveNumberText});
  return true;
}

void FindArmyTags() {
  ScanInputName = SaveName;
  ScanPattern = ByteString(ArmyTag);
  ByteHook = MatchStep;
  MatchHook = RecordMatch;
  ScanFile();
}

// The savefile that a backup takes the place of may be missing, or no save
// the tool can read: restore takes the work memory for its copies alone.
void RunRestore(std::optional<int> backup_number) {
  BeginRun();
  AllocateWorkBuffer();
  int exit_code = 0;
  if (!backup_number) {
    exit_code = ListBackups();
  } else {
    RemoveLeftoverOutputs();
    KeepAbandonedFiles();
    if (!RestoreBackup(*backup_number)) {
      if (ListBackups() == 0) {
        WriteWarningLine(JoinText({NameOnDisk(SaveName), " has no backup ",
                                   std::to_string(*backup_number), "."}));
      }
      exit_code = 1;
    }
  }
  ReleaseBlock(WorkBuffer);
  WorkBuffer = nullptr;
  EndProgram(exit_code);
}

void RunOnSave(const std::function<Work()>& choose_work) {
  BeginRun();
  ClearArmyIndex();
  FindArmyTags();
  AllocateWorkBuffer();
  ClassifyEntries();
  const int exit_code = DoWork(choose_work());
  ReleaseBlock(WorkBuffer);
  WorkBuffer = nullptr;
  EndProgram(exit_code);
}

}  // namespace vortrane
