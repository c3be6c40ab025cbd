// Install: a build, then the new save put in place of the savefile it was
// built from. The savefile is at every moment the old save or the new one,
// complete: it is kept first, as a copy read back and flushed beside it,
// and the new save then replaces it as every output replaces a file, from
// a temporary file beside it, flushed and renamed over it. The build's
// origin note is written before, so that a failure to write it replaces
// nothing; savegame.x stays as the build left it. A save the game made
// since the build read the savefile is never replaced.
#include <string>

#include "armies/kept_copies.h"

namespace vortrane {
namespace {

[[noreturn]] void RefuseInstall(const ByteString& name, std::string_view why) {
  WriteWarningLine(JoinText({name, " was not replaced: ", why}));
  EndProgram(1);
}

// The file the new save replaces, as the player knows it.
ByteString ReplacedFile(const InputPlace& place) {
  if (place.target == place.name) return place.name;
  return JoinText({place.target, ", which ", place.name, " links to"});
}

}  // namespace

// A build that warned may give a save that does not play as meant: the
// player reads the warnings before it goes in. And where the savefile has
// other names, those would keep naming the old save after the rename.
void InstallSave(bool forced) {
  // A line that names another file, or the savefile's copy, says too that
  // the savefile is as it was, up to the moment the new save is in place.
  SayOnFileFailure(JoinText({SaveName, " is as it was"}));
  BuildSave(forced ? OffLayout::kWarn : OffLayout::kRefuse);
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
  if (HoldSameBytes(save, built)) {
    CloseFile(save);
    CloseFile(built);
    WriteLine(JoinText({place.name, " holds ", RebuiltSaveName,
                        " already; nothing was kept or replaced."}));
    return;
  }
  if (place.links > 1) {
    RefuseInstall(place.name,
                  JoinText({"its file has ", std::to_string(place.links),
                            " names (hard links), and the others would keep "
                            "the old save."}));
  }
  const KeptCopy backup = KeepCopy(save, place.name);
  CloseFile(save);
  WriteLine(
      backup.made
          ? JoinText({"Kept ", place.name, " as ", backup.name, "."})
          : JoinText({place.name, " is kept already as ", backup.name, "."}));
  const FileHandle replacement = WriteWholeCopy(built, place.target);
  CloseFile(built);
  // Another program may have saved the game since the build read it: the
  // savefile is opened once more, and a change found ends the run.
  CloseFile(OpenInput(SaveName));
  CommitOutput(replacement);
  SayOnFileFailure("");
  WriteLine(JoinText(
      {"Put ", RebuiltSaveName, " in place of ", ReplacedFile(place), "."}));
}

}  // namespace vortrane
