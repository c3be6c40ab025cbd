// The JSON documents of show and list, parsed back and held against what
// the savefiles hold: every tag as its own bytes give it, the head, the
// tail and the layout; the mission names decoded from code page 437 and
// the file names from UTF-8; and a document of printable ASCII alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixture.h"

namespace vortrane {
namespace {

using Json = nlohmann::json;

// Each test writes savefiles into a scratch directory, runs the tool there and compares the
// printed JSON with values worked out in this code. Successful runs mostly go through Document,
// which checks exit code and character set before it parses. For show, TagInSave recomputes each
// tag from the save's bytes, while head, tail and layout offset come from the table in ShowCases;
// the layout is then held against the text map as well. For list, the whole array is compared with
// the rows of ListCases. The remaining tests cover key order, the spelling of the file name, the
// place of the option and a missing savefile.
const std::string kSamplePath =
    std::string(VORTRANE_SOURCE_DIR) + "/sample/savegame.3";

// Printable ASCII and line ends only, which every console passes as they
// are.
::testing::AssertionResult PrintableAscii(const std::string& text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    // Unsigned, so that a failing byte above 0x7F is reported as 128 to 255 and not as a negative
    // number where char is signed.
    const auto byte = static_cast<unsigned char>(text[at]);
    // Tab, carriage return and DEL (0x7F) fail too; the line feed is the one control byte let
    // through.
    if (byte != '\n' && (byte < 0x20 || byte > 0x7E)) {
      return ::testing::AssertionFailure()
             << "byte " << static_cast<int>(byte) << " at " << at;
    }
  }
  return ::testing::AssertionSuccess();
}

// The document a command printed, which must be all it printed.
Json Document(const std::vector<std::string>& words, std::string* errors) {
  // The checks here are EXPECTs because a fatal ASSERT cannot stand in a function that returns a
  // value. The error text is handed back unjudged, as a save with too many tags succeeds with a
  // warning. `errors` must not be null.
  const RunResult run = RunToolWith(words);
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(PrintableAscii(run.output));
  *errors = run.errors;
  // Parsing throws on anything but white space behind the document, which fails the test; so stray
  // output before or after the JSON cannot pass.
  return Json::parse(run.output);
}

// --- show --json ------------------------------------------------------------

// The tag at `offset` as the save's own bytes give it, the validity test
// restated: 14 bytes at least, a digit 1 to 8, "[MERCA" behind the header
// of 8 bytes. `armies` counts the valid ones before it.
Json TagInSave(const std::string& save, std::size_t offset, int& armies) {
  // `offset` must lie within the save, or this unsigned difference wraps. The caller passes the
  // tags in ascending order with one counter, since a valid tag takes the next army number.
  const std::size_t left = save.size() - offset;
  // The nulls and the 0 stand wherever the file ends too early to give the field, so a tag cut off
  // at the end still has all six keys.
  Json tag = {{"offset", offset}, {"digit", nullptr}, {"length", nullptr},
              {"present", 0},     {"army", nullptr},  {"reason", nullptr}};
  const auto byte = [&](std::size_t at) {
    return static_cast<unsigned char>(save[offset + at]);
  };
  // The digit is compared as its byte value, so '1' is expected as the number 49.
  if (left > 3) tag["digit"] = byte(3);
  if (left > 5) {
    // The length is two bytes, low byte first: 2C 01 reads as 300.
    const std::size_t length = byte(4) | byte(5) << 8;
    tag["length"] = length;
    // `present` is the declared length cut to what the file holds behind the header. A tag at 45
    // in a file of 60 bytes that declares 40 has 15 bytes left, so 7 are present. With 6 or 7
    // bytes left the subtraction would wrap, hence the 0.
    tag["present"] = std::min(left < 8 ? 0 : left - 8, length);
  }
  // This test comes first because the later ones read up to 14 bytes from the offset. The order
  // also decides which reason is given when several apply.
  if (left < 14) {
    tag["reason"] = "fewer than 14 bytes left in the file";
  } else if (byte(3) < '1' || byte(3) > '8') {
    tag["reason"] = "digit not 1-8";
  } else if (save.compare(offset + 8, 6, "[MERCA") != 0) {
    // The mark is compared over six bytes whatever length the tag declares, so an army with 3 data
    // bytes is still valid when the rest of the mark follows them.
    tag["reason"] = "data not beginning with \"[MERCA\"";
  } else {
    tag["army"] = ++armies;
  }
  return tag;
}

// One savefile and what show must say of it. The name becomes part of the test's name, so it must
// be unique and hold only letters, digits and underscores.
struct ShowCase {
  const char* name;
  std::string save;
  // Tags the document lists, valid or not; those passed over are not counted here.
  std::size_t tags;
  const char* head;  // as JSON
  const char* tail;  // as JSON
  // Any number above 0 also makes the test expect the warning on standard error.
  int passed_over;
  std::int64_t layout_offset;  // -1 for none
};
// GoogleTest finds this by argument-dependent lookup and prints the name instead of dumping the
// struct's bytes.
void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.name; }

