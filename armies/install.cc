// Install: a build, then the new save put in place of the savefile it was
// built from. The savefile is at every moment the old save or the new one,
// complete: it is kept first, as a copy read back and flushed beside it,
// and the new save then replaces it as every output replaces a file, from
// a temporary file beside it, flushed and put in its place only where the
// savefile is still the one the build read. The build's origin note is
// written before, so that a failure to write it replaces nothing;
// savegame.x stays as the build left it, and only the savegame.x this
// run's build wrote goes in. A save the game made since the build read the
// savefile is never replaced. The last line names the restore that puts
// the replaced save back.
#include "armies/install.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

[[noreturn]] void RefuseInstall(const ByteString& name, std::string_view why) {
  WriteWarningLine(JoinText({name, " was not replaced: ", why}));
  EndProgram(1);
}

// The save number as a shell reads it back: a "$" would begin a variable.
ByteString ShellWord(std::string_view number) {
  if (number.find('$') == std::string_view::npos) return ByteString(number);
  return JoinText({"'", number, "'"});
}

// The restore that puts back the save just replaced.
void SayHowToUndo(const KeptCopy& backup, const InputPlace& place) {
  const std::optional<int> number = KeptCopyNumber(backup.name, place.name);
  if (!number) return;
  WriteLine(JoinText({"To undo: vortrane restore ",
                      ShellWord(SaveName.substr(SavePrefix.size())), " ",
                      std::to_string(*number)}));
}

}  // namespace

ByteString ReplacedFile(const InputPlace& place) {
  if (place.target == place.name) return place.name;
  return JoinText({place.target, ", which ", place.name, " links to"});
}

void RefuseOtherNames(const InputPlace& place) {
  if (place.links <= 1) return;
  RefuseInstall(place.name,
                JoinText({"its file has ", std::to_string(place.links),
                          " names (hard links), and the others would keep "
                          "the old save."}));
}

KeptCopy KeepBackup(FileHandle save, const InputPlace& place) {
  const KeptCopy backup = KeepCopy(save, place.name);
  WriteLine(
      backup.made
          ? JoinText({"Kept ", place.name, " as ", backup.name, "."})
          : JoinText({place.name, " is kept already as ", backup.name, "."}));
  return backup;
}

// A build that warned may give a save that does not play as meant: the
// player reads the warnings before it goes in. And where the savefile has
// other names, those would keep naming the old save after the rename.
void InstallSave(bool forced) {
  // A line that names another file, or the savefile's copy, says too that
  // the savefile is as it was, up to the moment the new save is in place.
  const ByteString as_it_was = JoinText({SaveName, " is as it was"});
  SayOnFileFailure(as_it_was);
  const FileState built_state =
      BuildSave(forced ? OffLayout::kWarn : OffLayout::kRefuse, as_it_was);
  if (!forced && WarningLinesWritten() > 0) {
    RefuseInstall(SaveName,
                  JoinText({"the build warned; check the warnings above, or "
                            "give install --force ",
                            SaveName.substr(SavePrefix.size()), "."}));
  }
  NoteInputToReplace(SaveName);
  FileHandle save = OpenInput(SaveName);
  const InputPlace place = PlaceOfInput(save);
  FileHandle built = OpenInput(ByteString(RebuiltSaveName));
  if (StateWhenOpened(built) != built_state) {
    FailOnFile(ByteString(RebuiltSaveName),
               "is not the file this run built: another run wrote it since");
  }
  if (HoldSameBytes(save, built)) {
    CloseFile(save);
    CloseFile(built);
    WriteLine(JoinText({place.name, " holds ", RebuiltSaveName,
                        " already; nothing was kept or replaced."}));
    return;
  }
  RefuseOtherNames(place);
  const KeptCopy backup = KeepBackup(save, place);
  const FileState read = StateWhenOpened(save);
  CloseFile(save);
  const FileHandle replacement = WriteWholeCopy(built, place.target, &read);
  CloseFile(built);
  // Another program may have saved the game since the build read it: the
  // savefile must still be the one read when the new save takes its name.
  CommitOverRead(replacement, place.target, kSaveChangedClause);
  SayOnFileFailure("");
  WriteLine(JoinText(
      {"Put ", RebuiltSaveName, " in place of ", ReplacedFile(place), "."}));
  SayHowToUndo(backup, place);
}

}  // namespace vortrane
