// The player's text kept beside its army file where a run could not take
// it in: NAME.edit.txt counts as 1 and NAME.edit.N.txt as N from 2 on, in
// any letter case, as on Windows those are the same file, which a new one
// must not replace.
#include <algorithm>
#include <optional>
#include <string>

#include "armies/kept_text.h"

namespace vortrane {
namespace {

constexpr std::string_view kKeptInfix = ".edit";
constexpr std::string_view kKeptSuffix = ".txt";
// A kept text's number has at most so many digits, so that it fits an int;
// the highest of them leaves no number for a next one.
constexpr std::size_t kMostKeptDigits = 9;
constexpr int kHighestKeptNumber = 999'999'999;

std::optional<int> KeptTextNumber(std::string_view found,
                                  std::string_view name) {
  const std::size_t opening = name.size() + kKeptInfix.size();
  if (found.size() < opening + kKeptSuffix.size() ||
      !SameNameInAnyCase(found.substr(0, name.size()), name) ||
      !SameNameInAnyCase(found.substr(name.size(), kKeptInfix.size()),
                         kKeptInfix) ||
      !SameNameInAnyCase(found.substr(found.size() - kKeptSuffix.size()),
                         kKeptSuffix)) {
    return std::nullopt;
  }
  const std::string_view middle =
      found.substr(opening, found.size() - opening - kKeptSuffix.size());
  if (middle.empty()) return 1;
  const std::string_view digits = middle.substr(1);
  if (middle[0] != '.' || digits.empty() || digits.size() > kMostKeptDigits ||
      digits[0] == '0') {
    return std::nullopt;
  }
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  if (number < 2) return std::nullopt;
  return number;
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
