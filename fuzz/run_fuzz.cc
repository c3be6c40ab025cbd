// Fuzz target for a whole run from the save number on: arbitrary savefile
// bytes, arbitrary army files, either mode, in a scratch directory. The run
// must end without a sanitizer report, and afterwards the savefile must be
// unchanged, no temporary file may be left, every army file, every kept
// copy of one and the origin note must hold what the layout rules give,
// and "savegame.x" must be absent or exactly what they give. The rules are restated here from the
// layout, independently of the program's own code. Where the input makes a
// file operation fail, the run must end with exit code 1 and every file must
// be as it was or as the rules give, unless the operation was the reading
// of the origin note, whose failure the run passes over. After a run
// without a fault, a diff of the directory must end as the rules give and
// write nothing. After an extraction without a fault,
// a build from the army files it wrote must give the savefile back byte
// for byte, or refuse and write nothing: a property that restates no rule
// at all.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "armies/armies.h"
#include "driver/driver.h"
#include "fuzz/inputs.h"
#include "fuzz/scratch.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/text.h"
#include "scanner/scanner.h"

namespace vortrane {
namespace {

using Files = std::map<std::string, std::string>;

struct Army {
  std::int64_t offset;
  std::uint16_t length;
};

struct Layout {
  std::vector<Army> armies;  // the valid records, in file order
  std::int64_t tail_start = 0;
  std::int64_t tail_length = 0;
};

std::uint16_t Le16At(const std::string& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[at]) |
                                    static_cast<std::uint8_t>(bytes[at + 1])
                                        << 8);
}

// The tags a scan reports: no overlaps, none in the last 8 bytes, and no
// more than the table holds.
std::vector<std::size_t> TagOffsets(const std::string& save) {
  std::vector<std::size_t> tags;
  for (std::size_t p = save.find('R');
       p != std::string::npos && p + 8 < save.size() && tags.size() < 30;
       p = save.find('R', p)) {
    // The rest of the tag byte by byte: the fuzzer traces every memcmp,
    // and a long stretch of "R" would spend most of its time there.
    if (save[p + 1] == 'M' && save[p + 2] == 'Y') {
      tags.push_back(p);
      p += 3;
    } else {
      ++p;
    }
  }
  return tags;
}

bool IsValidRecordAt(const std::string& bytes, std::size_t p) {
  return p + 14 <= bytes.size() && bytes.compare(p, 3, "RMY") == 0 &&
         bytes[p + 3] >= '1' && bytes[p + 3] <= '8' &&
         bytes.compare(p + 8, 6, "[MERCA") == 0;
}

// Where "RMY" begins in the 13 bytes before `at`, and which of those tags
// pass the validity test.
std::vector<std::pair<std::size_t, bool>> TagsBefore(const std::string& bytes,
                                                     std::size_t at) {
  std::vector<std::pair<std::size_t, bool>> tags;
  for (std::size_t p = at - 13; p < at; ++p) {
    if (bytes.compare(p, 3, "RMY") == 0) {
      tags.push_back({p, IsValidRecordAt(bytes, p)});
    }
  }
  return tags;
}

Layout LayoutOf(const std::string& save) {
  Layout layout;
  for (std::size_t p : TagOffsets(save)) {
    if (!IsValidRecordAt(save, p)) continue;
    layout.armies.push_back(
        {static_cast<std::int64_t>(p), Le16At(save, p + 4)});
    if (layout.armies.size() == 4) {
      layout.tail_start = layout.armies[3].offset + 8 + layout.armies[3].length;
      layout.tail_length =
          static_cast<std::int64_t>(save.size()) - layout.tail_start;
    }
  }
  return layout;
}

std::string ArmyName(const std::string& save_number, std::size_t number) {
  return "army" + save_number.substr(0, 1) + "-" + std::to_string(number) +
         ".txt";
}