std::string Army(char digit, std::string_view text) {
  return ArmyRecord(digit, ArmyData(text));
}

// Four armies of 16 bytes each, one right behind the other, behind a head
// of `head` bytes.
std::string FourArmies(std::size_t head, std::string_view tail) {
  // With a head of 2 bytes the armies begin at 2, 18, 34 and 50 and the tail at 66. An even head
  // keeps every army at an even offset, so none wants a pad byte.
  std::string save(head, 'h');
  for (char digit : {'1', '2', '3', '4'}) save += Army(digit, "ab");
  return save + std::string(tail);
}

std::vector<ShowCase> ShowCases() {
  // Each army takes 8 + 6 + 1 = 15 bytes, so a pad byte follows each of the first four: they begin
  // at 0, 16, 32 and 48, the tail at 63 and the fifth army at 64.
  const std::string five =
      ArrangedSave("", {ArmyData("1"), ArmyData("2"), ArmyData("3"),
                        ArmyData("4"), ArmyData("5")},
                   "t");
  // Army 2 holds "[ME" of its mark, and the rest of the mark no army.
  std::string short_second = FourArmies(2, "M rest");
  // Army 2 begins at 18 and its length field at 22. With the length cut from 8 to 3 its data ends
  // at 18 + 8 + 3 = 29, the layout offset expected below; the file keeps its size, so the later
  // offsets stand.
  short_second.replace(18 + 4, 2, Le16(3));
  // The tail starts where the fourth army's declared length ends, even past the end of the file.
  // In fourth_past_the_end that army begins at 45 and declares 40 bytes, so the tail starts at 93;
  // the file has 60 bytes, which gives the length -33. Its layout fault at 15 is army 2 standing
  // at an odd offset with no pad byte. In no_army the record has exactly 14 bytes, so it is the
  // digit 0 that rules it out.
  return {
      {"sample", ReadFile(kSamplePath), 4, R"({"length": 300})",
       R"({"start": 637, "length": 33, "first_byte": 0,
           "chunk": "marker after the pad byte", "chunk_offset": 638})",
       0, -1},
      {"every_verdict", MixedTagSave(), 8, R"({"length": 20})",
       R"({"start": 119, "length": 32, "first_byte": 77, "chunk": "marker",
           "chunk_offset": 119})",
       0, 37},
      {"more_than_30_tags", ManyTagSave(), 30, R"({"length": 0})",
       R"({"start": 60, "length": 436, "first_byte": 82,
           "chunk": "army record", "chunk_offset": 60})",
       3, 15},
      {"fewer_than_four_armies",
       ArrangedSave("hh", {ArmyData("1"), ArmyData("2"), ArmyData("3")}, "t"),
       3, R"({"length": 2})", "null", 0, -1},
      {"fourth_past_the_end",
       Army('1', "a") + Army('2', "") + Army('3', "bc") +
           ArmyRecord('4', ArmyData("d"), 40),
       4, R"({"length": 0})",
       R"({"start": 93, "length": -33, "first_byte": null, "chunk": "none",
           "chunk_offset": null})",
       0, 15},
      {"nothing_behind_the_fourth", FourArmies(2, ""), 4, R"({"length": 2})",
       R"({"start": 66, "length": 0, "first_byte": null, "chunk": "none",
           "chunk_offset": null})",
       0, -1},
      {"marker_at_once", FourArmies(2, "M rest"), 4, R"({"length": 2})",
       R"({"start": 66, "length": 6, "first_byte": 77, "chunk": "marker",
           "chunk_offset": 66})",
       0, -1},
      {"neither_marker_nor_army", FourArmies(2, "ZZ rest"), 4,
       R"({"length": 2})",
       R"({"start": 66, "length": 7, "first_byte": 90, "chunk": "none",
           "chunk_offset": null})",
       0, 66},
      {"army_record_after_the_pad_byte", five, 5, R"({"length": 0})",
       R"({"start": 63, "length": 19, "first_byte": 0,
           "chunk": "army record after the pad byte", "chunk_offset": 64})",
       0, -1},
      {"army_shorter_than_its_mark", short_second, 4, R"({"length": 2})",
       R"({"start": 66, "length": 6, "first_byte": 77, "chunk": "marker",
           "chunk_offset": 66})",
       0, 29},
      {"no_army", "RMY0" + Le16(6) + std::string(2, '\0') + ArmyData(""), 1,
       "null", "null", 0, -1},
      {"empty_file", "", 0, "null", "null", 0, -1},
  };
}

