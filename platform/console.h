// The interface of the console: the lines the run writes, its warnings, the
// colours of a file's lines, and the keys and lines typed.
//
// Output is code page 437: every byte is shown as its glyph, so no byte of a
// file name or a mission name can reach the terminal as a control code.
#ifndef VORTRANE_PLATFORM_CONSOLE_H_
#define VORTRANE_PLATFORM_CONSOLE_H_

#include <cstdint>
#include <string_view>

#include "platform/text.h"

namespace vortrane {

void ClearScreen();
// Writes the text right-aligned in a field of `width` characters; a text
// longer than its field is written whole.
void WriteText(std::string_view text, int width = 0);
void WriteNumber(std::int64_t value, int width = 0);
void EndLine();
void WriteLine(std::string_view text);
// A warning or a failure, on a line of its own. The dialogue shows it among
// the other lines; the command line sends it to standard error, so that a
// script reads only the run's report on standard output.
void WriteWarningLine(std::string_view text);
// As WriteWarningLine, for a line already in UTF-8, such as one that quotes
// a character of a text in UTF-8: a character below U+0020, from U+007F to
// U+009F, or a byte that is no part of UTF-8 shows as U+FFFD instead, so
// that none reaches the terminal as a control code.
void WriteUtf8WarningLine(std::string_view text);
// The lines WriteWarningLine has written since the run began (BeginRun).
std::uint32_t WarningLinesWritten();
// Makes the console that of the command line: what WriteWarningLine writes
// goes to standard error.
void UseCommandLineConsole();
// Makes the console that of the dialogue, as it is unless the command
// line's is chosen, and says so: until a console is chosen, the line of an
// end for lack of memory goes to standard error.
void UseDialogueConsole();
// Waits for one key and discards it, however many codes the key sends. At a
// terminal the key is read without echo and without waiting for Enter; from
// any other input it is one byte.
void WaitForKey();
// Reads one line; characters past kMaxTextLength are dropped.
ByteString ReadLine();
// Whether standard input and standard output are both a terminal (on
// Windows a console), so that a question can be seen and answered.
bool InputAndOutputAreTerminal();

// Whether standard output is a terminal that shows colours: on POSIX one
// whose TERM is set and not "dumb", as git has it; on Windows a console
// window.
bool OutputTakesColour();
// The colours of the tool's own, as git colours a diff.
enum class Colour { kPlain, kBold, kCyan, kRed, kGreen };
// Makes WriteFileLine colour its lines; until then they are plain.
void UseColour();
// A line of a text file, or one about it, in `colour`. Each byte is shown
// as WriteText shows it but a tab, which stays a tab, so that the line
// keeps its columns. No byte of `text` can set a colour: the console sets
// it, by escape codes where it writes to a pipe or a terminal, by the
// window's colours at a Windows console.
void WriteFileLine(Colour colour, std::string_view text);

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_CONSOLE_H_