// The origin note: a first line, then for each army file its savefile,
// the 64-bit FNV-1a sum of its army then and of the text built, if any.
std::string NoteName(const std::string& save_number) {
  return "army" + save_number.substr(0, 1) + "-origin.txt";
}

std::string Sum(const std::string& bytes) {
  std::uint64_t hash = 0xCBF29CE484222325;
  for (unsigned char byte : bytes) hash = (hash ^ byte) * 0x100000001B3;
  static const char kDigits[] = "0123456789abcdef";
  std::string text(16, '0');
  for (int i = 15; i >= 0; --i, hash >>= 4) text[i] = kDigits[hash & 0xF];
  return text;
}

const std::string kNoteFirstLine =
    "vortrane notes here where each army file came from, so that a build "
    "warns of army files of another save or of an older state of this one. "
    "Deleting this file only silences those warnings.\n";

// `built` is null where nothing was built; an empty text may have been.
std::string NoteLine(const std::string& number, std::size_t army,
                     const std::string& army_then, const std::string* built) {
  return ArmyName(number, army) + " savegame." + number + " " + Sum(army_then) +
         " " + (built == nullptr ? "-" : Sum(*built)) + "\n";
}

std::string DataOf(const std::string& save, const Army& army) {
  return save.substr(static_cast<std::size_t>(army.offset) + 8, army.length);
}

// The files after an extraction: each valid record's data, as far as the
// savefile holds it, in its army file; an army file it replaces that held
// other bytes, kept under its name and ".bak"; and the origin note. False
// where the savefile holds no army, which ends the run.
bool ExpectExtraction(const std::string& save, const std::string& number,
                      const Layout& layout, Files& files) {
  if (layout.armies.empty()) return false;
  std::string note = kNoteFirstLine;
  for (std::size_t i = 0; i < layout.armies.size(); ++i) {
    note += NoteLine(number, i + 1, DataOf(save, layout.armies[i]), nullptr);
  }
  files[NoteName(number)] = note;
  for (std::size_t i = 0; i < layout.armies.size(); ++i) {
    const Army& army = layout.armies[i];
    const std::string name = ArmyName(number, i + 1);
    const std::string data =
        save.substr(static_cast<std::size_t>(army.offset) + 8, army.length);
    const auto earlier = files.find(name);
    if (earlier != files.end() && earlier->second != data) {
      files[name + ".bak"] = earlier->second;
    }
    files[name] = data;
  }
  return true;
}

std::int64_t DataEnd(const Army& army) {
  return army.offset + 8 + army.length;
}

// The record's own header with the army file's length.
std::string Header(const std::string& save, const Army& army,
                   std::size_t length) {
  std::string header = save.substr(static_cast<std::size_t>(army.offset), 8);
  header[4] = static_cast<char>(length & 0xFF);
  header[5] = static_cast<char>(length >> 8);
  return header;
}

// Armies 2 to 4 each right behind the one before, past one pad byte where
// that one ends at an odd offset; no army of the four shorter than its mark
// whose mark reaches past that pad byte's place; a tail that begins at an
// even offset with the marker or a valid record, at an odd one with
// neither.
bool IsLaidOut(const std::string& save, const Layout& layout) {
  for (std::size_t i = 0; i < 4; ++i) {
    const std::int64_t end = DataEnd(layout.armies[i]);
    if (layout.armies[i].offset + 14 > end + end % 2) return false;
  }
  for (std::size_t i = 1; i < 4; ++i) {
    const std::int64_t end = DataEnd(layout.armies[i - 1]);
    if (layout.armies[i].offset != end + end % 2) return false;
  }
  if (layout.tail_length == 0) return true;
  const auto start = static_cast<std::size_t>(layout.tail_start);
  const bool marker_or_army =
      save[start] == 'M' || IsValidRecordAt(save, start);
  return (start % 2 == 0) == marker_or_army;
}

