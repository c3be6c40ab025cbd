// The map of a savefile for `show`: its facts gathered from the army index
// and the file, and their text form, one row per tag of the index, then
// the head, the tail, the tags passed over and the layout. Decimal figures
// are plain digits, so that a script can read them.
#include <algorithm>
#include <cstdio>
#include <string>

#include "armies/armies.h"
#include "driver/driver.h"
#include "driver/facts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/text.h"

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

// The digit count is a minimum, so Hex(26, 6) gives "0x00001A" while a larger value is still
// written whole. No caller asks for more than 16 digits, so "0x", the digits and the terminator
// fit the buffer.
std::string Hex(std::int64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits,
                static_cast<unsigned long long>(value));
  return text;
}

// A printable byte as itself in quotes, any other in hexadecimal.
std::string ByteText(int byte) {
  // A negative value stands for a byte that was not read, as in the first_byte of -1 that
  // GatherTail starts from.
  if (byte < 0) return std::string(kAbsent);
  // The space is left out on purpose: it prints as 0x20, since a quoted blank is easily misread in
  // a column.
  if (byte > ' ' && byte < 0x7F) return {'\'', static_cast<char>(byte), '\''};
  return Hex(byte, 2);
}

std::string FigureOrAbsent(std::int64_t value, bool present) {
  return present ? std::to_string(value) : std::string(kAbsent);
}

// The widths shared by the heading and all rows of one map. They start at the usual minimum and
// are only ever widened, by ColumnsFor.
struct OffsetColumns {
  int decimal_width = kOffsetWidth;
  int hex_digits = kHexDigits;
  int HexWidth() const {
    // The 2 is for the "0x" prefix, so six digits give a column of 2 + 2 + 6 = 10.
    return static_cast<int>(kColumnGap.size()) + 2 + hex_digits;
  }
};

OffsetColumns ColumnsFor(std::int64_t largest_offset) {
  OffsetColumns columns;
  columns.decimal_width =
      std::max(columns.decimal_width,
               static_cast<int>(std::to_string(largest_offset).size()));
  // Each hexadecimal digit covers four bits, so a digit is added while bits remain above those
  // covered. For 0x1234567, shifting by 24 leaves 1 and the count grows to 7; shifting by 28
  // leaves 0 and the loop ends. The bound of 16 keeps the shift below the width of the type.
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

// Writes the fields in the order and widths of WriteColumns; a change to one must be made in the
// other, or figures land under the wrong heading.
void WriteTagRow(const OffsetColumns& columns, const TagFacts& tag) {
  WriteNumber(tag.offset, columns.decimal_width);
  WriteText(Hex(tag.offset, columns.hex_digits), columns.HexWidth());
  WriteText(ByteText(tag.digit), kDigitWidth);
  WriteText(FigureOrAbsent(tag.length_field, tag.length_field >= 0),
            kLengthWidth);
  // The count of bytes present means something only beside a length, so it is a dash whenever the
  // length field is negative.
  WriteText(FigureOrAbsent(tag.present, tag.length_field >= 0), kPresentWidth);
  WriteText(kColumnGap);
  if (tag.verdict == TagVerdict::kArmy) {
    WriteLine(std::to_string(tag.number));
  } else {
    WriteLine(JoinText({"not an army: ", WhyNotAnArmy(tag.verdict)}));
  }
}


// The head runs from offset 0 to the first valid army, so its length and that army's offset are
// the same figure, printed twice.
void WriteHead(const SaveMap& map) {
  if (!map.head_length) {
    WriteLine("head: none: no valid army");
    return;
  }
  const std::string length = std::to_string(*map.head_length);
  WriteLine(JoinText(
      {"head: ", length, " bytes, before the first army at ", length}));
}

std::string_view Parity(std::int64_t offset) {
  return offset % 2 == 0 ? ", an even offset" : ", an odd offset";
}

// The cases with and without a pad byte share their text, because chunk_offset already points past
// the pad. With kNone that offset is unset, so the two places where a chunk could begin are worked
// out from the tail's start.
std::string ChunkText(const TailFacts& tail) {
  const std::string offset = std::to_string(tail.chunk_offset);
  switch (tail.chunk) {
    case TailChunk::kArmyRecord:
    case TailChunk::kArmyRecordBehindPad:
      return JoinText({"an army record at ", offset, Parity(tail.chunk_offset)});
    case TailChunk::kMarker:
    case TailChunk::kMarkerBehindPad:
      return JoinText({"the chunk beginning with \"M\" at ", offset,
                       Parity(tail.chunk_offset)});
    case TailChunk::kNone:
      break;
  }
  return JoinText({"no chunk beginning with \"M\" at ",
                   std::to_string(tail.start), " or ",
                   std::to_string(tail.start + 1)});
}

void WriteTail(const std::optional<TailFacts>& tail) {
  if (!tail) {
    WriteLine("tail: none: fewer than four valid armies");
    return;
  }
  const std::string start = std::to_string(tail->start);
  // A negative length counts the bytes the file lacks: if the fourth army ends at 5000 in a file
  // of 4990 bytes, the length is -10 and the line says 10.
  if (tail->length < 0) {
    WriteLine(JoinText({"tail: none: the fourth army ends ",
                        std::to_string(-tail->length),
                        " bytes past the end of the file"}));
    return;
  }
  // An empty tail has no first byte and no chunk to describe, so it is reported before those
  // fields are used.
  if (tail->length == 0) {
    WriteLine(JoinText({"tail: from ", start, ", 0 bytes"}));
    return;
  }
  WriteLine(JoinText({"tail: from ", start, ", ", std::to_string(tail->length),
                      " bytes, first byte ", ByteText(tail->first_byte), "; ",
                      ChunkText(*tail)}));
}

// What the tail begins with: an army record, the fifth behind the fourth,
// or the chunk that begins with the tail marker, either at once or behind
// the pad byte that puts it at the even offset the game expects.
// REQUIRES: a tail of at least one byte.
void FindTailChunk(FileHandle save, std::int64_t save_size, TailFacts& tail) {
  const WhatStands what = WhatStandsAt(save, save_size, tail.start);
  tail.first_byte = what.first_byte;
  tail.chunk_offset = tail.start + (what.pad ? 1 : 0);
  switch (what.next) {
    case Follower::kMarker:
      tail.chunk = what.pad ? TailChunk::kMarkerBehindPad : TailChunk::kMarker;
      break;
    case Follower::kRecord:
      tail.chunk =
          what.pad ? TailChunk::kArmyRecordBehindPad : TailChunk::kArmyRecord;
      break;
    case Follower::kEnd:
    case Follower::kOther:
      tail.chunk = TailChunk::kNone;
      break;
  }
}

std::optional<TailFacts> GatherTail(FileHandle save, std::int64_t save_size) {
  if (ArmyCount < ArmiesBeforeTail) return std::nullopt;
  TailFacts tail{TailStart, TailLength, -1, TailChunk::kNone, 0};
  if (TailLength > 0) FindTailChunk(save, save_size, tail);
  return tail;
}

std::optional<std::int64_t> HeadLength() {
  for (int position = 0; position < EntryCount; ++position) {
    // Tags that are not armies may come earlier in the table, so the search goes by number and not
    // by position. They then count as part of the head.
    if (ArmyTable[position].Number == 1) return ArmyTable[position].Offset;
  }
  return std::nullopt;
}

}  // namespace

