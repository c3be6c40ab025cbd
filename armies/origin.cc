// The origin note: reading it as far as it can be read, and writing it
// whole.
#include "armies/origin.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "armies/finding.h"
#include "armies/kept_copies.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// Written anew each time and never kept as a line: on reading, ParseLine splits it into far more
// than four fields and drops it. A new wording must not pass as an army line.
constexpr std::string_view kFirstLine =
    "vortrane notes here where each army file came from, so that a build "
    "warns of army files of another save or of an older state of this one. "
    "Deleting this file only silences those warnings.";
// One character can't be taken for a checksum, which ParseHex accepts only at 16 digits.
constexpr std::string_view kNothingBuilt = "-";
constexpr int kChecksumDigits = 16;
// Far more than the lines of 30 army files with the longest savefile names.
constexpr std::size_t kLongestNote = 16 * 1024;

// Padded with zeros to the full 16 digits, since ParseHex refuses a shorter text: 31 gives
// fourteen zeros and "1f". The array's extra place is for the closing NUL.
std::string Hex(std::uint64_t value) {
  char text[kChecksumDigits + 1];
  std::snprintf(text, sizeof text, "%016llx",
                static_cast<unsigned long long>(value));
  return text;
}

// Takes just what Hex writes: 16 digits, small letters only. At four bits a digit they fill the 64
// bits exactly, so no shift loses a digit; a final "1f" adds 1 * 16 + 15 = 31.
std::optional<std::uint64_t> ParseHex(std::string_view text) {
  if (text.size() != kChecksumDigits) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<std::uint64_t>(digit);
  }
  return value;
}

// The army number that the name of one of this prefix's army files gives.
std::optional<std::uint8_t> ArmyNumberOf(std::string_view name) {
  // Comparing with the names ArmyFileName makes, instead of parsing digits, accepts the very
  // spelling LineText writes and no other.
  for (int number = 1; number <= ArmyTableSize; ++number) {
    if (name == ArmyFileName(static_cast<std::uint8_t>(number))) {
      return static_cast<std::uint8_t>(number);
    }
  }
  return std::nullopt;
}

// Splits at single blanks: two in a row give an empty field between them, while one at the line's
// end adds none. The fields are views into `line` and must not outlive its text.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (!line.empty()) {
    const std::size_t blank = line.find(' ');
    fields.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return fields;
}

std::optional<OriginLine> ParseLine(std::string_view text) {
  const std::vector<std::string_view> fields = Fields(text);
  if (fields.size() != 4) return std::nullopt;
  const std::optional<std::uint8_t> army = ArmyNumberOf(fields[0]);
  const std::optional<std::uint64_t> army_then = ParseHex(fields[2]);
  if (!army || !army_then || fields[1].rfind(SavePrefix, 0) != 0) {
    return std::nullopt;
  }
  OriginLine line{*army, ByteString(fields[1]), *army_then, std::nullopt};
  // A last field that is neither "-" nor a checksum drops the whole line, so that damage isn't
  // read as "nothing built".
  if (fields[3] != kNothingBuilt) {
    line.built_then = ParseHex(fields[3]);
    if (!line.built_then) return std::nullopt;
  }
  return line;
}

// The fields must hold no blank themselves: a savefile name with one would make five fields, and
// ParseLine would drop the line.
std::string LineText(const OriginLine& line) {
  return ArmyFileName(line.army) + " " + line.savefile + " " +
         Hex(line.army_then) + " " +
         (line.built_then ? Hex(*line.built_then)
                          : std::string(kNothingBuilt)) +
         "\n";
}

// Whether the output holds `text` and no more; the note is small enough to
// be read back whole.
bool ReadsBack(FileHandle output, const std::string& text) {
  const FileHandle written = OpenUnfinishedOutput(output);
  std::string back(text.size(), '\0');
  const bool same_size =
      FileSize(written) == static_cast<std::int64_t>(text.size());
  // The size is compared first, so that ReadExactly is asked only for bytes the file has.
  if (same_size) {
    ReadExactly(written, reinterpret_cast<std::uint8_t*>(back.data()),
                back.size());
  }
  CloseFile(written);
  return same_size && back == text;
}

}  // namespace