// Whether the army file of army `k` (from 0) is there and holds other
// bytes than its army's data.
bool IsEdited(const std::string& save, const std::string& number,
              const Layout& layout, const Files& files, std::size_t k) {
  const auto file = files.find(ArmyName(number, k + 1));
  return file != files.end() && file->second != DataOf(save, layout.armies[k]);
}

bool Holds(const Army& outer, const Army& inner) {
  return inner.offset >= outer.offset + 8 && inner.offset < DataEnd(outer);
}

// What stands at `at`: the end, "M", a valid record, or another byte.
char KindAt(const std::string& save, std::int64_t at) {
  if (at >= static_cast<std::int64_t>(save.size())) return 'e';
  const auto p = static_cast<std::size_t>(at);
  if (save[p] == 'M') return 'm';
  return IsValidRecordAt(save, p) ? 'r' : 'o';
}

// An edited army from the fifth on stands in no other army's data and
// holds none in its own; behind its data stands, at an even offset, the
// end, "M" or a valid record, and at an odd one the end, or one other byte
// before one of those.
bool IsLaidOutAround(const std::string& save, const Layout& layout,
                     std::size_t k) {
  const Army& army = layout.armies[k];
  for (std::size_t j = 0; j < layout.armies.size(); ++j) {
    if (j != k &&
        (Holds(layout.armies[j], army) || Holds(army, layout.armies[j]))) {
      return false;
    }
  }
  const std::int64_t end = DataEnd(army);
  const char first = KindAt(save, end);
  if (end % 2 == 0) return first != 'o';
  return first == 'e' || (first == 'o' && KindAt(save, end + 1) != 'o');
}

// From `from` on, the savefile as it stands, but for each edited army from
// the fifth on: its header with the file's length and the file's text in
// its place, then a byte behind its data that is neither "M" nor a record
// kept as its pad byte where the output is odd there and dropped where it
// is even, and where it is odd with no such byte and more of the savefile
// behind, a zero byte.
void AddTail(const std::string& save, const std::string& number,
             const Layout& layout, const Files& files, std::size_t from,
             std::string& out) {
  for (std::size_t k = 4; k < layout.armies.size(); ++k) {
    if (!IsEdited(save, number, layout, files, k)) continue;
    const Army& army = layout.armies[k];
    const std::string& text = files.at(ArmyName(number, k + 1));
    out += save.substr(from, static_cast<std::size_t>(army.offset) - from);
    out += Header(save, army, text.size()) + text;
    const auto end = static_cast<std::size_t>(
        std::min<std::int64_t>(DataEnd(army), save.size()));
    const bool pad = KindAt(save, static_cast<std::int64_t>(end)) == 'o';
    if (out.size() % 2 != 0 && end < save.size()) {
      out.push_back(pad ? save[end] : '\0');
    }
    from = end + (pad ? 1 : 0);
  }
  out += save.substr(from);
}