class ShowJson : public ScratchDirTest,
                 public ::testing::WithParamInterface<ShowCase> {};

TEST_P(ShowJson, HoldsWhatTheSaveHolds) {
  const ShowCase& c = GetParam();
  WriteFile("savegame.3", c.save);
  std::string errors;
  const Json map = Document({"show", "--json", "3"}, &errors);
  EXPECT_EQ(map["savefile"], "savegame.3");
  EXPECT_EQ(map["size"], c.save.size());
  // Fatal, like the two checks in the loop: the expected tags are built from the offsets the
  // document itself gives, so count, ascending order and the letters "RMY" must hold before a
  // comparison means anything.
  ASSERT_EQ(map["tags"].size(), c.tags);
  int armies = 0;
  // Starting at -1 admits a tag at offset 0 and rules out negative offsets, which the casts below
  // would turn into huge ones.
  std::int64_t previous = -1;
  for (const Json& tag : map["tags"]) {
    const std::int64_t offset = tag["offset"];
    ASSERT_GT(offset, previous);
    ASSERT_EQ(c.save.compare(static_cast<std::size_t>(offset), 3, "RMY"), 0)
        << offset;
    EXPECT_EQ(tag, TagInSave(c.save, static_cast<std::size_t>(offset), armies))
        << offset;
    previous = offset;
  }
  EXPECT_EQ(map["head"], Json::parse(c.head));
  EXPECT_EQ(map["tail"], Json::parse(c.tail));
  EXPECT_EQ(map["passed_over"], c.passed_over);
  // The whole error text is compared, so a save with no tags passed over must leave standard error
  // empty.
  EXPECT_EQ(errors, c.passed_over > 0
                        ? "Warning: savegame.3 holds more than 30 army tags; "
                          "those behind the 30th are passed over.\n"
                        : "");
}

// The layout fault is the one that build refuses and the text map ends
// with.
TEST_P(ShowJson, NamesTheLayoutFaultTheTextMapNames) {
  const ShowCase& c = GetParam();
  WriteFile("savegame.3", c.save);
  std::string errors;
  // A copy and not a reference, since the document it is taken from is gone at the end of this
  // statement.
  const Json layout = Document({"show", "--json", "3"}, &errors)["layout"];
  const std::string text = RunToolWith({"show", "3"}).output;
  if (c.layout_offset < 0) {
    EXPECT_TRUE(layout.is_null()) << layout;
    // The leading line feed limits the search to the start of a line.
    EXPECT_EQ(text.find("\nlayout: "), std::string::npos);
    return;
  }
  ASSERT_TRUE(layout.is_object()) << layout;
  // Just the two keys read below, and no more.
  EXPECT_EQ(layout.size(), 2u);
  EXPECT_EQ(layout["offset"], c.layout_offset);
  // The offset comes from the case but the words from the document, so the text map must end with
  // the same words that the JSON gives.
  const std::string line = "layout: at " + std::to_string(c.layout_offset) +
                           ", " + layout["what"].get<std::string>() + "\n";
  // Without this the subtraction below could wrap, and substr would throw.
  ASSERT_GE(text.size(), line.size());
  EXPECT_EQ(text.substr(text.size() - line.size()), line);
}

