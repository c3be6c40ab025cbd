// Edit: one army file in the player's editor, as crontab -e and visudo
// have it. The editor gets the text in UTF-8 whatever the locale, in a
// directory of the run's own beside the army files, where an editor in a
// sandbox still reaches it; the text comes back into code page 437 only
// once it passes the checks a build makes of an army file, and goes in as
// an extraction puts an army file in place, over what the run read and
// nothing another program wrote since. A text that cannot go in is kept
// beside the army file rather than lost.
#include <algorithm>
#include <string>

#include "armies/build.h"
#include "armies/editor_text.h"
#include "armies/kept_copies.h"
#include "armies/kept_text.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::string_view kEditDirectoryPrefix = ".vortrane-edit-";
constexpr std::string_view kEditAgain[] = {"e", "E"};

// The army, its army file and the edit's own directory, as the run found
// and made them.
struct Edit {
  std::uint8_t army = 0;
  ByteString name;       // the army file's, as the directory spells it
  ByteString army_file;  // its bytes when the run read it
  FileState read;        // its state then, which the new file replaces
  ByteString record;     // the army as the savefile holds it
  TakenText record_taken;
  ChosenEditor editor;
  ByteString directory;
  ByteString path;  // of the text in the directory
};

const ArmyEntry& EntryOf(std::uint8_t army) {
  return *std::find_if(ArmyTable, ArmyTable + EntryCount,
                       [army](const ArmyEntry& e) { return e.Number == army; });
}

ByteString ReadWhole(FileHandle file) {
  ByteString bytes(static_cast<std::size_t>(FileSize(file)), '\0');
  ReadExactly(file, reinterpret_cast<std::uint8_t*>(bytes.data()),
              bytes.size());
  return bytes;
}

// The army file the editor gets, written first as an extraction writes it
// where there is none; and the army, read now, as the game may save again
// while the editor runs.
Edit ReadArmy(std::uint8_t army) {
  Edit edit;
  edit.army = army;
  edit.name = ArmyFileOnDisk(army);
  if (!StateOfName(edit.name).present) ExtractArmyFile(army);
  FileHandle file = OpenInput(edit.name);
  edit.read = StateWhenOpened(file);
  edit.army_file = ReadWhole(file);
  CloseFile(file);
  FileHandle save = OpenInput(SaveName);
  TakeArmyAsItStands(save, EntryOf(army), edit.record_taken,
                     [&edit](const std::uint8_t* piece, std::size_t count) {
                       edit.record.append(reinterpret_cast<const char*>(piece),
                                          count);
                     });
  CloseFile(save);
  return edit;
}

void WriteEditorText(Edit& edit) {
  edit.directory = CreatePrivateDirectory(kEditDirectoryPrefix);
  edit.path = JoinText({edit.directory, "/", edit.name});
  const std::string text = Cp437AsEditorText(edit.army_file);
  const FileHandle out = CreateOutput(edit.path);
  WriteBlock(out, reinterpret_cast<const std::uint8_t*>(text.data()),
             text.size());
  CommitOutput(out);
}

void RemoveEditDirectory(const Edit& edit) {
  const ByteString cause = RemovePrivateDirectory(edit.directory);
  if (!cause.empty()) {
    WriteWarningLine(JoinText(
        {"Warning: ", edit.directory, " could not be removed: ", cause, "."}));
  }
}

// The text as the editor left it; false where it left none.
bool ReadEditorText(const Edit& edit, ByteString* text) {
  FileHandle file;
  if (!OpenIfPresent(edit.path, &file)) return false;
  *text = ReadWhole(file);
  CloseFile(file);
  return true;
}

bool SameAsArmyFile(const Edit& edit, const TakenBack& back) {
  return back.faults.empty() && back.bytes == edit.army_file;
}

// Ends the run with the army file as it was, after `what` and where the
// player's text is kept, where it is. The line is not cut to
// kMaxTextLength, so that an editor's long command leaves the kept name in
// it.
[[noreturn]] void Leave(const Edit& edit, const std::string& what,
                        const ByteString* text) {
  const ByteString kept =
      text != nullptr ? KeepEditedText(*text, edit.name) : ByteString();
  RemoveEditDirectory(edit);
  WriteWarningLine(what + (kept.empty() ? "" : ", and your text is kept as ") +
                   kept + ".");
  EndProgram(1);
}

std::string AsItWas(const Edit& edit) { return edit.name + " is as it was"; }

// The system's words where it said why, else who named the editor.
std::string WhyNotStarted(const Edit& edit, const EditorEnd& end) {
  if (!end.how.empty()) return ": " + end.how;
  if (edit.editor.variable.empty()) {
    return ": set VISUAL or EDITOR to the editor you use";
  }
  return " that " + edit.editor.variable + " names";
}

[[noreturn]] void LeaveUnstarted(const Edit& edit, const EditorEnd& end) {
  Leave(edit,
        "Cannot start the editor '" + edit.editor.command + "'" +
            WhyNotStarted(edit, end) + "; " + AsItWas(edit),
        nullptr);
}

