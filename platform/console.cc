// The console's text, the same on every side: field widths, the code page
// 437 form of every byte written, the lines of text files in colour, and
// typed lines put together a byte at a time so that nothing typed ahead is
// taken from a later prompt.
#include <algorithm>
#include <cstdint>
#include <string>

#include "platform/internal.h"
#include "platform/platform.h"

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

}  // namespace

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
  if (!warnings_to_standard_error) {
    WriteLine(text);
    return;
  }
  FlushConsole();
  pending_console_stream = ConsoleStream::kError;
  WriteLine(text);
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