INSTANTIATE_TEST_SUITE_P(Saves, ShowJson, ::testing::ValuesIn(ShowCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

class JsonTest : public ScratchDirTest {};

TEST_F(JsonTest, ShowKeepsTheKeysInTheOrderOfTheTextMap) {
  WriteFile("savegame.3", ReadFile(kSamplePath));
  const RunResult run = RunToolWith({"show", "--json", "3"});
  // Json keeps its keys sorted by name and would hide the order printed; ordered_json keeps them
  // as they were read.
  const nlohmann::ordered_json map = nlohmann::ordered_json::parse(run.output);
  std::vector<std::string> keys;
  for (const auto& item : map.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"savefile", "size", "tags", "head",
                                            "tail", "passed_over", "layout"}));
  keys.clear();
  for (const auto& item : map["tags"][0].items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"offset", "digit", "length",
                                            "present", "army", "reason"}));
}

// A savefile from a DOS disk is named as the directory spells it, in the
// text map and the document alike.
TEST_F(JsonTest, ShowNamesTheSavefileAsOnDisk) {
  WriteFile("SAVEGAME.5", ReadFile(kSamplePath));
  std::string errors;
  // The argument is still the plain 5, so the upper-case name must be found as well as reported.
  EXPECT_EQ(Document({"show", "--json", "5"}, &errors)["savefile"],
            "SAVEGAME.5");
  const RunResult text = RunToolWith({"show", "5"});
  EXPECT_EQ(text.output.substr(0, text.output.find('\n')),
            "SAVEGAME.5: 670 bytes, 4 tags, 4 valid armies");
}

