// MatchStep jumps over positions that cannot begin a match. Every pass,
// carry, refill and reported match must come out as they do for a step that
// tests one position per call; these cases put the pattern's first byte at
// the edges where a jump could go wrong.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "platform/process.h"
#include "scanner/scanner.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

constexpr std::int64_t W = kScanWindowData;
constexpr std::int64_t kMargin = 8;
// The step looks for candidates in blocks of this many positions, counted
// from the position it is called at.
constexpr std::int64_t kBlock = 256;

// A scan without matches near the window ends carries the last kMargin
// bytes of every full window, so window k (from 1) begins at offset
// (k - 1) * (W - kMargin).
constexpr std::int64_t LastTested(std::int64_t window) {
  return window * (W - kMargin) - 1;
}
constexpr std::int64_t FirstInMargin(std::int64_t window) {
  return window * (W - kMargin);
}

// What the hooks see: at the start of every pass, the window and the state
// the refill left; at every match, the state MatchStep hands over.
struct Event {
  bool is_match;
  std::int64_t base;
  std::int32_t carry;
  std::int32_t pos;
  std::uint16_t fill;
  std::int64_t remaining;
  std::string window;

  bool operator==(const Event&) const = default;
};

std::vector<Event> events;
Hook step_under_test = nullptr;

Event Snapshot(bool is_match) {
  std::string window;
  if (!is_match) {
    window.assign(reinterpret_cast<const char*>(ScanBuffer + 1), ScanFill);
  }
  return {is_match, ScanBase,      ScanCarry, ScanPos,
          ScanFill, ScanRemaining, window};
}

void RecordEvent() { events.push_back(Snapshot(true)); }

void TracingStep() {
  if (ScanPos == 1) events.push_back(Snapshot(false));
  step_under_test();
}

// The model: one position per call, each compared whole.
void OnePositionStep() {
  if (ScanPos > ScanFill - ScanMargin) {
    if (ScanRemaining == 0) return;
    std::memmove(ScanBuffer + 1, ScanBuffer + ScanPos,
                 static_cast<std::size_t>(ScanFill - ScanPos + 1));
    ScanBase += ScanPos - 1;
    ScanCarry = ScanPos - 1;
    ScanPos = ScanFill;
    return;
  }
  if (std::memcmp(ScanBuffer + ScanPos, ScanPattern.data(),
                  ScanPattern.size()) != 0) {
    return;
  }
  ScanCarry = ScanPos - 1;
  ScanPos += static_cast<std::int32_t>(ScanPattern.size()) - 1;
  MatchHook();
}

std::vector<Event> Trace(Hook step, const std::string& pattern) {
  events.clear();
  step_under_test = step;
  ScanInputName = "scanned";
  ScanPattern = pattern;
  ByteHook = TracingStep;
  MatchHook = RecordEvent;
  // Each scan is a run of its own, over a file written for it.
  BeginRun();
  ScanFile();
  return events;
}

std::vector<std::int64_t> MatchOffsets(const std::vector<Event>& trace) {
  std::vector<std::int64_t> offsets;
  for (const Event& e : trace) {
    if (e.is_match) offsets.push_back(e.base + e.carry);
  }
  return offsets;
}

struct Placed {
  std::int64_t offset;
  std::string bytes;
};

// Filler that never holds the byte 'R', with the given bytes laid over it.
std::string Laid(std::int64_t size, const std::vector<Placed>& placed) {
  std::string bytes(static_cast<std::size_t>(size), '.');
  for (const Placed& p : placed) {
    bytes.replace(static_cast<std::size_t>(p.offset), p.bytes.size(), p.bytes);
  }
  return bytes;
}

std::string Repeated(const std::string& unit, std::int64_t size) {
  std::string bytes;
  while (static_cast<std::int64_t>(bytes.size()) < size) bytes += unit;
  return bytes.substr(0, static_cast<std::size_t>(size));
}

// The offsets from `first` to `last`, `step` apart.
std::vector<std::int64_t> Every(std::int64_t first, std::int64_t last,
                                std::int64_t step) {
  std::vector<std::int64_t> offsets;
  for (std::int64_t at = first; at <= last; at += step) offsets.push_back(at);
  return offsets;
}

