// The run, in one straight pass: opening screen, save number, scan, memory,
// classification, mode, and the mode's work.
#include <string>

#include "armies/armies.h"
#include "driver/driver.h"
#include "scanner/scanner.h"

namespace vortrane {

ByteString SaveNumberText;

namespace {

constexpr std::string_view kSavePrompt =
    "Which Savefile do you want to modify? Enter the number in the file "
    "extension: ";
constexpr std::string_view kModePrompt =
    "Build save or extract armies? (b/e): ";
constexpr std::string_view kInvalidSaveNumber = "Come on, cut the crap ...";
// The work buffer and the margin the memory manager needs beside it.
constexpr std::uint32_t kWorkMemoryNeeded = 64528;

void ChooseSavefile() {
  WriteText(kSavePrompt);
  SaveNumberText = TrimBlanks(ReadLine());
  if (!IsValidSaveNumber(SaveNumberText)) {
    WriteLine(kInvalidSaveNumber);
    EndProgram(0);
  }
  // Cut to the longest name, the number would name another savefile.
  if (SavePrefix.size() + SaveNumberText.size() > kMaxTextLength) {
    WriteWarningLine(
        JoinText({"The save number is too long: a savefile's "
                  "name holds at most ",
                  std::to_string(kMaxTextLength), " characters."}));
    EndProgram(1);
  }
  ArmyFilePrefix[0] = SaveNumberText[0];
  SaveName = JoinText({SavePrefix, SaveNumberText});
}

// Too little memory ends the run without a word: nothing has been written.
void AllocateWorkBuffer() {
  if (LargestFreeBlock() < kWorkMemoryNeeded) EndProgram(0);
  WorkBuffer = AllocateBlock(WorkBufferSize);
  if (WorkBuffer == nullptr) EndProgram(0);
}

}  // namespace

void FindArmyTags() {
  ScanInputName = SaveName;
  ScanPattern = ByteString(ArmyTag);
  ByteHook = MatchStep;
  MatchHook = RecordMatch;
  ScanFile();
}

void RunVortrane() {
  ClearScreen();
  ClearArmyIndex();
  ShowHelpScreen();
  ListSavefiles();
  ChooseSavefile();
  FindArmyTags();
  AllocateWorkBuffer();
  ClassifyEntries();
  WriteText(kModePrompt);
  if (AsksForBuild(ReadLine())) {
    BuildSave();
  } else {
    ExtractArmies();
  }
  ReleaseBlock(WorkBuffer);
  WorkBuffer = nullptr;
  EndProgram(0);
}

}  // namespace vortrane