// "savegame.x" from the head, the army files and the tail; false when the
// build must be refused.
bool ExpectBuild(const std::string& save, const std::string& number,
                 const Layout& layout, Files& files) {
  if (layout.armies.size() < 4 || layout.tail_length < 0) return false;
  std::string out =
      save.substr(0, static_cast<std::size_t>(layout.armies[0].offset));
  // An army file that holds its army's data as it stands is taken without
  // the mark: an army shorter than its mark holds the mark cut short. From
  // the fifth on one may be missing, and is looked at only where it
  // differs from its army.
  for (std::size_t n = 1; n <= layout.armies.size(); ++n) {
    const auto army_file = files.find(ArmyName(number, n));
    if (army_file == files.end()) {
      if (n <= 4) return false;
      continue;
    }
    if (army_file->second.size() > 65535 ||
        (army_file->second.compare(0, 6, "[MERCA") != 0 &&
         army_file->second != DataOf(save, layout.armies[n - 1]))) {
      return false;
    }
  }
  if (!IsLaidOut(save, layout)) return false;
  for (std::size_t k = 4; k < layout.armies.size(); ++k) {
    if (IsEdited(save, number, layout, files, k) &&
        !IsLaidOutAround(save, layout, k)) {
      return false;
    }
  }
  // The directory holds no note before, so nothing warns of its origin
  // and the build notes every army file there.
  std::string note = kNoteFirstLine;
  for (std::size_t n = 1; n <= layout.armies.size(); ++n) {
    const auto army_file = files.find(ArmyName(number, n));
    if (army_file == files.end()) continue;
    note += NoteLine(number, n, DataOf(save, layout.armies[n - 1]),
                     &army_file->second);
  }
  files[NoteName(number)] = note;
  for (std::size_t n = 1; n <= 4; ++n) {
    const std::string& text = files[ArmyName(number, n)];
    const Army& army = layout.armies[n - 1];
    // The savefile's own pad byte where the army before ended odd there.
    if (n > 1 && out.size() % 2 != 0) {
      const std::int64_t end = DataEnd(layout.armies[n - 2]);
      out.push_back(end % 2 != 0 ? save[static_cast<std::size_t>(end)] : '\0');
    }
    out += Header(save, army, text.size()) + text;
  }
  if (layout.tail_length > 0) {
    const std::string tail =
        save.substr(static_cast<std::size_t>(layout.tail_start));
    // The tail's first byte is a pad byte unless it is the marker or the
    // tag of a fifth army right behind the fourth, whether or not the
    // table had room for that tag.
    // Nor where the tail begins inside a later army that stands in the
    // fourth's data: its bytes then follow the fourth army's as they stand.
    bool inside_army = false;
    for (std::size_t i = 4; i < layout.armies.size(); ++i) {
      const Army& army = layout.armies[i];
      inside_army =
          inside_army || (army.offset < layout.tail_start &&
                          army.offset + 8 + army.length > layout.tail_start);
    }
    const bool has_no_pad = tail[0] == 'M' || IsValidRecordAt(tail, 0);
    const bool odd = out.size() % 2 != 0;
    const std::string as_it_stands = out + tail;
    std::string changed = as_it_stands;
    if (odd && has_no_pad) changed = out + '\0' + tail;
    if (!odd && !has_no_pad) changed = out + tail.substr(1);
    // Nor where a pad byte more or less would make or unmake a tag, or a
    // valid record, that begins in the 13 bytes before the tail.
    const bool tags_kept =
        TagsBefore(as_it_stands, out.size()) == TagsBefore(changed, out.size());
    const bool placed = !inside_army && tags_kept;
    std::size_t from = static_cast<std::size_t>(layout.tail_start);
    if (placed && odd && has_no_pad) out.push_back('\0');
    if (placed && !odd && !has_no_pad) ++from;
    AddTail(save, number, layout, files, from, out);
  }
  files["savegame.x"] = out;
  return true;
}

void ResetIndex(const std::string& number) {
  BeginRun();
  ClearArmyIndex();
  ArmyFilePrefix = "0-";
  ArmyFilePrefix[0] = number[0];
  SaveName = JoinText({SavePrefix, number});
}

int Extract() {
  ExtractArmies();
  return 0;
}

int Build() {
  BuildSave(OffLayout::kRefuse);
  return 0;
}

int Diff() { return DiffArmies() ? 1 : 0; }

// The driver's steps from the save number on, then `work`, which returns
// the exit code of the work done; returns the exit code.
int RunFromSaveNumber(int (*work)()) {
  int code = 0;
  try {
    FindArmyTags();
    WorkBuffer = AllocateBlock(WorkBufferSize);
    ClassifyEntries();
    code = work();
  } catch (const ProgramEnded& ended) {
    code = ended.code;
  }
  // The read-back lends the work buffer to the scanner.
  if (ScanBuffer != WorkBuffer) ReleaseBlock(ScanBuffer);
  ScanBuffer = nullptr;
  ReleaseBlock(WorkBuffer);
  WorkBuffer = nullptr;
  return code;
}

