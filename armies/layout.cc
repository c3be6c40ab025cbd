// The layout a build relies on to give a savefile back byte for byte: each
// of armies 2 to 4 right behind the army before it, or behind one pad byte
// where that one ends at an odd offset, and a tail that begins as its
// parity asks. A build rewrites everything between the first army and the
// tail from the army files and the pad rule, so whatever else stands there
// would be changed without a word, and so would the rest of the mark
// behind an army shorter than its mark, which no army holds once that one
// is edited; it is found here, before anything is written.
#include <algorithm>
#include <string>

#include "armies/build.h"

namespace vortrane {
namespace {

std::string ArmyText(int number) { return "army " + std::to_string(number); }

// The offset just behind the army's data.
std::int64_t DataEnd(const ArmyEntry& entry) {
  return entry.Offset + ArmyHeaderSize + entry.Length;
}

// Where what follows the army may begin: right behind its data, or behind
// the pad byte that an odd end asks for.
std::int64_t NextPlace(const ArmyEntry& entry) {
  const std::int64_t end = DataEnd(entry);
  return end % 2 != 0 ? end + 1 : end;
}

// An army shorter than its mark is valid only through the rest of the mark
// behind its data; where that reads on past NextPlace, no army holds it.
std::optional<LayoutFault> FaultOfMark(const ArmyEntry& entry) {
  if (!MarkReadsOn(entry)) return std::nullopt;
  return LayoutFault{
      DataEnd(entry),
      JoinText({ArmyText(entry.Number), " is shorter than its mark \"",
                ArmyDataMark,
                "\", whose rest belongs to no army, and a build would keep it "
                "only behind the army as extracted"})};
}

// What stands between the army `before` and the next one, `next`, where
// that is not the pad byte alone that an odd end asks for.
std::optional<LayoutFault> FaultBetween(const ArmyEntry& before,
                                        const ArmyEntry& next) {
  const std::int64_t end = DataEnd(before);
  const bool odd = end % 2 != 0;
  const std::int64_t expected = NextPlace(before);
  if (next.Offset == expected) return std::nullopt;
  const std::string earlier = ArmyText(before.Number);
  const std::string later = ArmyText(next.Number);
  if (next.Offset < end) {
    return LayoutFault{end, JoinText({earlier, " ends here, but ", later,
                                      " begins inside its data, and a build "
                                      "would write those bytes twice"})};
  }
  if (next.Offset < expected) {
    return LayoutFault{
        end, JoinText({later, " follows ", earlier,
                       " at this odd offset with no pad byte, and a build "
                       "would put one in and move everything behind it"})};
  }
  const std::string count = std::to_string(next.Offset - expected);
  return LayoutFault{
      end, JoinText({count, next.Offset - expected == 1 ? " byte" : " bytes",
                     " behind ", earlier, odd ? " and its pad byte" : "",
                     " belong to no army, and a build would leave ",
                     next.Offset - expected == 1 ? "it" : "them", " out"})};
}

// The tail's opening: at an even offset the chunk that begins with the
// marker, or an army record; at an odd offset one pad byte before them.
std::optional<LayoutFault> FaultAtTail(FileHandle save) {
  if (TailLength <= 0) return std::nullopt;
  std::uint8_t probe[ArmyProbeSize] = {};
  const auto wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(TailLength, ArmyProbeSize));
  SetPosition(save, TailStart);
  ReadExactly(save, probe, wanted);
  const bool army = wanted == ArmyProbeSize &&
                    std::equal(ArmyTag.begin(), ArmyTag.end(), probe) &&
                    IsArmyRecord(probe);
  const bool marker = probe[0] == TailMarker;
  if (TailStart % 2 == 0) {
    if (marker || army) return std::nullopt;
    return LayoutFault{TailStart,
                       "the rest of the save begins with neither \"M\" nor "
                       "an army, and a build would leave out its first byte"};
  }
  if (!marker && !army) return std::nullopt;
  return LayoutFault{
      TailStart, JoinText({"the rest of the save begins at this odd offset "
                           "with ",
                           marker ? "\"M\"" : "an army",
                           " and no pad byte, and a build would put one in"})};
}

}  // namespace

std::int64_t MarkEnd(const ArmyEntry& entry) {
  return entry.Offset + ArmyProbeSize;
}

bool MarkReadsOn(const ArmyEntry& entry) {
  return MarkEnd(entry) > NextPlace(entry);
}

// Each army's own fault lies at its data's end, as does the fault between
// it and the next, so it is asked for first.
std::optional<LayoutFault> FindLayoutFault(FileHandle save) {
  const ArmyEntry* before = nullptr;
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number == 0 || entry.Number > ArmiesBeforeTail) continue;
    if (before != nullptr) {
      if (auto fault = FaultBetween(*before, entry)) return fault;
    }
    if (auto fault = FaultOfMark(entry)) return fault;
    before = &entry;
  }
  if (ArmyCount < ArmiesBeforeTail) return std::nullopt;
  return FaultAtTail(save);
}

std::uint8_t SavedPadByteBefore(FileHandle save, const ArmyEntry& before,
                                const ArmyEntry& next) {
  const std::int64_t end =
      MarkReadsOn(before) ? MarkEnd(before) : DataEnd(before);
  if (end % 2 == 0 || next.Offset != end + 1) return PadByte;
  std::uint8_t pad = PadByte;
  SetPosition(save, end);
  ReadExactly(save, &pad, 1);
  return pad;
}

}  // namespace vortrane
