// Whole copies, kept copies, and the commit of a file that replaces one
// another program may write. A kept copy counts as ".bak" 1 and ".N.bak" N
// from 2 on; names in other letter case count too, as on Windows they are
// the same file, which a new copy must not replace.
#include "armies/kept_copies.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::string_view kKeptSuffix = ".bak";
// The highest number of kMostKeptDigits leaves none for a next copy.
constexpr int kHighestKeptNumber = 999'999'999;

}  // namespace

std::optional<int> NumberBetween(std::string_view found,
                                 std::string_view opening,
                                 std::string_view closing) {
  if (found.size() < opening.size() + closing.size() ||
      !SameNameInAnyCase(found.substr(0, opening.size()), opening) ||
      !SameNameInAnyCase(found.substr(found.size() - closing.size()),
                         closing)) {
    return std::nullopt;
  }
  const std::string_view middle = found.substr(
      opening.size(), found.size() - opening.size() - closing.size());
  if (middle.empty()) return 1;
  const std::string_view digits = middle.substr(1);
  if (middle[0] != '.' || digits.empty() || digits.size() > kMostKeptDigits ||
      digits[0] == '0') {
    return std::nullopt;
  }
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 2) return std::nullopt;
  return number;
}

std::optional<int> KeptCopyNumber(std::string_view found,
                                  std::string_view name) {
  return NumberBetween(found, name, kKeptSuffix);
}

namespace {

// Cut to the longest name, a kept copy's name would name another file.
ByteString KeptCopyName(const ByteString& name, int number) {
  const std::string middle = number == 1 ? "" : "." + std::to_string(number);
  if (name.size() + middle.size() + kKeptSuffix.size() > kMaxTextLength) {
    FailOnFile(name, "has too long a name for a kept copy beside it");
  }
  return JoinText({name, middle, kKeptSuffix});
}

bool HoldsBytesOf(const ByteString& copy_name, FileHandle file) {
  FileHandle copy;
  if (!OpenOtherRegularFile(copy_name, file, &copy)) return false;
  const bool same = HoldSameBytes(copy, file);
  CloseFile(copy);
  return same;
}

// The number above every entry under a kept copy's name for `name`.
int NextKeptNumber(int highest, const ByteString& name) {
  if (highest >= kHighestKeptNumber) {
    FailOnFile(name, "has kept copies up to the highest number there is");
  }
  return highest + 1;
}

int HighestKeptNumber(const ByteString& name) {
  int highest = 0;
  for (const ByteString& found : FindEntries(JoinText({name, "."}))) {
    highest = std::max(highest, KeptCopyNumber(found, name).value_or(0));
  }
  return highest;
}

// Another run may take a number between the count and the commit: the
// next one is tried.
ByteString KeepSetAside(const ByteString& path, const ByteString& name) {
  int number = NextKeptNumber(HighestKeptNumber(name), name);
  while (!MoveToNewName(path, KeptCopyName(name, number))) {
    number = NextKeptNumber(number, name);
  }
  return KeptCopyName(name, number);
}

// The disk takes the bytes while they are read back. A source written
// while it was copied, rather than the disk, may be why the two differ.
FileHandle WriteCopy(FileHandle from, const ByteString& to,
                     const FileState* replaced, bool stands_in) {
  const FileHandle out =
      replaced ? CreateReplacement(to, *replaced) : CreateOutput(to);
  SetPosition(from, 0);
  CopyFileBytes(from, out, FileSize(from), WorkBuffer, WorkBufferSize);
  if (stands_in) TakeModeAndTime(out, from);
  StartFlush(out);
  FileHandle written = OpenUnfinishedOutput(out);
  const bool same = HoldSameBytes(written, from);
  CloseFile(written);
  CheckNotWrittenSinceOpen(from);
  if (!same) FailOnFile(to, NotReadBackReason);
  return out;
}

}  // namespace

bool HoldSameBytes(FileHandle a, FileHandle b) {
  const std::int64_t size = FileSize(a);
  if (FileSize(b) != size) return false;
  // Half the work buffer each for the two sides.
  constexpr std::size_t kPiece = WorkBufferSize / 2;
  SetPosition(a, 0);
  SetPosition(b, 0);
  for (std::int64_t count = size; count > 0;) {
    const auto piece =
        static_cast<std::size_t>(std::min<std::int64_t>(count, kPiece));
    ReadExactly(a, WorkBuffer, piece);
    ReadExactly(b, WorkBuffer + kPiece, piece);
    if (std::memcmp(WorkBuffer, WorkBuffer + kPiece, piece) != 0) return false;
    count -= static_cast<std::int64_t>(piece);
  }
  return true;
}

FileHandle WriteWholeCopy(FileHandle from, const ByteString& to,
                          const FileState* replaced) {
  return WriteCopy(from, to, replaced, replaced == nullptr);
}

FileHandle WriteStandInCopy(FileHandle from, const ByteString& to,
                            const FileState& replaced) {
  return WriteCopy(from, to, &replaced, true);
}

KeptCopy KeepCopy(FileHandle file, const ByteString& name) {
  int highest = 0;
  for (const ByteString& found : FindEntries(JoinText({name, "."}))) {
    const std::optional<int> number = KeptCopyNumber(found, name);
    if (!number) continue;
    if (HoldsBytesOf(found, file)) return {found, false};
    highest = std::max(highest, *number);
  }
  int number = NextKeptNumber(highest, name);
  const FileHandle copy =
      WriteWholeCopy(file, KeptCopyName(name, number), nullptr);
  while (!CommitOutputAsNew(copy, KeptCopyName(name, number))) {
    number = NextKeptNumber(number, name);
  }
  return {KeptCopyName(name, number), true};
}

bool CommitIfAsRead(FileHandle out, const ByteString& name) {
  const Replacement done = CommitReplacement(out);
  if (!done.placed && !done.set_aside.empty()) {
    WriteLine(
        JoinText({"Kept the state of ", name, " before its last change as ",
                  KeepSetAside(done.set_aside, name), "."}));
  }
  return done.placed;
}

void FailOnChangeBeforeReplacing(const ByteString& name,
                                 std::string_view clause) {
  SayOnFileFailure(clause);
  FailOnFile(name, "changed while vortrane read it, so it was not replaced");
}

void CommitOverRead(FileHandle out, const ByteString& name,
                    std::string_view clause) {
  if (!CommitIfAsRead(out, name)) FailOnChangeBeforeReplacing(name, clause);
}

namespace {

// Whether `file` holds the bytes of the file `name`, or of a kept copy of
// it: a run killed after its file took the name leaves aside what the
// name held, which is most often kept already.
bool HeldElsewhere(FileHandle file, const ByteString& name) {
  if (HoldsBytesOf(name, file)) return true;
  for (const ByteString& found : FindEntries(JoinText({name, "."}))) {
    if (KeptCopyNumber(found, name) && HoldsBytesOf(found, file)) return true;
  }
  return false;
}

}  // namespace

// Whether the run that set a file aside had put its own in place yet, no
// file says; so the line says only where the file comes from.
void KeepAbandonedFiles() {
  for (const SetAsideFile& left : FindAbandonedSetAsideFiles()) {
    FileHandle file;
    if (!OpenIfPresent(left.path, &file)) continue;
    const bool held = HeldElsewhere(file, left.of_name);
    CloseFile(file);
    if (held) {
      RemoveSetAsideFile(left);
      continue;
    }
    WriteLine(JoinText(
        {"Kept a file that a run ended early set aside as it "
         "replaced ",
         left.of_name, ", as ", KeepSetAside(left.path, left.of_name), "."}));
  }
}

}  // namespace vortrane
