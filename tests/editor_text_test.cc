// The text an editor gets and gives back: every byte through UTF-8 and back
// unchanged, the table's glyphs, the encodings an editor saves in, and each
// place that cannot go back named by its line and column.
#include "armies/editor_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace vortrane {
namespace {

// Gives a string of 256 bytes in rising order, so the byte at index n has value n, with NUL first.
// Callers must go by its size, since a C string read would end at once.
std::string EveryByte() {
  std::string bytes;
  // The counter is an int because an eight-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int byte = 0; byte < 256; ++byte)
    bytes.push_back(static_cast<char>(byte));
  return bytes;
}

// The text in UTF-16 behind its byte order mark.
std::string Utf16(std::u16string_view text, bool big_endian) {
  // Neither mark holds a NUL, so building the string from a plain literal keeps both bytes.
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    // Splits one unit into its two bytes: 0x20AC gives 20 and AC. A character beyond U+FFFF
    // arrives as two units, each split on its own, so the byte order changes within a unit and the
    // high surrogate still comes first.
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    // The braces make a string of exactly two characters even when one is zero, as the high byte
    // is for ASCII letters.
    bytes += big_endian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(EditorText, EveryByteComesBackAsItWas) {
  const std::string bytes = EveryByte();
  // The same bytes serve as the army file, because a glyph for a control byte only goes back when
  // that file held the byte.
  const TakenBack back = TakeBackEditorText(Cp437AsEditorText(bytes), bytes);
  EXPECT_TRUE(back.faults.empty());
  EXPECT_EQ(back.bytes, bytes);
  // Each byte alone too, with only itself held: no two share a character.
  for (int byte = 0; byte < 256; ++byte) {
    const std::string one(1, static_cast<char>(byte));
    EXPECT_EQ(TakeBackEditorText(Cp437AsEditorText(one), one).bytes, one)
        << byte;
  }
}

struct GlyphCase {
  std::uint8_t byte;
  const char* shown;
};

// Tab, line feed and carriage return (09, 0A, 0D) come out as themselves, while other control
// bytes such as 01, 0E and 1A come out as glyphs.
TEST(EditorText, ShowsEachByteAsTheConsoleAndThePageDo) {
  for (const GlyphCase& c : std::vector<GlyphCase>{
           {0x00, "\u2205"},  // as the page shows it, not as a blank
           {0x01, "\u263A"},
           {0x09, "\t"},
           {0x0A, "\n"},
           {0x0D, "\r"},
           {0x0E, "\u266B"},
           {0x1A, "\u2192"},
           {0x20, " "},
           {0x41, "A"},
           {0x7E, "~"},
           {0x7F, "\u2302"},
           {0x84, "\u00E4"},
           {0x8E, "\u00C4"},
           {0xE1, "\u00DF"},
           {0xB0, "\u2591"},
           {0xCE, "\u256C"},
           {0xFF, "\u00A0"},
       }) {
    // The count-and-character constructor makes the 00 row a string of one NUL byte; a C string
    // would be empty there.
    EXPECT_EQ(Cp437AsEditorText(std::string(1, static_cast<char>(c.byte))),
              c.shown)
        << static_cast<int>(c.byte);
  }
}

// A fault as a test writes it: kind, line, column, and the character, the
// control byte or the bytes it is about.
struct Fault {
  TextFault::Kind kind;
  std::size_t line;
  std::size_t column;
  // The defaults let a row stop at the last value its kind uses: kNoByte rows end at the character
  // and kControlGlyph rows at the byte, while kNotEncoded rows write 0, 0 to reach the bytes.
  char32_t character = 0;
  std::uint8_t byte = 0;
  std::string bytes = {};
  // Compares all six fields, so those a kind does not use must come back zero or empty: a kNoByte
  // fault that also carried a byte value other than zero would fail.
  bool operator==(const Fault&) const = default;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Fault.
// Line and column are written before std::hex and the byte after it, so on a fresh stream the byte
// shows in hex and the place in decimal.
void PrintTo(const Fault& f, std::ostream* out) {
  *out << "kind " << static_cast<int>(f.kind) << " at " << f.line << ":"
       << f.column << " U+" << std::hex << static_cast<unsigned>(f.character)
       << " byte " << static_cast<int>(f.byte) << " bytes "
       << ::testing::PrintToString(f.bytes);
}

struct BackCase {
  const char* name;
  std::string text;
  std::string army_file;
  std::string bytes;  // stand-ins and all
  std::vector<Fault> faults;
};
void PrintTo(const BackCase& c, std::ostream* out) { *out << c.name; }

class TakeBack : public ::testing::TestWithParam<BackCase> {};

// Comparing whole vectors pins the number and order of the faults, so one that is missing, doubled
// or out of place fails. Copying them into Fault gives them equality and readable printing.
TEST_P(TakeBack, GivesTheBytesAndNamesEachPlaceOnce) {
  const BackCase& c = GetParam();
  const TakenBack back = TakeBackEditorText(c.text, c.army_file);
  EXPECT_EQ(back.bytes, c.bytes);
  std::vector<Fault> faults;
  for (const TextFault& f : back.faults) {
    faults.push_back({f.kind, f.line, f.column, f.character, f.byte, f.bytes});
  }
  EXPECT_EQ(faults, c.faults);
}

using Kind = TextFault::Kind;

INSTANTIATE_TEST_SUITE_P(
    Texts, TakeBack,
    ::testing::Values(
        BackCase{"letters_typed",
                 "[MERCA\r\nName=\u00E4\u00F6\u00FC\u00DF\u00E9",
                 "",
                 "[MERCA\r\nName=\x84\x94\x81\xE1\x82",
                 {}},
        BackCase{"utf8_mark_dropped",
                 "\xEF\xBB\xBF[MERCA \u00C4",
                 "",
                 "[MERCA \x8E",
                 {}},
        BackCase{"utf8_mark_past_the_start",
                 "[M\xEF\xBB\xBF",
                 "",
                 "[M?",
                 {{Kind::kNoByte, 1, 3, 0xFEFF}}},
        BackCase{"utf16_little_endian",
                 Utf16(u"[MERCA\r\n\u00E4\t1", false),
                 "",
                 "[MERCA\r\n\x84\t1",
                 {}},
        BackCase{"utf16_big_endian",
                 Utf16(u"[MERCA\n\u2591\u2205", true),
                 std::string(1, '\0'),
                 std::string("[MERCA\n\xB0\0", 9),
                 {}},
        BackCase{
            "utf16_pair_counts_one_column",
            Utf16(u"a\U0001F600b\u20AC", false),
            "",
            "a?b?",
            {{Kind::kNoByte, 1, 2, 0x1F600}, {Kind::kNoByte, 1, 4, 0x20AC}}},
        BackCase{"utf16_lone_surrogate",
                 Utf16(u"a\xD800"
                       u"b",
                       false),
                 "",
                 "a?b",
                 {{Kind::kNotEncoded, 1, 2, 0, 0, std::string("\0\xD8", 2)}}},
        BackCase{"utf16_odd_last_byte",
                 Utf16(u"ab", false) + "c",
                 "",
                 "ab?",
                 {{Kind::kNotEncoded, 1, 3, 0, 0, "c"}}},
        BackCase{"euro_named_by_line_and_column",
                 "[MERCA\r\nName=x\r\nGold=12\u20AC\r\n",
                 "",
                 "[MERCA\r\nName=x\r\nGold=12?\r\n",
                 {{Kind::kNoByte, 3, 8, 0x20AC}}},
        BackCase{"each_place_once",
                 "\u20AC\n\u20AC\u20AC",
                 "",
                 "?\n??",
                 {{Kind::kNoByte, 1, 1, 0x20AC},
                  {Kind::kNoByte, 2, 1, 0x20AC},
                  {Kind::kNoByte, 2, 2, 0x20AC}}},
        BackCase{"columns_count_characters",
                 "\t\u00E4\u2591\u20AC",
                 "",
                 "\t\x84\xB0?",
                 {{Kind::kNoByte, 1, 4, 0x20AC}}},
        BackCase{"ansi_letters_are_one_place_per_run",
                 "J\xE4\xE4ger \xFC",
                 "",
                 "J??ger ?",
                 {{Kind::kNotEncoded, 1, 2, 0, 0, "\xE4\xE4"},
                  {Kind::kNotEncoded, 1, 8, 0, 0, "\xFC"}}},
        BackCase{"overlong_and_surrogate_in_utf8",
                 "a\xC0\xAF"
                 "b\xED\xA0\x80",
                 "",
                 "a??b???",
                 {{Kind::kNotEncoded, 1, 2, 0, 0, "\xC0\xAF"},
                  {Kind::kNotEncoded, 1, 5, 0, 0, "\xED\xA0\x80"}}},
        BackCase{"utf8_cut_at_the_end",
                 "a\xE2\x82",
                 "",
                 "a??",
                 {{Kind::kNotEncoded, 1, 2, 0, 0, "\xE2\x82"}}},
        BackCase{"control_glyph_the_army_file_held",
                 "\u263A\u2302",
                 "x\x01",
                 "\x01\x7F",
                 {}},
        BackCase{"control_glyph_the_army_file_did_not_hold",
                 "a\u263A",
                 "x\x02",
                 "a?",
                 {{Kind::kControlGlyph, 1, 2, 0x263A, 0x01}}},
        BackCase{"zero_mark_only_where_held",
                 "\u2205",
                 "",
                 "?",
                 {{Kind::kControlGlyph, 1, 1, 0x2205, 0x00}}},
        BackCase{"glyphs_of_tab_cr_and_lf_never",
                 "\u25CB\u266A\u25D9",
                 "\t\r\n",
                 "???",
                 {{Kind::kControlGlyph, 1, 1, 0x25CB, 0x09},
                  {Kind::kControlGlyph, 1, 2, 0x266A, 0x0D},
                  {Kind::kControlGlyph, 1, 3, 0x25D9, 0x0A}}},
        BackCase{"a_raw_control_character_has_no_byte",
                 std::string("a\x01\x7F", 3),
                 std::string("\x01\x7F", 2),
                 "a??",
                 {{Kind::kNoByte, 1, 2, 0x01}, {Kind::kNoByte, 1, 3, 0x7F}}},
        BackCase{
            "line_ends_as_they_stand", "a\r\nb\nc\rd", "", "a\r\nb\nc\rd", {}}),
    [](const auto& test) { return std::string(test.param.name); });

struct DescribedCase {
  const char* name;
  Fault fault;
  // The whole expected sentence, compared exactly, so a change to the wording or punctuation must
  // be made here too.
  std::string line;
};
void PrintTo(const DescribedCase& c, std::ostream* out) { *out << c.name; }

class Described : public ::testing::TestWithParam<DescribedCase> {};

// The file name goes in with each case but shows only for a control glyph the army file did not
// hold; the tab glyph gets a different ending, since a tab stands in the text as itself.
TEST_P(Described, SaysWhereAndWhat) {
  const Fault& f = GetParam().fault;
  TextFault fault;
  fault.kind = f.kind;
  fault.line = f.line;
  fault.column = f.column;
  fault.character = f.character;
  fault.byte = f.byte;
  fault.bytes = f.bytes;
  EXPECT_EQ(DescribeTextFault(fault, "army3-2.txt"), GetParam().line);
}

// Character codes are padded to four hex digits and grow when needed: 0x1B reads U+001B, 0x1F600
// reads U+1F600. One byte takes "the byte ... is", more take "the bytes ... are", and nine show
// the first eight and then an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Faults, Described,
    ::testing::Values(
        DescribedCase{"no_byte",
                      {Kind::kNoByte, 3, 9, 0x20AC},
                      "line 3, column 9: \"\u20AC\" (U+20AC) has no byte in "
                      "code page 437"},
        DescribedCase{"outside_the_basic_plane",
                      {Kind::kNoByte, 1, 2, 0x1F600},
                      "line 1, column 2: \"\U0001F600\" (U+1F600) has no byte "
                      "in code page 437"},
        // Named by its code alone: in quotes it would vanish or act.
        DescribedCase{"invisible",
                      {Kind::kNoByte, 2, 1, 0x200B},
                      "line 2, column 1: U+200B has no byte in code page 437"},
        DescribedCase{"raw_escape",
                      {Kind::kNoByte, 2, 1, 0x1B},
                      "line 2, column 1: U+001B has no byte in code page 437"},
        DescribedCase{"control_glyph",
                      {Kind::kControlGlyph, 4, 2, 0x263A, 0x01},
                      "line 4, column 2: \"\u263A\" (U+263A) stands for the "
                      "control byte 01, which army3-2.txt did not hold"},
        DescribedCase{"glyph_of_a_tab",
                      {Kind::kControlGlyph, 1, 5, 0x25CB, 0x09},
                      "line 1, column 5: \"\u25CB\" (U+25CB) stands for the "
                      "control byte 09, which the text holds as itself"},
        DescribedCase{"one_byte",
                      {Kind::kNotEncoded, 1, 2, 0, 0, "\xE4"},
                      "line 1, column 2: the byte E4 is neither UTF-8 nor "
                      "UTF-16 with its byte order mark"},
        DescribedCase{"many_bytes",
                      {Kind::kNotEncoded, 7, 1, 0, 0, std::string(9, '\xFC')},
                      "line 7, column 1: the bytes FC FC FC FC FC FC FC FC "
                      "\u2026 are neither UTF-8 nor UTF-16 with its byte order "
                      "mark"}),
    [](const auto& test) { return std::string(test.param.name); });

// For names, NUL turns into a space, unlike in editor text, where it shows as U+2205; the escape
// byte 1B still shows as its arrow.
TEST(EditorText, NamesFilesAsTheConsoleShowsThem) {
  EXPECT_EQ(Cp437AsShown("army\x84-1.txt"), "army\u00E4-1.txt");
  // The length of 3 keeps the final NUL in the input, which is what yields the trailing space.
  EXPECT_EQ(Cp437AsShown(std::string("a\x1B\0", 3)), "a\u2190 ");
}

}  // namespace
}  // namespace vortrane