// A text the editor left that differs from the army file is kept.
[[noreturn]] void LeaveFailed(const Edit& edit, const EditorEnd& end) {
  ByteString text;
  const bool left = ReadEditorText(edit, &text);
  const bool differs =
      left && !SameAsArmyFile(edit, TakeBackEditorText(text, edit.army_file));
  Leave(edit,
        "The editor '" + edit.editor.command + "' " + end.how + "; " +
            AsItWas(edit),
        differs ? &text : nullptr);
}

// Each place once, then what a build would refuse; the mark and the size
// only where the text differs from the army, which passes them as it is.
bool ReportFaults(const Edit& edit, const TakenBack& back) {
  const std::string shown = Cp437AsShown(edit.name);
  for (const TextFault& fault : back.faults) {
    WriteUtf8WarningLine(shown + ": " + DescribeTextFault(fault, edit.name));
  }
  bool refused = !back.faults.empty();
  if (back.bytes == edit.record) return refused;
  if (back.bytes.size() > static_cast<std::size_t>(MaxArmyLength)) {
    WriteWarningLine(
        JoinText({edit.name, ": is ", std::to_string(back.bytes.size()),
                  " bytes long; an army holds at most ",
                  std::to_string(MaxArmyLength), "."}));
    refused = true;
  }
  const std::string_view why =
      WhyNoArmy(reinterpret_cast<const std::uint8_t*>(back.bytes.data()),
                std::min(back.bytes.size(), ArmyFileOpeningSize))
          .why;
  if (!why.empty()) {
    WriteWarningLine(JoinText({edit.name, ": ", why}));
    refused = true;
  }
  return refused;
}

bool AsksToEditAgain(const Edit& edit) {
  if (!InputAndOutputAreTerminal()) return false;
  WriteText(
      JoinText({"Edit again, or leave ", edit.name, " as it was? (e/l) "}));
  ByteString answer = ReadLine();
  answer.erase(0, answer.find_first_not_of(" \t"));
  answer.erase(answer.find_last_not_of(" \t") + 1);
  return std::find(std::begin(kEditAgain), std::end(kEditAgain), answer) !=
         std::end(kEditAgain);
}

// The text goes in as an army file goes in; it is kept first, so that it
// stays where the army file changed while the editor ran and the new file
// does not replace it.
void PutInPlace(const Edit& edit, const ByteString& text,
                const TakenBack& back) {
  const ByteString kept = KeepEditedText(text, edit.name);
  RemoveEditDirectory(edit);
  const ByteString clause = JoinText({"your text is kept as ", kept});
  SayOnFileFailure(clause);
  const FileHandle out = CreateReplacement(edit.name, edit.read);
  WriteBlock(out, reinterpret_cast<const std::uint8_t*>(back.bytes.data()),
             back.bytes.size());
  CommitOverRead(out, edit.name, clause);
  SayOnFileFailure("");
  const ByteString cause = RemoveFile(kept);
  if (!cause.empty()) {
    WriteWarningLine(
        JoinText({"Warning: ", kept, " could not be removed: ", cause, "."}));
  }
  WriteLine(JoinText({"Wrote ", edit.name, "."}));
}

// What a build warns of where it takes this army file; a build takes the
// file of every army, the fifth on too.
void WarnAsABuild(const Edit& edit, const ByteString& bytes) {
  TakenText edited;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  edited.traits.Note(data, bytes.size());
  edited.sum.size = static_cast<std::int64_t>(bytes.size());
  edited.sum.checksum.Add(data, bytes.size());
  WarnOfArmyFile(OriginNote::Read(), edit.army, edit.name, edit.record_taken,
                 edited);
}

}  // namespace

void EditArmy(std::uint8_t army) {
  Edit edit = ReadArmy(army);
  edit.editor = FindChosenEditor();
  WriteEditorText(edit);
  const std::string waiting =
      "Waiting for the editor to close " + Cp437AsShown(edit.name) + " \u2026";
  for (;;) {
    const EditorEnd end = RunEditor(edit.editor, edit.path, waiting);
    if (end.kind == EditorEnd::Kind::kNotStarted) LeaveUnstarted(edit, end);
    // A failure from here on says where the player's text is.
    SayOnFileFailure(JoinText({"your text stays in ", edit.path}));
    if (end.kind == EditorEnd::Kind::kFailed) LeaveFailed(edit, end);
    ByteString text;
    if (!ReadEditorText(edit, &text)) {
      Leave(edit,
            JoinText(
                {"The editor left no file ", edit.path, "; ", AsItWas(edit)}),
            nullptr);
    }
    const TakenBack back = TakeBackEditorText(text, edit.army_file);
    if (SameAsArmyFile(edit, back)) {
      SayOnFileFailure("");
      RemoveEditDirectory(edit);
      WriteLine(JoinText({edit.name, ": no change."}));
      return;
    }
    if (!ReportFaults(edit, back)) {
      PutInPlace(edit, text, back);
      WarnAsABuild(edit, back.bytes);
      return;
    }
    if (!AsksToEditAgain(edit)) Leave(edit, AsItWas(edit), &text);
  }
}

}  // namespace vortrane
