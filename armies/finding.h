// What a build refuses or warns of, as one record from where it is found to
// the one place that reports it: the line as the console shows it, and the
// kind of thing found, so that a report for a script can name it without
// reading the line's words. Not for use outside armies/ and driver/.
#ifndef VORTRANE_ARMIES_FINDING_H_
#define VORTRANE_ARMIES_FINDING_H_

#include <cstdint>
#include <functional>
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
// itself; `offset` is where the map shows a layout fault, -1 elsewhere;
// `file` is the file a refusal names, empty where it is the army's file
// or, for army 0, the savefile.
struct Finding {
  FindingKind kind = FindingKind::kRun;
  std::string_view message = {};
  std::uint8_t army = 0;
  std::int64_t offset = -1;
  std::string_view file = {};
};

// A check for a script gathers its findings in place of the console, and
// goes on past a refusal to find the rest: `gather` takes each finding. An
// empty `gather` gives the console back.
using FindingGatherer = std::function<void(const Finding&)>;
void GatherFindings(FindingGatherer gather);
bool GatheringFindings();
// The exit code of the first refusal gathered; 0 where none was.
int RefusalExitCode();

// Writes the finding's line as a warning line of the console, as every
// refusal and warning of a build has always been written, or gathers it.
void ReportFinding(const Finding& finding);
// Reports the refusal and ends the run with `exit_code`; where findings
// are gathered, returns instead, for the check to go on.
void Refuse(const Finding& finding, int exit_code);
// Refuses the file `name` as FailOnFile ends the run over it, its line
// reported as a finding of `kind`; returns only where findings are
// gathered.
void RefuseFileOrGoOn(FindingKind kind, std::uint8_t army,
                      const ByteString& name, std::string_view reason);
// Ends the run over the file `name` as FailOnFile does, its line reported
// as a finding of `kind`, whether or not findings are gathered.
[[noreturn]] void RefuseFile(FindingKind kind, std::uint8_t army,
                             const ByteString& name, std::string_view reason);
// A line of the run's report, such as an army copied as it stands; a check
// whose findings are gathered leaves it out.
void SayInReport(std::string_view line);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_FINDING_H_
