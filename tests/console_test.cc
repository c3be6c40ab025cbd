// The console when it is not a terminal: the code page 437 table, field
// widths, and how lines and keys are read from piped input.
#include "platform/console.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/fixture.h"

namespace vortrane {
namespace {

// Runs the write in a child process with empty input and returns what it printed; the default
// width of 0 adds no padding.
std::string Shown(std::string_view text, int width = 0) {
  return RunInChild([&] { WriteText(text, width); }, "").output;
}

TEST(ConsoleText, EveryByteIsShownAsItsCodePage437Glyph) {
  EXPECT_EQ(Shown("Az~ "), "Az~ ");
  // Built by count, since a plain "\0" literal would convert to an empty view and test nothing.
  EXPECT_EQ(Shown(std::string(1, '\0')), " ");
  EXPECT_EQ(Shown("\x01"), "\u263A");
  EXPECT_EQ(Shown("\n\r\t\x1b"), "\u25D9\u266A\u25CB\u2190");
  EXPECT_EQ(Shown("\x7F"), "\u2302");
  EXPECT_EQ(Shown("\x80\x9B\xC4\xE1\xFF"), "\u00C7\u00A2\u2500\u00DF\u00A0");
}

TEST(ConsoleText, FieldWidthCountsCharactersNotUtf8Bytes) {
  // Each glyph takes three bytes in UTF-8: counted as bytes, the six would already fill the field
  // and get no blanks.
  EXPECT_EQ(Shown("\xC4\xC4", 4), "  \u2500\u2500");
  EXPECT_EQ(Shown("abc", 3), "abc");
  EXPECT_EQ(Shown("abcdef", 3), "abcdef");
  EXPECT_EQ(RunInChild([] { WriteNumber(65535, 10); }, "").output,
            "     65535");
}

std::string LinesRead(std::string_view input, int lines) {
  return RunInChild([&] {
    for (int i = 0; i < lines; ++i) WriteLine("[" + ReadLine() + "]");
  }, input).output;
}

TEST(ConsoleInput, LinesEndAtLineFeedWithAnOptionalCarriageReturn) {
  EXPECT_EQ(LinesRead("3\nb\n", 2), "[3]\n[b]\n");
  EXPECT_EQ(LinesRead("3\r\nb\r\n", 2), "[3]\n[b]\n");
  // A CR that no LF follows stays in the line and is echoed as its glyph.
  EXPECT_EQ(LinesRead("a\rb\n", 1), "[a\u266Ab]\n");
}

TEST(ConsoleInput, EndOfInputEndsTheLineWithWhatWasTyped) {
  EXPECT_EQ(LinesRead("3", 2), "[3]\n[]\n");
  EXPECT_EQ(LinesRead("", 1), "[]\n");
}

TEST(ConsoleInput, CharactersPastTheLimitAreDroppedWithTheirLine) {
  const std::string kept(255, 'a');
  // The four letters past 255 are discarded up to the LF, so the second read starts at "next".
  EXPECT_EQ(LinesRead(kept + "bbbb\nnext\n", 2), "[" + kept + "]\n[next]\n");
  EXPECT_EQ(LinesRead(kept + "\r\nnext\n", 2), "[" + kept + "]\n[next]\n");
  // Here the CR is the 255th byte, within the limit, and must still be stripped.
  EXPECT_EQ(LinesRead(std::string(254, 'a') + "\r\nx\n", 1),
            "[" + std::string(254, 'a') + "]\n");
}

TEST(ConsoleInput, AKeyPressTakesExactlyOneByte) {
  // Only the ESC of the sequence is taken; "[A3" is left for ReadLine.
  EXPECT_EQ(RunInChild([] {
    WaitForKey();
    WriteLine(ReadLine());
  }, "\x1b[A3\n").output, "[A3\n");
  // At end of input the wait returns instead of blocking.
  EXPECT_EQ(RunInChild([] {
    WaitForKey();
    WriteLine("after");
  }, "").output, "after\n");
}

TEST(ConsoleOutput, AScreenThatIsNotATerminalIsNeverCleared) {
  EXPECT_EQ(RunInChild([] { ClearScreen(); WriteLine("x"); }, "").output, "x\n");
}

}  // namespace
}  // namespace vortrane