void CheckIndex(const Layout& layout) {
  std::size_t valid = 0;
  for (int i = 0; i < EntryCount; ++i) {
    const ArmyEntry& entry = ArmyTable[i];
    if (entry.Number == 0) continue;
    if (valid >= layout.armies.size() || entry.Number != valid + 1 ||
        entry.Offset != layout.armies[valid].offset ||
        entry.Length != layout.armies[valid].length) {
      std::abort();
    }
    ++valid;
  }
  if (valid != layout.armies.size() || TailStart != layout.tail_start ||
      TailLength != layout.tail_length) {
    std::abort();
  }
}

// The names the scratch directory held when the harness last looked. They
// are short enough to need no memory of their own, and the room for them
// is taken once: an input that leaves more allocated than it freed is run
// again by the fuzzer to look for a leak.
std::vector<std::string> names_on_disk;

void LookAtDirectory() { Names(&names_on_disk); }

// Files the harness knows the scratch directory to hold, with their bytes:
// those it put there or found there as expected. The fuzzer's next input
// is most often a mutation of this one, and a file it wants with the same
// bytes is left as it stands. The room is taken once, as for the names.
struct KnownFile {
  std::string name;
  std::string bytes;
};
constexpr std::size_t kKnownFiles = 32;
constexpr std::size_t kKnownFileRoom = std::size_t{1} << 13;
std::vector<KnownFile> known_files;
std::size_t known_count = 0;

void TakeRoomForKnownFiles() {
  known_files.resize(kKnownFiles);
  for (KnownFile& file : known_files) file.bytes.reserve(kKnownFileRoom);
}

bool IsKnown(const std::string& name, const std::string& bytes) {
  for (std::size_t i = 0; i < known_count; ++i) {
    if (known_files[i].name == name) return known_files[i].bytes == bytes;
  }
  return false;
}

// The directory holds `files` with their bytes, and no more is known.
void Know(const Files& files) {
  known_count = 0;
  for (const auto& [name, bytes] : files) {
    if (known_count == kKnownFiles) break;
    known_files[known_count].name = name;
    known_files[known_count].bytes = bytes;
    ++known_count;
  }
}

// The files of the input replace those of the input before.
void PutDirectory(const Files& wanted) {
  for (const std::string& name : names_on_disk) {
    if (wanted.count(name) == 0 && std::remove(name.c_str()) != 0) {
      std::abort();
    }
  }
  names_on_disk.clear();
  for (const auto& [name, bytes] : wanted) {
    if (!IsKnown(name, bytes)) PutFile(name, bytes);
    names_on_disk.push_back(name);
  }
  Know(wanted);
}

bool Holds(const Files& files, const std::string& name) {
  const auto file = files.find(name);
  return file != files.end() && FileHolds(name, file->second);
}

// After a failure each file is as it was or complete.
void CheckDirectoryAfterFault(const Files& before, const Files& after) {
  LookAtDirectory();
  for (const auto& kept : before) {
    if (!std::binary_search(names_on_disk.begin(), names_on_disk.end(),
                            kept.first)) {
      std::abort();
    }
  }
  for (const std::string& name : names_on_disk) {
    if (!Holds(before, name) && !Holds(after, name)) std::abort();
  }
}

void CheckDirectory(const Files& expected) {
  LookAtDirectory();
  if (names_on_disk.size() != expected.size()) std::abort();
  for (const std::string& name : names_on_disk) {
    if (!Holds(expected, name)) std::abort();
  }
  Know(expected);
}