std::string_view WhyNotAnArmy(TagVerdict verdict) {
  switch (verdict) {
    case TagVerdict::kShortOfProbe:
      return "fewer than 14 bytes left in the file";
    case TagVerdict::kBadDigit:
      return "digit not 1-8";
    case TagVerdict::kNoDataMark:
      return "data not beginning with \"[MERCA\"";
    case TagVerdict::kArmy:
      break;
  }
  return "";
}

SaveMap GatherSaveMap() {
  FileHandle save = OpenInput(SaveName);
  SaveMap map{NameOnDisk(SaveName), FileSize(save), {},          HeadLength(),
              std::nullopt,         TagsPassedOver, std::nullopt};
  for (int position = 0; position < EntryCount; ++position) {
    map.tags.push_back(DescribeTag(save, map.size, position));
  }
  map.tail = GatherTail(save, map.size);
  // The layout a build relies on takes in the armies it writes from their
  // edited files.
  map.layout = FindLayoutFault(save, EditedLaterArmies(save));
  CloseFile(save);
  return map;
}

void ShowSaveMap() {
  const SaveMap map = GatherSaveMap();
  WriteLine(JoinText({map.savefile, ": ", std::to_string(map.size), " bytes, ",
                      std::to_string(map.tags.size()), " tags, ",
                      std::to_string(ArmyCount), " valid armies"}));
  std::int64_t largest_offset = 0;
  for (const TagFacts& tag : map.tags) {
    largest_offset = std::max(largest_offset, tag.offset);
  }
  const OffsetColumns columns = ColumnsFor(largest_offset);
  WriteColumns(columns);
  for (const TagFacts& tag : map.tags) WriteTagRow(columns, tag);
  WriteHead(map);
  WriteTail(map.tail);
  if (map.tags_passed_over > 0) {
    WriteLine(JoinText({"tags passed over behind the ",
                        std::to_string(ArmyTableSize),
                        "th: ", std::to_string(map.tags_passed_over)}));
  }
  if (map.layout) {
    WriteLine(JoinText({"layout: at ", std::to_string(map.layout->offset),
                        ", ", map.layout->what}));
  }
}

}  // namespace vortrane
