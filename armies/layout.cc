// The layout a build relies on to give a savefile back byte for byte: each
// of armies 2 to 4 right behind the army before it, or behind one pad byte
// where that one ends at an odd offset, and a tail that begins as its
// parity asks; behind an army from the fifth on that a build writes from
// its edited file, what its pad rule takes for what follows. A build
// rewrites everything between the first army and the tail from the army
// files and the pad rule, so whatever else stands there would be changed
// without a word, and so would the rest of the mark behind an army shorter
// than its mark, which no army holds once that one is edited; it is found
// here, before anything is written.
#include <algorithm>
#include <string>

#include "armies/build.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

std::string ArmyText(int number) { return "army " + std::to_string(number); }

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
// marker, or an army record; at an odd offset one pad byte before them,
// which is taken for one without a look behind it.
std::optional<LayoutFault> FaultAtTail(FileHandle save) {
  if (TailLength <= 0) return std::nullopt;
  const WhatStands what = WhatStandsAt(save, FileSize(save), TailStart);
  if (TailStart % 2 == 0) {
    if (!what.pad) return std::nullopt;
    return LayoutFault{TailStart,
                       "the rest of the save begins with neither \"M\" nor "
                       "an army, and a build would leave out its first byte"};
  }
  if (what.pad) return std::nullopt;
  return LayoutFault{
      TailStart,
      JoinText({"the rest of the save begins at this odd offset with ",
                what.next == Follower::kMarker ? "\"M\"" : "an army",
                " and no pad byte, and a build would put one in"})};
}

bool HoldsInItsData(const ArmyEntry& outer, const ArmyEntry& inner) {
  return inner.Offset >= outer.Offset + ArmyHeaderSize &&
         inner.Offset < DataEnd(outer);
}

// An edited army is written in place of the one it stood for, so it cannot
// stand in another army's data, nor hold one in its own, without changing
// that army: no rule of a build can take such a save.
std::optional<LayoutFault> FaultOfNesting(const ArmyEntry& edited) {
  const std::string army = ArmyText(edited.Number);
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& other = ArmyTable[position];
    if (other.Number == 0 || &other == &edited) continue;
    const std::string text = ArmyText(other.Number);
    std::string where;
    if (HoldsInItsData(other, edited)) {
      where = "it begins inside the data of " + text;
    } else if (HoldsInItsData(edited, other)) {
      where = text + " begins inside its data";
    } else {
      continue;
    }
    return LayoutFault{
        DataEnd(edited),
        JoinText({"the edited ", army, " ends here, but ", where,
                  ", and no build can write it without changing ", text}),
        true};
  }
  return std::nullopt;
}

// Behind an edited army a build writes a pad byte by the parity its new
// record ends at and takes what stood behind the old one for the end, "M",
// a record, or a pad byte before one of them; elsewhere it would guess.
std::optional<LayoutFault> FaultBehindEdit(FileHandle save,
                                           const ArmyEntry& edited) {
  const std::int64_t end = DataEnd(edited);
  const WhatStands what = WhatStandsAt(save, FileSize(save), end);
  const std::string army = ArmyText(edited.Number);
  if (end % 2 == 0) {
    if (!what.pad) return std::nullopt;
    return LayoutFault{
        end, JoinText({"behind the edited ", army,
                       " stands neither \"M\" nor an army at this even "
                       "offset, and a build would take the byte here for a "
                       "pad byte"})};
  }
  if (what.pad ? what.next != Follower::kOther : what.next == Follower::kEnd) {
    return std::nullopt;
  }
  if (what.pad) {
    return LayoutFault{
        end, JoinText({"behind the edited ", army,
                       ", a byte at this odd offset is followed by neither "
                       "\"M\" nor an army, and a build would take it for a "
                       "pad byte"})};
  }
  return LayoutFault{
      end, JoinText({"behind the edited ", army, ", ",
                     what.next == Follower::kMarker ? "\"M\"" : "an army",
                     " stands at this odd offset with no pad byte, and a "
                     "build would move it to an even offset"})};
}

// The first fault up to the tail; later faults there may be no more than
// what the first one moved.
std::optional<LayoutFault> FaultUpToTail(FileHandle save) {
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

}  // namespace

std::int64_t DataEnd(const ArmyEntry& entry) {
  return entry.Offset + ArmyHeaderSize + entry.Length;
}

std::int64_t MarkEnd(const ArmyEntry& entry) {
  return entry.Offset + ArmyProbeSize;
}

bool MarkReadsOn(const ArmyEntry& entry) {
  return MarkEnd(entry) > NextPlace(entry);
}

// Each army's own fault lies at its data's end, as does the fault between
// it and the next, so it is asked for first. The faults are kept in file
// order, the earlier of two at one place first.
std::vector<LayoutFault> FindLayoutFaults(FileHandle save,
                                          const ArmySet& edited) {
  std::vector<LayoutFault> faults;
  if (auto fault = FaultUpToTail(save)) faults.push_back(*fault);
  for (int position = 0; position < EntryCount; ++position) {
    const ArmyEntry& entry = ArmyTable[position];
    if (entry.Number <= ArmiesBeforeTail || !edited[entry.Number]) continue;
    auto fault = FaultOfNesting(entry);
    if (!fault) fault = FaultBehindEdit(save, entry);
    if (fault) faults.push_back(*fault);
  }
  std::stable_sort(faults.begin(), faults.end(),
                   [](const LayoutFault& a, const LayoutFault& b) {
                     return a.offset < b.offset;
                   });
  return faults;
}

std::optional<LayoutFault> FindLayoutFault(FileHandle save,
                                           const ArmySet& edited) {
  std::vector<LayoutFault> faults = FindLayoutFaults(save, edited);
  if (faults.empty()) return std::nullopt;
  return faults.front();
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