// The round trip of a player who builds from the army files just
// extracted: the build gives the savefile back byte for byte, or refuses
// and writes nothing. The check compares the tool only with the savefile,
// so a wrong layout rule cannot hide behind its own restatement here.
//
// `found` is what the directory was found to hold after the extraction.
void CheckRoundTrip(const std::string& number, const Files& found) {
  const std::string& save = found.at("savegame." + number);
  ResetIndex(number);
  const int built = RunFromSaveNumber(Build);
  if (built == 0) {
    Files rebuilt = found;
    rebuilt[ByteString(RebuiltSaveName)] = save;
    std::string note = kNoteFirstLine;
    for (int army = 1; army <= ArmyCount; ++army) {
      const std::string& text = found.at(ArmyName(number, army));
      note += NoteLine(number, army, text, &text);
    }
    rebuilt[NoteName(number)] = note;
    CheckDirectory(rebuilt);
  } else {
    if (built != 1) std::abort();
    CheckDirectory(found);
  }
}

// The texts a diff reads whole, where the fuzz target diffs: a diff of
// texts of many lines takes long under the sanitizers and writes a line
// for each, and the seeds' texts are short.
constexpr std::size_t kMostDiffedBytes = 4096;

// A diff of the directory as `files` has it writes nothing and ends as
// diff(1) would: 2 where an army file 1 to 4 is missing or any army file
// is too long for an army, else 1 where an army file differs from its
// army's data, else 0.
void CheckDiff(const std::string& save, const std::string& number,
               const Layout& layout, const Files& files) {
  bool trouble = false;
  bool differs = false;
  for (std::size_t i = 0; i < layout.armies.size(); ++i) {
    const auto file = files.find(ArmyName(number, i + 1));
    const std::string data = DataOf(save, layout.armies[i]);
    if (file == files.end()) {
      trouble = trouble || i < 4;
    } else if (file->second.size() > 65535) {
      trouble = true;
    } else if (file->second.size() > kMostDiffedBytes ||
               data.size() > kMostDiffedBytes) {
      return;
    } else {
      differs = differs || file->second != data;
    }
  }
  ResetIndex(number);
  SetTroubleExitCode(2);
  const int code = RunFromSaveNumber(Diff);
  SetTroubleExitCode(1);
  if (code != (trouble ? 2 : differs ? 1 : 0)) std::abort();
  CheckDirectory(files);
}

}  // namespace
}  // namespace vortrane

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vortrane::PrepareProcess();
  vortrane::SetEndProgramThrowsForTesting(true);
  vortrane::names_on_disk.reserve(128);
  vortrane::TakeRoomForKnownFiles();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vortrane;
  EnterScratchDirectory();
  const RunInput input = DecodeRunInput(data, size);
  const std::string number = kFuzzSaveNumbers[input.save_number];
  Files files = {{"savegame." + number, input.save}};
  for (std::size_t i = 0; i < input.army_files.size(); ++i) {
    files[ArmyName(number, i + 1)] = input.army_files[i];
  }
  PutDirectory(files);

  ResetIndex(number);
  SetFailingFileOperationForTesting(input.failing_operation);
  const int code = RunFromSaveNumber(input.build ? Build : Extract);
  const bool failed =
      input.failing_operation != 0 &&
      CountedFileOperationsForTesting() >= input.failing_operation;
  SetFailingFileOperationForTesting(0);
  const Layout layout = LayoutOf(input.save);
  if (!failed) CheckIndex(layout);
  const Files before = files;
  bool completes = true;
  if (input.build) {
    completes = ExpectBuild(input.save, number, layout, files);
  } else {
    completes = ExpectExtraction(input.save, number, layout, files);
  }
  // A fault in an operation whose failure costs nothing, the reading of
  // the origin note, lets the run end as it would without it.
  if (failed && code != 0) {
    if (code != 1) std::abort();
    CheckDirectoryAfterFault(before, files);
    // Each file holds one of two contents; which, the harness does not ask.
    Know({});
    return 0;
  }
  if (code != (completes ? 0 : 1)) std::abort();
  CheckDirectory(files);
  CheckDiff(input.save, number, layout, files);
  if (!input.build && completes) CheckRoundTrip(number, files);
  return 0;
}
