// The JSON forms of `show`, `list` and `check`: the facts their text forms
// show, as one document each for a script to parse. Keys keep the order in
// which the text shows their facts.
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "armies/armies.h"
#include "armies/finding.h"
#include "driver/driver.h"
#include "driver/facts.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kJsonIndent = 2;

// The keys of each object, in the order the manual gives them. Built from
// these tables at run time, a key is copied from them rather than written
// into the code as immediate values, whose bytes lintian would read as a
// misspelled word, such as "lengH".
constexpr std::string_view kMapKeys[] = {"savefile", "size", "tags", "head",
                                         "tail", "passed_over", "layout"};
constexpr std::string_view kTagKeys[] = {"offset",  "digit", "length",
                                         "present", "army",  "reason"};
constexpr std::string_view kHeadKeys[] = {"length"};
constexpr std::string_view kTailKeys[] = {"start", "length", "first_byte",
                                          "chunk", "chunk_offset"};
constexpr std::string_view kLayoutKeys[] = {"offset", "what"};
constexpr std::string_view kRowKeys[] = {"savefile", "mission", "money"};
constexpr std::string_view kCheckKeys[] = {"savefile", "buildable", "lines"};
constexpr std::string_view kLineKeys[] = {"file", "army", "kind", "message"};
constexpr std::string_view kOffsetKey = "offset";

// A line of the check's document, kept until the run ends.
struct CheckLine {
  FindingKind kind;
  std::string file;
  std::uint8_t army;  // 0 for none
  std::int64_t offset;
  std::string message;
};
std::vector<CheckLine> check_lines;

Json ObjectOf(std::span<const std::string_view> keys,
              std::span<const Json> values) {
  Json object = Json::object();
  for (std::size_t at = 0; at < keys.size(); ++at) {
    object[std::string(keys[at])] = values[at];
  }
  return object;
}

// The keys with a value each, in their order.
template <std::size_t N>
Json Object(const std::string_view (&keys)[N], const Json (&values)[N]) {
  return ObjectOf(keys, values);
}

// The words a document gives for where the tail's chunk begins.
std::string_view ChunkName(TailChunk chunk) {
  switch (chunk) {
    case TailChunk::kMarker:
      return "marker";
    case TailChunk::kMarkerBehindPad:
      return "marker after the pad byte";
    case TailChunk::kArmyRecord:
      return "army record";
    case TailChunk::kArmyRecordBehindPad:
      return "army record after the pad byte";
    case TailChunk::kNone:
      break;
  }
  return "none";
}

// The facts mark a figure the file ends before as negative.
Json FigureOrNull(std::int64_t figure) {
  return figure < 0 ? Json(nullptr) : Json(figure);
}

Json TagJson(const TagFacts& tag) {
  const bool army = tag.verdict == TagVerdict::kArmy;
  return Object(kTagKeys,
                {tag.offset, FigureOrNull(tag.digit),
                 FigureOrNull(tag.length_field), tag.present,
                 army ? Json(tag.number) : Json(nullptr),
                 army ? Json(nullptr) : Json(WhyNotAnArmy(tag.verdict))});
}

Json HeadJson(const std::optional<std::int64_t>& length) {
  if (!length) return nullptr;
  return Object(kHeadKeys, {*length});
}

Json TailJson(const std::optional<TailFacts>& tail) {
  if (!tail) return nullptr;
  const bool chunk = tail->chunk != TailChunk::kNone;
  return Object(kTailKeys,
                {tail->start, tail->length, FigureOrNull(tail->first_byte),
                 ChunkName(tail->chunk),
                 chunk ? Json(tail->chunk_offset) : Json(nullptr)});
}

Json LayoutJson(const std::optional<LayoutFault>& layout) {
  if (!layout) return nullptr;
  return Object(kLayoutKeys, {layout->offset, layout->what});
}

// The mission name without the zero bytes that pad its field.
std::string MissionText(std::string_view field) {
  const std::size_t end = field.find_last_not_of('\0');
  return Cp437TextAsUtf8(field.substr(0, end == field.npos ? 0 : end + 1));
}

