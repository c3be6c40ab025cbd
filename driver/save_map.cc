// The map of a savefile for `show`: one row per tag of the army index, then
// the head, the tail, and the tags passed over. Decimal figures are plain
// digits, so that a script can read them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "armies/armies.h"
#include "driver/driver.h"

namespace vortrane {
namespace {

constexpr int kOffsetWidth = 10;
// Hexadecimal offsets have at least this many digits, and as many as the
// largest offset of the map needs, so that the columns stay apart and in
// line however large the file.
constexpr int kHexDigits = 6;
constexpr int kDigitWidth = 7;
constexpr int kLengthWidth = 8;
constexpr int kPresentWidth = 9;
constexpr std::string_view kColumnGap = "  ";
constexpr std::string_view kAbsent = "-";

std::string Hex(std::int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits,
                static_cast<unsigned long long>(value));
  return text;
}

// A printable byte as itself in quotes, any other in hexadecimal.
std::string ByteText(int byte) {
  if (byte < 0) return std::string(kAbsent);
  if (byte > ' ' && byte < 0x7F) return {'\'', static_cast<char>(byte), '\''};
  return Hex(byte, 2);
}

std::string FigureOrAbsent(std::int64_t value, bool present) {
  return present ? std::to_string(value) : std::string(kAbsent);
}

std::string_view WhyNotAnArmy(TagVerdict verdict) {
  switch (verdict) {
    case TagVerdict::kShortOfProbe:
      return "not an army: fewer than 14 bytes left in the file";
    case TagVerdict::kBadDigit:
      return "not an army: digit not 1-8";
    case TagVerdict::kNoDataMark:
      return "not an army: data not beginning with \"[MERCA\"";
    case TagVerdict::kArmy:
      break;
  }
  return "";
}

struct OffsetColumns {
  int decimal_width = kOffsetWidth;
  int hex_digits = kHexDigits;
  int HexWidth() const {
    return static_cast<int>(kColumnGap.size()) + 2 + hex_digits;
  }
};

OffsetColumns ColumnsFor(std::int64_t largest_offset) {
  OffsetColumns columns;
  columns.decimal_width =
      std::max(columns.decimal_width,
               static_cast<int>(std::to_string(largest_offset).size()));
  while (columns.hex_digits < 16 &&
         (largest_offset >> (4 * columns.hex_digits)) != 0) {
    ++columns.hex_digits;
  }
  return columns;
}

void WriteColumns(const OffsetColumns& columns) {
  WriteText("offset", columns.decimal_width);
  WriteText("hex", columns.HexWidth());
  WriteText("digit", kDigitWidth);
  WriteText("length", kLengthWidth);
  WriteText("present", kPresentWidth);
  WriteText(kColumnGap);
  WriteLine("army");
}

void WriteTagRow(const OffsetColumns& columns, const TagFacts& tag) {
  WriteNumber(tag.offset, columns.decimal_width);
  WriteText(Hex(tag.offset, columns.hex_digits), columns.HexWidth());
  WriteText(ByteText(tag.digit), kDigitWidth);
  WriteText(FigureOrAbsent(tag.length_field, tag.length_field >= 0),
            kLengthWidth);
  WriteText(FigureOrAbsent(tag.present, tag.length_field >= 0), kPresentWidth);
  WriteText(kColumnGap);
  if (tag.verdict == TagVerdict::kArmy) {
    WriteLine(std::to_string(tag.number));
  } else {
    WriteLine(WhyNotAnArmy(tag.verdict));
  }
}

void WriteHead() {
  for (int position = 0; position < EntryCount; ++position) {
    if (ArmyTable[position].Number != 1) continue;
    const std::string offset = std::to_string(ArmyTable[position].Offset);
    WriteLine(JoinText(
        {"head: ", offset, " bytes, before the first army at ", offset}));
    return;
  }
  WriteLine("head: none: no valid army");
}

std::string_view Parity(std::int64_t offset) {
  return offset % 2 == 0 ? ", an even offset" : ", an odd offset";
}

bool IsArmyRecordAt(const std::uint8_t* bytes, std::size_t got,
                    std::size_t at) {
  return got >= at + ArmyProbeSize &&
         std::equal(ArmyTag.begin(), ArmyTag.end(), bytes + at) &&
         IsArmyRecord(bytes + at);
}

// What the tail begins with: an army record, the fifth behind the fourth,
// or the chunk that begins with the tail marker, either at once or behind
// the pad byte that puts it at the even offset the game expects; and
// whether it stands there.
std::string TailOpening(FileHandle save) {
  std::uint8_t probe[ArmyProbeSize + 1] = {};
  SetPosition(save, TailStart);
  const std::size_t got = ReadBlock(save, probe, sizeof probe);
  for (std::size_t at : {0, 1}) {
    if (IsArmyRecordAt(probe, got, at)) {
      const std::int64_t record = TailStart + static_cast<std::int64_t>(at);
      return JoinText(
          {"an army record at ", std::to_string(record), Parity(record)});
    }
  }
  const std::int64_t behind_pad = TailMarkerOffset(probe[0]);
  const std::size_t at = static_cast<std::size_t>(behind_pad - TailStart);
  if (at >= got || probe[at] != TailMarker) {
    return JoinText({"no chunk beginning with \"M\" at ",
                     std::to_string(TailStart), " or ",
                     std::to_string(TailStart + 1)});
  }
  return JoinText({"the chunk beginning with \"M\" at ",
                   std::to_string(behind_pad), Parity(behind_pad)});
}

void WriteTail(FileHandle save) {
  if (ArmyCount < ArmiesBeforeTail) {
    WriteLine("tail: none: fewer than four valid armies");
    return;
  }
  const std::string start = std::to_string(TailStart);
  if (TailLength < 0) {
    WriteLine(JoinText({"tail: none: the fourth army ends ",
                        std::to_string(-TailLength),
                        " bytes past the end of the file"}));
    return;
  }
  if (TailLength == 0) {
    WriteLine(JoinText({"tail: from ", start, ", 0 bytes"}));
    return;
  }
  std::uint8_t first = 0;
  SetPosition(save, TailStart);
  ReadExactly(save, &first, 1);
  WriteLine(JoinText({"tail: from ", start, ", ", std::to_string(TailLength),
                      " bytes, first byte ", ByteText(first), "; ",
                      TailOpening(save)}));
}

}  // namespace

void ShowSaveMap() {
  FileHandle save = OpenInput(SaveName);
  const std::int64_t size = FileSize(save);
  WriteLine(JoinText({SaveName, ": ", std::to_string(size), " bytes, ",
                      std::to_string(EntryCount), " tags, ",
                      std::to_string(ArmyCount), " valid armies"}));
  std::int64_t largest_offset = 0;
  for (int position = 0; position < EntryCount; ++position) {
    largest_offset = std::max(largest_offset, ArmyTable[position].Offset);
  }
  const OffsetColumns columns = ColumnsFor(largest_offset);
  WriteColumns(columns);
  for (int position = 0; position < EntryCount; ++position) {
    WriteTagRow(columns, DescribeTag(save, size, position));
  }
  WriteHead();
  WriteTail(save);
  if (TagsPassedOver > 0) {
    WriteLine(
        JoinText({"tags passed over behind the ", std::to_string(ArmyTableSize),
                  "th: ", std::to_string(TagsPassedOver)}));
  }
  if (const std::optional<LayoutFault> fault = FindLayoutFault(save)) {
    WriteLine(JoinText(
        {"layout: at ", std::to_string(fault->offset), ", ", fault->what}));
  }
  CloseFile(save);
}

}  // namespace vortrane
