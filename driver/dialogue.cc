// The dialogue: the opening screen, the save prompt and the mode prompt
// around the run on the chosen savefile.
#include "driver/driver.h"
#include "platform/console.h"
#include "platform/process.h"

namespace vortrane {
namespace {

constexpr std::string_view kSavePrompt =
    "Which Savefile do you want to modify? Enter the number in the file "
    "extension: ";
constexpr std::string_view kModePrompt =
    "Build save or extract armies? (b/e): ";
constexpr std::string_view kInvalidSaveNumber = "Come on, cut the crap ...";

void ChooseSavefile() {
  WriteText(kSavePrompt);
  if (!NameSave(ReadLine())) {
    WriteLine(kInvalidSaveNumber);
    EndProgram(0);
  }
}

Work AskForMode() {
  WriteText(kModePrompt);
  return AsksForBuild(ReadLine()) ? Work::kBuild : Work::kExtract;
}

}  // namespace

void RunVortrane() {
  UseDialogueConsole();
  ClearScreen();
  ShowHelpScreen();
  ListSavefiles();
  ChooseSavefile();
  RunOnSave(AskForMode);
}

}  // namespace vortrane