// The option stands anywhere after the command; what fails is said on
// standard error, with no document begun.
TEST_F(JsonTest, ShowTakesTheOptionAfterTheCommandAndFailsAsTheTextMap) {
  WriteFile("savegame.3", ReadFile(kSamplePath));
  const RunResult before = RunToolWith({"show", "--json", "3"});
  const RunResult after = RunToolWith({"show", "3", "--json"});
  EXPECT_EQ(after.exit_code, 0);
  EXPECT_EQ(after.output, before.output);
  // No savegame.4 was written, so both forms must fail, and in the same words.
  const RunResult missing = RunToolWith({"show", "--json", "4"});
  const RunResult text = RunToolWith({"show", "4"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_EQ(missing.output, "");
  EXPECT_EQ(missing.errors, text.errors);
  // Keeps the comparison above from passing on two empty texts.
  EXPECT_NE(missing.errors, "");
}

// --- list --json --------------------------------------------------------------

struct ListCase {
  const char* name;
  // File names with their bytes, in the order they are written, which need not be the order
  // listed.
  std::vector<std::pair<std::string, std::string>> files;
  // An array in the order expected, since JSON arrays compare element by element.
  const char* rows;  // as JSON
};
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

std::vector<ListCase> ListCases() {
  // The money is above 255 and so needs two bytes. In short_files the cut at 241 bytes must list 0
  // and not a part of it, and the cut at 242 gives 300; the cut at 25 leaves the five letters
  // "Harro" of the name.
  const std::string full = SaveWith("Harrowmere ford", 300);
  // Numbers sort by value, so 9 comes before 10, and ahead of the extension x, whatever the case
  // of the name. The high bytes C4, 84, E1 and FF must come out as U+2500, U+00E4, U+00DF and
  // U+00A0. "a\0b" is given its length because the string would otherwise end at the zero byte. In
  // the POSIX case the order follows the raw bytes 61, 84, C3, FF, not the names as printed:
  // U+FFFD for 84 stands before U+00E4. Each undecodable byte there gives one U+FFFD.
  std::vector<ListCase> cases = {
      {"sample",
       {{"savegame.3", ReadFile(kSamplePath)}},
       R"([{"savefile": "savegame.3", "mission": "The Ford at Harrowmere",
            "money": 1500}])"},
      {"none", {{"savegame", "no extension"}, {"army3-1.txt", "[MERCA"}},
       "[]"},
      {"in_the_catalogues_order",
       {{"savegame.10", SaveWith("ten", 10)},
        {"Savegame.x", SaveWith("x", 0)},
        {"SAVEGAME.2", SaveWith("two", 2)},
        {"savegame.9", SaveWith("nine", 9)}},
       R"([{"savefile": "SAVEGAME.2", "mission": "two", "money": 2},
           {"savefile": "savegame.9", "mission": "nine", "money": 9},
           {"savefile": "savegame.10", "mission": "ten", "money": 10},
           {"savefile": "Savegame.x", "mission": "x", "money": 0}])"},
      {"control_and_high_bytes",
       {{"savegame.1", SaveWith("a\tb\x01\x1b[2J\x7f\xC4\x84\xE1\xFF", 65535)}},
       R"([{"savefile": "savegame.1",
            "mission": "a\tb\u0001\u001b[2J\u007f\u2500\u00e4\u00df\u00a0",
            "money": 65535}])"},
      {"zero_bytes_only_at_the_end_dropped",
       {{"savegame.1", SaveWith(std::string("a\0b", 3), 1)},
        {"savegame.2", SaveWith("blanks   ", 2)},
        {"savegame.3", SaveWith("", 3)},
        {"savegame.4", SaveWith(std::string(31, 'n'), 4)},
        {"savegame.5", SaveWith(std::string(32, 'n'), 5)}},
       R"([{"savefile": "savegame.1", "mission": "a\u0000b", "money": 1},
           {"savefile": "savegame.2", "mission": "blanks   ", "money": 2},
           {"savefile": "savegame.3", "mission": "", "money": 3},
           {"savefile": "savegame.4",
            "mission": "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "money": 4},
           {"savefile": "savegame.5",
            "mission": "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", "money": 5}])"},
      {"short_files",
       {{"savegame.1", ""},
        {"savegame.2", full.substr(0, 25)},
        {"savegame.3", full.substr(0, 241)},
        {"savegame.4", full.substr(0, 242)}},
       R"([{"savefile": "savegame.1", "mission": "", "money": 0},
           {"savefile": "savegame.2", "mission": "Harro", "money": 0},
           {"savefile": "savegame.3", "mission": "Harrowmere ford", "money": 0},
           {"savefile": "savegame.4", "mission": "Harrowmere ford",
            "money": 300}])"},
  };
#ifndef _WIN32
  // Names are bytes on POSIX; on Windows they are UTF-8 already.
  cases.push_back(
      {"names_as_utf8",
       {{"savegame.\xC3\xA4", SaveWith("a", 1)},
        {"savegame.\x84", SaveWith("b", 2)},
        {"savegame.a\xC3", SaveWith("c", 3)},
        {"savegame.\xFF\xFEz", SaveWith("d", 4)}},
       R"([{"savefile": "savegame.a\ufffd", "mission": "c", "money": 3},
           {"savefile": "savegame.\ufffd", "mission": "b", "money": 2},
           {"savefile": "savegame.\u00e4", "mission": "a", "money": 1},
           {"savefile": "savegame.\ufffd\ufffdz", "mission": "d",
            "money": 4}])"});
#endif
  return cases;
}

class ListJson : public ScratchDirTest,
                 public ::testing::WithParamInterface<ListCase> {};

TEST_P(ListJson, HoldsEverySavefileInTheCataloguesOrder) {
  for (const auto& [name, bytes] : GetParam().files) WriteFile(name, bytes);
  std::string errors;
  // Document also holds the output to printable ASCII, so control bytes and accented letters in
  // names must arrive as escapes.
  EXPECT_EQ(Document({"list", "--json"}, &errors),
            Json::parse(GetParam().rows));
  // Cut-off saves and names that are not UTF-8 are listed without a warning.
  EXPECT_EQ(errors, "");
}

// The suffixes come from ListCase::name, under the same limits as those of ShowCase.
INSTANTIATE_TEST_SUITE_P(Directories, ListJson,
                         ::testing::ValuesIn(ListCases()),
                         [](const auto& test) {
                           return std::string(test.param.name);
                         });

}  // namespace
}  // namespace vortrane
