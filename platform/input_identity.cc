// One state of each input per run, the same on every side: the first open
// of a name takes the file's identity, and the run ends where a later open
// finds another file or another state under that name, or where the file
// was written while it was open, as when the game saves again while a
// build reads its savefile. What the run writes then comes from one state
// of each file, never from two. A test's actions at the moments of opening
// and of replacing stand here too.
#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/internal.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "platform/text.h"

namespace vortrane {
namespace {

// An extraction puts outputs in place while it still reads an input: its
// army files, one savefile open each. An install reads the savefile once
// more after its build, before it puts the new save in its place.
constexpr std::string_view kChangedBeforeWriting =
    "changed while vortrane read it; nothing was written. Run it again.";
constexpr std::string_view kChangedAfterWriting =
    "changed while vortrane read it; the army files written before are from "
    "its earlier state. Run it again.";
constexpr std::string_view kChangedBeforeReplacing =
    "changed while vortrane read it, so it was not replaced; the files "
    "written before are from its earlier state. Run it again.";

struct KnownInput {
  ByteString name;
  FileIdentity identity;
};

std::vector<KnownInput> known_inputs;
ByteString input_to_replace;
std::function<void(const ByteString&, OpenMoment)> open_action;
std::function<void(const ByteString&, CommitMoment)> commit_action;

void RunOpenAction(const ByteString& name, OpenMoment moment) {
  if (open_action) open_action(name, moment);
}

}  // namespace

void FailOnChangedInput(const ByteString& name) {
  SayOnFileFailure("");
  if (name == input_to_replace) FailOnFile(name, kChangedBeforeReplacing);
  FailOnFile(name,
             LastCommittedOutput()[0] != '\0' ? kChangedAfterWriting
                                               : kChangedBeforeWriting);
}

void NoteInputToReplace(const ByteString& name) { input_to_replace = name; }

void BeginRun() {
  known_inputs.clear();
  input_to_replace.clear();
  ForgetCommittedOutputs();
  ForgetWarningLines();
  SayOnFileFailure("");
}

void SetInputOpenActionForTesting(
    std::function<void(const ByteString& name, OpenMoment moment)> action) {
  open_action = std::move(action);
}

void SetCommitActionForTesting(
    std::function<void(const ByteString& name, CommitMoment moment)> action) {
  commit_action = std::move(action);
}

void RunCommitAction(const ByteString& name, CommitMoment moment) {
  if (commit_action) commit_action(name, moment);
}

void BeginInputOpen(const ByteString& name) {
  RunOpenAction(name, OpenMoment::kBefore);
}

void CheckInputIdentity(const ByteString& name, const FileIdentity& identity) {
  const auto known =
      std::find_if(known_inputs.begin(), known_inputs.end(),
                   [&name](const KnownInput& k) { return k.name == name; });
  if (known == known_inputs.end()) {
    known_inputs.push_back({name, identity});
  } else if (known->identity != identity) {
    FailOnChangedInput(name);
  }
  RunOpenAction(name, OpenMoment::kOpened);
}

}  // namespace vortrane
