// The diff of the army files against their armies, the third use of the
// build's own reading: each army and its army file are read as a build
// reads them and warned of with the build's words, but nothing is written
// and nothing refused. An army file from the fifth on may be missing, as a
// build then copies its army as it stands. Both texts of every army are
// read before a line is written, so that a file that cannot be read ends
// the run before any diff.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "armies/build.h"
#include "armies/finding.h"
#include "armies/origin.h"
#include "armies/unified_diff.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// An army's text as the savefile holds it and its army file's, each whole.
struct ArmyTexts {
  std::uint8_t army = 0;
  ByteString name;  // the army file's, as it was opened
  ByteString record;
  ByteString edited;
  TakenText record_taken;
  TakenText edited_taken;
};

TextPieces KeepIn(ByteString& text) {
  return [&text](const std::uint8_t* piece, std::size_t count) {
    text.append(reinterpret_cast<const char*>(piece), count);
  };
}

// The army's text as the savefile holds it, and the army file's `size`
// bytes from the open `file`, named `name`.
ArmyTexts ReadArmyTexts(FileHandle save, const ArmyEntry& entry,
                        const ByteString& name, FileHandle file,
                        std::int64_t size) {
  ArmyTexts texts;
  texts.army = entry.Number;
  texts.name = name;
  TakeArmyAsItStands(save, entry, texts.record_taken, KeepIn(texts.record));
  TakeText(file, size, texts.edited_taken, KeepIn(texts.edited));
  return texts;
}

// An army file must fit an army, as for a build; one from the fifth on
// that is missing has nothing to show.
std::optional<ArmyTexts> ReadArmy(FileHandle save, const ArmyEntry& entry) {
  const ByteString name = ArmyFileOnDisk(entry.Number);
  FileHandle file;
  if (entry.Number > ArmiesBeforeTail) {
    if (!OpenIfPresent(name, &file)) return std::nullopt;
  } else {
    file = OpenInput(name);
  }
  const ArmyTexts texts = ReadArmyTexts(save, entry, name, file,
                                        ArmyFileSize(file, entry.Number, name));
  CloseFile(file);
  return texts;
}

// "savegame.3 army 2" against "army3-2.txt", each named as on disk.
void WriteArmyDiff(const ByteString& save_name, const ArmyTexts& texts) {
  const ByteString label =
      JoinText({save_name, " army ", std::to_string(texts.army)});
  WriteUnifiedDiff({label, texts.record}, {texts.name, texts.edited});
}

// A text that a build refuses for how an editor saved it is warned of in
// the refusal's words. What its bytes then seem to say of tabs, line ends
// and letters is the encoding's doing (UTF-16 read as code page 437, the
// mark read as a UTF-8 letter), so only where it came from is warned of too.
void WarnOfDiffedFile(const OriginNote& note, const ArmyTexts& texts) {
  const NoArmy saved_as = WhyNoArmy(
      reinterpret_cast<const std::uint8_t*>(texts.edited.data()),
      texts.edited.size());
  if (saved_as.kind == FindingKind::kUtf16 ||
      saved_as.kind == FindingKind::kByteOrderMark) {
    ReportFinding({saved_as.kind,
                   JoinText({"Warning: ", texts.name, ": ", saved_as.why}),
                   texts.army});
    WarnOfOrigin(note, texts.army, texts.name, texts.edited_taken.sum,
                 texts.record_taken.sum);
    return;
  }
  WarnOfArmyFile(note, texts.army, texts.name, texts.record_taken,
                 texts.edited_taken);
}

}  // namespace

bool DiffArmies() {
  std::vector<ArmyTexts> armies;
  FileHandle save = OpenInput(SaveName);
  const ByteString save_name = NameOnDisk(SaveName);
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number == 0) continue;
    if (std::optional<ArmyTexts> texts = ReadArmy(save, entry)) {
      armies.push_back(std::move(*texts));
    }
  }
  CloseFile(save);
  const OriginNote note = OriginNote::Read();
  bool differs = false;
  for (const ArmyTexts& texts : armies) {
    WriteArmyDiff(save_name, texts);
    WarnOfDiffedFile(note, texts);
    differs = differs || texts.record != texts.edited;
  }
  return differs;
}

}  // namespace vortrane