// The console shows each byte as its code page 437 glyph, which would
// garble a document in UTF-8. With ensure_ascii every character outside
// ASCII and every control character is escaped, so the document is
// printable ASCII, which every console, Windows' too, shows as itself;
// only its line ends need writing as such. Names are bytes the file system
// gave, taken as UTF-8: a byte that is none becomes U+FFFD, never an
// exception.
std::string JsonText(const Json& document) {
  return document.dump(kJsonIndent, ' ', true,
                       nlohmann::json::error_handler_t::replace);
}

void WriteJsonText(std::string_view text) {
  std::string_view rest = text;
  for (std::size_t end = rest.find('\n'); end != rest.npos;
       end = rest.find('\n')) {
    WriteLine(rest.substr(0, end));
    rest.remove_prefix(end + 1);
  }
  WriteLine(rest);
}

void WriteJson(const Json& document) { WriteJsonText(JsonText(document)); }

// The army whose file `name` is; 0 for none.
std::uint8_t ArmyOfFile(std::string_view name) {
  for (int number = 1; number <= ArmyCount; ++number) {
    const auto army = static_cast<std::uint8_t>(number);
    if (ArmyFileOnDisk(army) == name) return army;
  }
  return 0;
}

void GatherFinding(const Finding& finding) {
  std::string file(finding.file);
  if (file.empty()) {
    file = finding.army != 0 ? ArmyFileOnDisk(finding.army) : SaveName;
  }
  check_lines.push_back({finding.kind, std::move(file), finding.army,
                         finding.offset, std::string(finding.message)});
}

// A failure of the run itself, over the file it names or the savefile; a
// savefile that is not there at all is missing.
void GatherRunFailure(std::string_view file, std::string_view line) {
  std::string named(file.empty() ? std::string_view(SaveName) : file);
  const bool save_missing =
      !named.empty() && named == SaveName && !StateOfName(named).present;
  check_lines.push_back(
      {save_missing ? FindingKind::kMissing : FindingKind::kRun, named,
       ArmyOfFile(named), -1, std::string(line)});
}

Json CheckLineJson(const CheckLine& line) {
  Json object = Object(
      kLineKeys, {line.file, line.army != 0 ? Json(line.army) : Json(nullptr),
                  FindingKindName(line.kind), Cp437TextAsUtf8(line.message)});
  if (line.kind == FindingKind::kLayout) {
    object[std::string(kOffsetKey)] = line.offset;
  }
  return object;
}

// The text is made whole before a line is written, and its objects gone,
// whose end takes memory too: a lack of memory while it is made leaves
// nothing written, and none comes after.
void WriteCheckJson(int exit_code) {
  GatherFindings({});
  std::string text;
  {
    Json lines = Json::array();
    for (const CheckLine& line : check_lines) {
      lines.push_back(CheckLineJson(line));
    }
    text = JsonText(Object(kCheckKeys, {SaveName, exit_code == 0, lines}));
  }
  WriteJsonText(text);
}

}  // namespace

void ReportCheckInJson() {
  check_lines.clear();
  GatherFindings(GatherFinding);
  ReportInOneDocument(GatherRunFailure, WriteCheckJson);
}

void ShowSaveMapJson() {
  const SaveMap map = GatherSaveMap();
  Json tags = Json::array();
  for (const TagFacts& tag : map.tags) tags.push_back(TagJson(tag));
  WriteJson(Object(kMapKeys, {map.savefile, map.size, tags,
                              HeadJson(map.head_length), TailJson(map.tail),
                              map.tags_passed_over, LayoutJson(map.layout)}));
}

void WriteCatalogueJson() {
  Json rows = Json::array();
  for (const CatalogueRow& row : GatherCatalogue()) {
    rows.push_back(
        Object(kRowKeys, {row.name, MissionText(row.mission), row.money}));
  }
  WriteJson(rows);
}

}  // namespace vortrane
