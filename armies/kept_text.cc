// The player's text kept beside its army file where a run could not take
// it in: NAME.edit.txt counts as 1 and NAME.edit.N.txt as N from 2 on, in
// any letter case, as on Windows those are the same file, which a new one
// must not replace.
#include <algorithm>
#include <optional>
#include <string>

#include "armies/kept_copies.h"
#include "armies/kept_text.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {
namespace {

constexpr std::string_view kKeptInfix = ".edit";
constexpr std::string_view kKeptSuffix = ".txt";
// The highest number of kMostKeptDigits leaves none for a next one.
constexpr int kHighestKeptNumber = 999'999'999;

std::optional<int> KeptTextNumber(std::string_view found,
                                  const ByteString& name) {
  return NumberBetween(found, JoinText({name, kKeptInfix}), kKeptSuffix);
}

// Cut to the longest name, a kept text's name would name another file.
ByteString KeptTextName(const ByteString& name, int number) {
  const std::string middle = number == 1 ? "" : "." + std::to_string(number);
  if (name.size() + kKeptInfix.size() + middle.size() + kKeptSuffix.size() >
      kMaxTextLength) {
    FailOnFile(name, "has too long a name for a kept text beside it");
  }
  return JoinText({name, kKeptInfix, middle, kKeptSuffix});
}

int NextKeptNumber(int highest, const ByteString& name) {
  if (highest >= kHighestKeptNumber) {
    FailOnFile(name, "has kept texts up to the highest number there is");
  }
  return highest + 1;
}

}  // namespace

// Another run may take a number between the count and the commit: the
// next one is tried.
ByteString KeepEditedText(std::string_view text, const ByteString& name) {
  int highest = 0;
  for (const ByteString& found : FindEntries(JoinText({name, kKeptInfix}))) {
    highest = std::max(highest, KeptTextNumber(found, name).value_or(0));
  }
  int number = NextKeptNumber(highest, name);
  const FileHandle out = CreateOutput(KeptTextName(name, number));
  WriteBlock(out, reinterpret_cast<const std::uint8_t*>(text.data()),
             text.size());
  StartFlush(out);
  while (!CommitOutputAsNew(out, KeptTextName(name, number))) {
    number = NextKeptNumber(number, name);
  }
  return KeptTextName(name, number);
}

}  // namespace vortrane