void Checksum::Add(const std::uint8_t* bytes, std::size_t count) {
  constexpr std::uint64_t kPrime = 0x100000001B3;
  std::uint64_t hash = value;
  // Going on from the stored value makes "ab" then "c" give the sum of "abc". The product wraps at
  // 64 bits, as the hash intends.
  for (std::size_t i = 0; i < count; ++i) hash = (hash ^ bytes[i]) * kPrime;
  value = hash;
}

bool WarnOfOrigin(const OriginNote& note, std::uint8_t army,
                  const ByteString& name, const TextSum& text,
                  const TextSum& army_now) {
  const OriginLine* line = note.Find(army);
  // Without a line nothing is known of the file's origin, and a text equal to the army would
  // change nothing by being built in.
  if (line == nullptr || text == army_now) return false;
  const std::string number = std::to_string(army);
  if (line->savefile != SaveName) {
    const ByteString warning = JoinText(
        {"Warning: ", name, " came from ", line->savefile, ", not from ",
         SaveName, ": savegame.x holds its text in place of army ", number,
         " of ", SaveName, "."});
    ReportFinding({FindingKind::kOriginOtherSave, warning, army});
    return true;
  }
  const std::uint64_t now = army_now.checksum.value;
  // The savefile may hold the army as noted, or the text built from it once that build has taken
  // its place. An empty `built_then` equals no checksum, so it can't silence the warning.
  if (now == line->army_then || now == line->built_then) return false;
  const ByteString warning = JoinText(
      {"Warning: ", SaveName, " has changed since ", name,
       " came from it (the game may have saved again, or a backup was put "
       "back): savegame.x holds the army file's text, not army ",
       number, " as ", SaveName, " holds it now."});
  ReportFinding({FindingKind::kOriginChanged, warning, army});
  return true;
}

ByteString OriginNoteName() {
  return JoinText({"army", ArmyFilePrefix, "origin.txt"});
}

OriginNote OriginNote::Read() {
  OriginNote note;
  FileHandle file;
  if (!TryOpenInput(OriginNoteName(), &file)) {
    note.read_ = StateOfName(NameOnDisk(OriginNoteName()));
    return note;
  }
  note.read_ = StateWhenOpened(file);
  std::string text(kLongestNote, '\0');
  // Cut to the bytes really read. In a note longer than the buffer, the line broken off at its end
  // has no LF and is dropped below.
  text.resize(TryReadAt(file, 0, reinterpret_cast<std::uint8_t*>(text.data()),
                        text.size()));
  CloseFile(file);
  std::string_view rest = text;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) break;  // cut short: not taken
    if (std::optional<OriginLine> line = ParseLine(rest.substr(0, end))) {
      // Through Put, lines in any order end up sorted, and of two for one army the later stays.
      note.Put(*line);
    }
    rest.remove_prefix(end + 1);
  }
  return note;
}

const OriginLine* OriginNote::Find(std::uint8_t army) const {
  for (const OriginLine& line : lines_) {
    // Points into `lines_`, so a later Put may leave it dangling or on another army's line.
    if (line.army == army) return &line;
  }
  return nullptr;
}

void OriginNote::Put(const OriginLine& line) {
  // The first line whose number isn't lower is either the army's own, replaced, or the place to
  // insert: with 1 and 3 there, 2 goes before 3.
  const auto at =
      std::find_if(lines_.begin(), lines_.end(),
                   [&](const OriginLine& l) { return l.army >= line.army; });
  if (at != lines_.end() && at->army == line.army) {
    *at = line;
  } else {
    lines_.insert(at, line);
  }
}

void OriginNote::Write(std::string_view clause) const {
  std::string text(kFirstLine);
  text += '\n';
  for (const OriginLine& line : lines_) text += LineText(line);
  SayOnFileFailure(clause);
  const ByteString name = NameOnDisk(OriginNoteName());
  FileHandle out = CreateReplacement(name, read_);
  WriteBlock(out, reinterpret_cast<const std::uint8_t*>(text.data()),
             text.size());
  StartFlush(out);
  // Compared before the commit, so that an output that reads back differently never replaces the
  // note.
  if (!ReadsBack(out, text)) FailOnFile(name, NotReadBackReason);
  CommitOverRead(out, name, clause);
}

}  // namespace vortrane
