// The kinds a build gives its refusals and warnings, which a script reads
// by name, and the line of a refused file, which reads as FailOnFile's.
#include "armies/finding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/fixture.h"

namespace vortrane {
namespace {

// Checks two tables against the code that reports refusals. One pairs kinds with the names a
// script reads; the other pairs a clause and a reason with the line that must come out. The names
// are looked up in the test's own process. The lines come from child processes, one for each way
// of refusing, so that both the text on standard error and the exit code can be compared.
struct KindCase {
  FindingKind kind;
  std::string_view name;
};

// The manual's list, in its order.
constexpr KindCase kKindCases[] = {
    {FindingKind::kMissing, "missing"},
    {FindingKind::kUnreadable, "unreadable"},
    {FindingKind::kTooLarge, "too-large"},
    {FindingKind::kMark, "mark"},
    {FindingKind::kByteOrderMark, "byte-order-mark"},
    {FindingKind::kUtf16, "utf-16"},
    {FindingKind::kTooFewArmies, "too-few-armies"},
    {FindingKind::kNegativeTail, "negative-tail"},
    {FindingKind::kLayout, "layout"},
    {FindingKind::kManyTags, "many-tags"},
    {FindingKind::kOriginOtherSave, "origin-other-save"},
    {FindingKind::kOriginChanged, "origin-changed"},
    {FindingKind::kTabs, "tabs"},
    {FindingKind::kLineEnds, "line-ends"},
    {FindingKind::kLoneCr, "lone-cr"},
    {FindingKind::kUtf8, "utf-8"},
    {FindingKind::kAnsi, "ansi"},
    {FindingKind::kReadBack, "read-back"},
    {FindingKind::kRun, "run"},
};

TEST(FindingKind, EachKindHasItsOwnNameFromTheClosedList) {
  // The loop below visits only this table, so a kind added to the closed list but not here is
  // caught by the sizes alone.
  EXPECT_EQ(std::size(kKindCases), std::size(kFindingKindNames));
  std::set<std::string_view> seen;
  for (const KindCase& c : kKindCases) {
    EXPECT_EQ(FindingKindName(c.kind), c.name);
    // insert reports false for a name already in the set, so of two kinds sharing a name the later
    // row fails.
    EXPECT_TRUE(seen.insert(FindingKindName(c.kind)).second) << c.name;
  }
}

struct FailureLineCase {
  std::string_view clause;
  std::string_view reason;
  std::string_view line;
};

// Without a clause the reason keeps its own full stop. With one, the reason's stop gives way to a
// semicolon if it is there, so the last two rows must give the same line.
constexpr FailureLineCase kFailureLineCases[] = {
    {"", "is too long.", "army3-1.txt: is too long."},
    {"nothing was written", "is too long.",
     "army3-1.txt: is too long; nothing was written."},
    {"nothing was written", "is too long",
     "army3-1.txt: is too long; nothing was written."},
};

TEST(RefuseFile, WritesTheLineOfFailOnFileWithItsTroubleExitCode) {
  for (const FailureLineCase& c : kFailureLineCases) {
    // Whatever the body changes in the program's state ends with the child, so one row's clause
    // cannot reach the other run or the next row.
    const RunResult refused = RunInChildWithErrors(
        [&] {
          UseCommandLineConsole();
          SayOnFileFailure(c.clause);
          RefuseFile(FindingKind::kTooLarge, 1, "army3-1.txt", c.reason);
        },
        "");
    const RunResult failed = RunInChildWithErrors(
        [&] {
          UseCommandLineConsole();
          SayOnFileFailure(c.clause);
          FailOnFile("army3-1.txt", c.reason);
        },
        "");
    EXPECT_EQ(refused.errors, std::string(c.line) + "\n") << c.reason;
    EXPECT_EQ(refused.errors, failed.errors) << c.reason;
    EXPECT_EQ(refused.exit_code, failed.exit_code) << c.reason;
    EXPECT_EQ(refused.exit_code, TroubleExitCode()) << c.reason;
  }
}

}  // namespace
}  // namespace vortrane