std::vector<std::int64_t> Joined(std::vector<std::int64_t> a,
                                 const std::vector<std::int64_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct SkipCase {
  const char* name;
  std::string pattern;
  std::string bytes;
  std::vector<std::int64_t> expected;
};

std::vector<SkipCase> SkipCases() {
  const std::string eight = "RRRRRRRR";
  return {
      {"LoneFirstByteAtLastTestedThenMatchInMargin",
       "RMY",
       Laid(2 * W, {{LastTested(1), "R"}, {FirstInMargin(1), "RMY"}}),
       {FirstInMargin(1)}},
      {"MatchAtLastTestedCarriesWhatIsLeft",
       "RMY",
       Laid(3 * W, {{LastTested(1), "RMY"}, {LastTested(1) + 3, "RMY"}}),
       {LastTested(1), LastTested(1) + 3}},
      {"LongPatternAtLastTestedCarriesOneByte",
       eight,
       Laid(2 * W, {{LastTested(1), eight}, {LastTested(1) + 8, eight}}),
       {LastTested(1), LastTested(1) + 8}},
      {"FirstByteOnlyInTheMargin",
       "RMY",
       Laid(2 * W, {{FirstInMargin(1) + 2, "RMY"}, {W - 1, "R"}}),
       {FirstInMargin(1) + 2}},
      {"OneBytePatternAtEveryWindowEdge",
       "R",
       Laid(3 * W, {{LastTested(1), "RR"},
                    {W - 1, "R"},
                    {LastTested(2), "RR"},
                    {3 * W - 9, "R"},
                    {3 * W - 8, "R"}}),
       {LastTested(1), FirstInMargin(1), W - 1, LastTested(2), FirstInMargin(2),
        3 * W - 9}},
      {"StraddlingMatchAndMatchAtTheFileLastTested",
       "RMY",
       Laid(W + 100, {{W - 2, "RMY"}, {W + 91, "RMY"}}),
       {W - 2, W + 91}},
      {"ShortLastWindowIsNotTested",
       "RMY",
       Laid(W + 2, {{W - 9, "RMY"}, {W - 6, "R"}, {W - 1, "RMY"}}),
       {W - 9}},
      {"MatchAtTheLastPositionOfASearchBlock",
       "RMY",
       Laid(2 * W, {{kBlock - 1, "RMY"}, {2 * kBlock + 1, "RMY"}}),
       {kBlock - 1, 2 * kBlock + 1}},
      {"MatchAtTheFirstPositionOfASearchBlock",
       "RMY",
       Laid(2 * W, {{kBlock, "RMY"}}),
       {kBlock}},
      {"FirstAndLastBytesWithoutTheMiddle",
       "RMY",
       Repeated("RxY", 3 * W) + "RMY" + Laid(20, {}),
       {3 * W}},
      {"NoFirstByteAnywhere", "RMY", Laid(3 * W + 17, {}), {}},
      {"EveryPositionACandidate",
       "RM",
       std::string(2 * W, 'R') + "RM" + Laid(20, {}),
       {2 * W}},
      // Each search after a match starts inside a block already let through.
      {"MatchesOneBehindAnotherOverAWindowEdge", "RM", Repeated("RM", 2 * W),
       Every(0, 2 * W - 10, 2)},
      {"EveryPositionAMatch", "R", std::string(W + 50, 'R'),
       Every(0, W + 50 - 9, 1)},
      {"DenseMatchesThenALoneOneBlocksLater", "RMY",
       Laid(2 * W, {{100, Repeated("RMY", 1800)}, {10 * kBlock + 5, "RMY"}}),
       Joined(Every(100, 100 + 3 * 599, 3), {10 * kBlock + 5})},
  };
}

class ScannerSkipTest : public ScratchDirTest {};

TEST_F(ScannerSkipTest, PassesCarriesAndMatchesAreThoseOfAOnePositionStep) {
  for (const SkipCase& c : SkipCases()) {
    SCOPED_TRACE(c.name);
    WriteFile("scanned", c.bytes);
    const std::vector<Event> model = Trace(OnePositionStep, c.pattern);
    const std::vector<Event> skipping = Trace(MatchStep, c.pattern);
    EXPECT_EQ(MatchOffsets(skipping), c.expected);
    EXPECT_EQ(MatchOffsets(model), c.expected);
    ASSERT_EQ(skipping.size(), model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
      EXPECT_TRUE(skipping[i] == model[i]) << "event " << i;
    }
  }
}

// Bytes of every value, as in real savefiles, with the pattern's first byte
// about once in 256 and a few whole patterns around the window ends.
TEST_F(ScannerSkipTest, AgreesWithAOnePositionStepOverSparseRandomBytes) {
  std::mt19937 random(11);
  for (const std::string pattern : {"RMY", "R", "RRRRRRRR", "RM"}) {
    std::string bytes(6 * W + 333, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    for (std::int64_t window = 1; window <= 5; ++window) {
      const auto at = static_cast<std::size_t>(
          LastTested(window) - 4 + static_cast<std::int64_t>(random() % 12));
      bytes.replace(at, pattern.size(), pattern);
    }
    WriteFile("scanned", bytes);
    SCOPED_TRACE(pattern);
    const std::vector<Event> model = Trace(OnePositionStep, pattern);
    EXPECT_TRUE(Trace(MatchStep, pattern) == model);
    EXPECT_GE(MatchOffsets(model).size(), 5u);
  }
}

}  // namespace
}  // namespace vortrane
