// The console's text, the same on every side: field widths, the code page
// 437 form of every byte written, the lines of text files in colour, and
// typed lines put together a byte at a time so that nothing typed ahead is
// taken from a later prompt.
#include "platform/console.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {

std::string pending_console_output;
ConsoleStream pending_console_stream = ConsoleStream::kOutput;

namespace {

bool warnings_to_standard_error = false;
// Until a console is chosen, it is not known where the run's lines belong.
bool console_chosen = false;
bool colour_in_use = false;
// Since the run began, so that a harness's runs in one process count apart.
std::uint32_t warning_lines = 0;
// The first cause, so that the run says it once.
std::string failed_output_cause;

void WritePadding(std::size_t text_length, int width) {
  if (width > 0 && text_length < static_cast<std::size_t>(width)) {
    pending_console_output.append(static_cast<std::size_t>(width) - text_length,
                                  ' ');
  }
}

// The escape codes of a colour, as git writes them.
constexpr std::string_view kColourEnd = "\x1b[m";

std::string_view ColourCode(Colour colour) {
  switch (colour) {
    case Colour::kPlain:
      break;
    case Colour::kBold:
      return "\x1b[1m";
    case Colour::kCyan:
      return "\x1b[36m";
    case Colour::kRed:
      return "\x1b[31m";
    case Colour::kGreen:
      return "\x1b[32m";
  }
  return {};
}

// The length of the well-formed UTF-8 sequence that `text` begins with
// (RFC 3629: no overlong form, no surrogate, nothing above U+10FFFF); 0
// where none begins there.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto first = static_cast<std::uint8_t>(text[0]);
  if (first < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t lowest = 0x80;
  std::uint8_t highest = 0xBF;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    if (first == 0xE0) lowest = 0xA0;
    if (first == 0xED) highest = 0x9F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    if (first == 0xF0) lowest = 0x90;
    if (first == 0xF4) highest = 0x8F;
  }
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<std::uint8_t>(text[i]);
    if (next < lowest || next > highest) return 0;
    lowest = 0x80;
    highest = 0xBF;
  }
  return length;
}

// C0, DEL and C1, which a terminal may take for a command.
bool IsControlSequence(std::string_view sequence) {
  const auto first = static_cast<std::uint8_t>(sequence[0]);
  if (sequence.size() == 1) return first < 0x20 || first == 0x7F;
  return sequence.size() == 2 && first == 0xC2 &&
         static_cast<std::uint8_t>(sequence[1]) < 0xA0;
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

void AppendShownUtf8(std::string_view text, std::string& out) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    const std::string_view sequence = text.substr(0, length);
    out.append(length == 0 || IsControlSequence(sequence)
                   ? kReplacementCharacter
                   : sequence);
    text.remove_prefix(length == 0 ? 1 : length);
  }
}

void WriteText(std::string_view text, int width) {
  WritePadding(text.size(), width);
  for (char c : text) {
    AppendCp437AsUtf8(static_cast<std::uint8_t>(c), pending_console_output);
  }
}

void WriteNumber(std::int64_t value, int width) {
  WriteText(std::to_string(value), width);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  EndLine();
}

// What stands before the warning goes out first, so that the two streams
// keep the order of the run where they meet at one terminal.
void WriteWarningLine(std::string_view text) {
  ++warning_lines;
  if (TakeDocumentLine(text)) return;
  if (!warnings_to_standard_error) {
    WriteLine(text);
    return;
  }
  FlushConsole();
  pending_console_stream = ConsoleStream::kError;
  WriteLine(text);
  pending_console_stream = ConsoleStream::kOutput;
}

void WriteUtf8WarningLine(std::string_view text) {
  ++warning_lines;
  if (TakeDocumentLine(text)) return;
  if (warnings_to_standard_error) {
    FlushConsole();
    pending_console_stream = ConsoleStream::kError;
  }
  AppendShownUtf8(text, pending_console_output);
  EndLine();
  pending_console_stream = ConsoleStream::kOutput;
}

std::uint32_t WarningLinesWritten() { return warning_lines; }

void ForgetWarningLines() { warning_lines = 0; }

void UseCommandLineConsole() {
  warnings_to_standard_error = true;
  console_chosen = true;
}

void UseDialogueConsole() { console_chosen = true; }

// The text held back is never a whole line: each line end flushes it.
// Before a console is chosen, as before main, it may not even be made.
void WriteLineWithoutMemory(std::string_view line) {
  if (console_chosen) pending_console_output.clear();
  const bool to_error = warnings_to_standard_error || !console_chosen;
  WriteLineDirectly(to_error ? ConsoleStream::kError : ConsoleStream::kOutput,
                    line);
}

void UseColour() { colour_in_use = true; }

void WriteFileLine(Colour colour, std::string_view text) {
  std::string shown;
  for (char c : text) {
    if (c == '\t') {
      shown.push_back(c);
    } else {
      AppendCp437AsUtf8(static_cast<std::uint8_t>(c), shown);
    }
  }
  if (!colour_in_use || colour == Colour::kPlain) {
    pending_console_output.append(shown);
  } else if (!WriteInWindowColours(colour, shown)) {
    pending_console_output.append(ColourCode(colour));
    pending_console_output.append(shown);
    pending_console_output.append(kColourEnd);
  }
  EndLine();
}

void NoteFailedOutput(std::string_view cause) {
  if (failed_output_cause.empty()) failed_output_cause = cause;
}

// A run that did its work says so, so that a script does not take the
// exit code for files left unwritten.
int ReportFailedOutput(int code) {
  if (!warnings_to_standard_error || failed_output_cause.empty()) return code;
  const std::string cause = failed_output_cause;
  const bool wrote = code == 0 && LastCommittedOutput()[0] != '\0';
  WriteWarningLine(JoinText(
      {"standard output: cannot write: ", cause,
       wrote ? "; the run's files were written all the same." : ""}));
  return std::max(code, TroubleExitCode());
}

ByteString ReadLine() {
  FlushConsole();
  ByteString line;
  bool kept_carriage_return = false;
  std::uint8_t byte = 0;
  while (ReadInputByte(&byte) && byte != '\n') {
    kept_carriage_return = false;
    if (line.size() <= kMaxTextLength) {
      line.push_back(static_cast<char>(byte));
      kept_carriage_return = byte == '\r';
    }
  }
  // A CR just before the LF is part of the line end.
  if (byte == '\n' && kept_carriage_return) line.pop_back();
  if (line.size() > kMaxTextLength) line.resize(kMaxTextLength);
  return line;
}

}  // namespace vortrane
