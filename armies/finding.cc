// The one place that reports a build's findings: on the console, where a
// refusal ends the run, or gathered for a check that reports to a script.
#include "armies/finding.h"

#include <utility>

namespace vortrane {
namespace {

FindingGatherer gatherer;
int refusal_exit_code = 0;

}  // namespace

void GatherFindings(FindingGatherer gather) {
  gatherer = std::move(gather);
  refusal_exit_code = 0;
}

bool GatheringFindings() { return static_cast<bool>(gatherer); }

int RefusalExitCode() { return refusal_exit_code; }

void ReportFinding(const Finding& finding) {
  if (gatherer) {
    gatherer(finding);
  } else {
    WriteWarningLine(finding.message);
  }
}

void Refuse(const Finding& finding, int exit_code) {
  ReportFinding(finding);
  if (!gatherer) EndProgram(exit_code);
  if (refusal_exit_code == 0) refusal_exit_code = exit_code;
}

void RefuseFileOrGoOn(FindingKind kind, std::uint8_t army,
                      const ByteString& name, std::string_view reason) {
  const ByteString line = FileFailureLine(name, reason);
  Refuse({kind, line, army, -1, name}, TroubleExitCode());
}

void RefuseFile(FindingKind kind, std::uint8_t army, const ByteString& name,
                std::string_view reason) {
  RefuseFileOrGoOn(kind, army, name, reason);
  EndProgram(TroubleExitCode());
}

void SayInReport(std::string_view line) {
  if (!gatherer) WriteLine(line);
}

}  // namespace vortrane
