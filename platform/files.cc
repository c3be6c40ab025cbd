// What the file layer does the same on every side: the end of the run over
// an unusable file or a link it cannot follow, the read that must deliver
// every byte asked for, a copy between files through a buffer, the names
// of temporary files, and the note of the outputs a run has committed.
#include "platform/files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// What mkostemp and its Windows counterpart put behind the dot.
constexpr std::size_t kTemporaryCharacters = 6;

// A plain array, so that the end for lack of memory can name it.
char last_committed[kMaxTextLength + 1] = {};

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

std::string failure_clause;

}  // namespace

ByteString FileFailureLine(const ByteString& name, std::string_view reason) {
  std::string line = name + ": " + std::string(reason);
  if (!failure_clause.empty() && !reason.starts_with(kWrittenButNotFlushed)) {
    if (line.ends_with('.')) line.pop_back();
    line += JoinText({"; ", failure_clause, "."});
  }
  return line;
}

void FailOnFile(const ByteString& name, std::string_view reason) {
  NameFailedFile(name);
  WriteWarningLine(FileFailureLine(name, reason));
  EndProgram(TroubleExitCode());
}

void SayOnFileFailure(std::string_view clause) { failure_clause = clause; }

std::string_view FileFailureClause() { return failure_clause; }

void FailOnLongLinkTarget(const ByteString& link) {
  FailOnFile(link, JoinText({"links to a path of more than ",
                             std::to_string(kMaxTextLength),
                             " characters, which cannot be replaced"}));
}

// An input cut short since it was opened has most often been saved again.
void ReadExactly(FileHandle file, std::uint8_t* into, std::size_t count) {
  if (ReadBlock(file, into, count) != count) {
    CheckNotWrittenSinceOpen(file);
    FailOnFile(FileName(file), "ends sooner than its size said");
  }
}

void CopyThroughBuffer(FileHandle from, FileHandle to, std::int64_t count,
                       std::uint8_t* buffer, std::size_t buffer_size) {
  while (count > 0) {
    const auto chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer_size)));
    ReadExactly(from, buffer, chunk);
    WriteBlock(to, buffer, chunk);
    count -= static_cast<std::int64_t>(chunk);
  }
}

// The prefix is matched in its own letter case: a name that differs from it
// in case was not given by CreateOutput.
bool IsTemporaryName(std::string_view name) {
  constexpr std::size_t kTail = 1 + kTemporaryCharacters;
  if (!name.starts_with(kTemporaryPrefix) ||
      name.size() <= kTemporaryPrefix.size() + kTail) {
    return false;
  }
  const std::string_view tail = name.substr(name.size() - kTail);
  return tail[0] == '.' &&
         std::all_of(tail.begin() + 1, tail.end(), IsLetterOrDigit);
}

void NoteCommitted(const ByteString& name) {
  const std::size_t size = std::min(name.size(), kMaxTextLength);
  std::memcpy(last_committed, name.data(), size);
  last_committed[size] = '\0';
}

const char* LastCommittedOutput() { return last_committed; }

void ForgetCommittedOutputs() { last_committed[0] = '\0'; }

}  // namespace vortrane
