// What a build refuses or warns of, as one record from where it is found to
// the one place that reports it: the line as the console shows it, and the
// kind of thing found, so that a report for a script can name it without
// reading the line's words. Not for use outside armies/ and driver/.
#ifndef VORTRANE_ARMIES_FINDING_H_
#define VORTRANE_ARMIES_FINDING_H_

#include <cstdint>
#include <string_view>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {

// The closed list of what a check finds; the manual gives each its name.
enum class FindingKind : std::uint8_t {
  kMissing,
  kUnreadable,
  kTooLarge,
  kMark,
  kByteOrderMark,
  kUtf16,
  kTooFewArmies,
  kNegativeTail,
  kLayout,
  kManyTags,
  kOriginOtherSave,
  kOriginChanged,
  kTabs,
  kLineEnds,
  kLoneCr,
  kUtf8,
  kAnsi,
  kReadBack,
  kRun,
};

// The names in the order of FindingKind.
constexpr std::string_view kFindingKindNames[] = {
    "missing",
    "unreadable",
    "too-large",
    "mark",
    "byte-order-mark",
    "utf-16",
    "too-few-armies",
    "negative-tail",
    "layout",
    "many-tags",
    "origin-other-save",
    "origin-changed",
    "tabs",
    "line-ends",
    "lone-cr",
    "utf-8",
    "ansi",
    "read-back",
    "run",
};
static_assert(std::size(kFindingKindNames) ==
              static_cast<std::size_t>(FindingKind::kRun) + 1);

constexpr std::string_view FindingKindName(FindingKind kind) {
  return kFindingKindNames[static_cast<std::size_t>(kind)];
}

// One refusal or warning. `army` is 0 for a line about the savefile
// itself; `offset` is where the map shows a layout fault, -1 elsewhere.
struct Finding {
  FindingKind kind = FindingKind::kRun;
  std::string_view message;
  std::uint8_t army = 0;
  std::int64_t offset = -1;
};

// Writes the finding's line as a warning line of the console, as every
// refusal and warning of a build has always been written.
inline void ReportFinding(const Finding& finding) {
  WriteWarningLine(finding.message);
}

// Ends the run over the file `name` as FailOnFile does, its line reported
// as a finding of `kind`.
[[noreturn]] inline void RefuseFile(FindingKind kind, std::uint8_t army,
                                    const ByteString& name,
                                    std::string_view reason) {
  const ByteString line = FileFailureLine(name, reason);
  ReportFinding({kind, line, army});
  EndProgram(TroubleExitCode());
}

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_FINDING_H_
