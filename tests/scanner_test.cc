// The scanner over small built files: the end margin, refills, matches that
// straddle two windows, and its two stops.
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/process.h"
#include "platform/testing.h"
#include "scanner/scanner.h"
#include "tests/fixture.h"

namespace vortrane {
namespace {

// Runs ScanFile over small files and compares the offsets it reports with written lists or with a
// plain search. Scan writes the file, sets the scanner's globals and hooks, and starts a run; each
// step then goes through CountingStep to MatchStep, which hands matches to RecordOffset. The hooks
// leave their results in two shared vectors, which Scan clears before each scan.
constexpr std::int64_t W = kScanWindowData;

std::vector<std::int64_t> found;
std::vector<std::uint16_t> pass_fills;

void RecordOffset() {
  // Positions in the window count from 1. At a match ScanCarry is the number of window bytes
  // before it and ScanPos stands on its last byte, so their difference is the pattern length: RMY
  // at the window's start gives 3 - 0.
  ASSERT_EQ(ScanPos - ScanCarry, static_cast<std::int32_t>(ScanPattern.size()));
  found.push_back(ScanBase + ScanCarry);
}

void CountingStep() {
  // A pass starts at position 1, so each window's fill is noted once, before MatchStep can move
  // the position.
  if (ScanPos == 1) pass_fills.push_back(ScanFill);
  MatchStep();
}

class ScannerTest : public ScratchDirTest {
 protected:
  std::vector<std::int64_t> Scan(const std::string& bytes,
                                 const std::string& pattern = "RMY") {
    WriteFile("scanned", bytes);
    found.clear();
    pass_fills.clear();
    ScanInputName = "scanned";
    ScanPattern = pattern;
    ByteHook = CountingStep;
    MatchHook = RecordOffset;
    // Each scan is a run of its own, over a file written for it.
    BeginRun();
    ScanFile();
    return found;
  }
};

// What the scanner must find: non-overlapping occurrences from left to
// right, none beginning in the last eight bytes.
std::vector<std::int64_t> PlainSearch(const std::string& bytes,
                                      const std::string& pattern) {
  std::vector<std::int64_t> offsets;
  // Adding to p instead of subtracting from the size keeps files under eight bytes from wrapping
  // the unsigned value. With nine bytes only p = 0 is tried.
  for (std::size_t p = 0; p + 8 < bytes.size();) {
    if (bytes.compare(p, pattern.size(), pattern) == 0) {
      offsets.push_back(static_cast<std::int64_t>(p));
      p += pattern.size();
    } else {
      ++p;
    }
  }
  return offsets;
}

std::string Filler(std::size_t size) { return std::string(size, '.'); }

// Overwrites and does not insert, so the file keeps its size, provided that the pattern fits
// between the offset and the end.
std::string WithPatternAt(std::string bytes, std::vector<std::size_t> offsets,
                          const std::string& pattern = "RMY") {
  for (std::size_t offset : offsets) bytes.replace(offset, pattern.size(), pattern);
  return bytes;
}

using Offsets = std::vector<std::int64_t>;

TEST_F(ScannerTest, NothingIsTestedInTheLastEightBytes) {
  EXPECT_EQ(Scan(""), Offsets{});
  EXPECT_TRUE(pass_fills.empty());
  for (std::size_t size = 3; size <= 8; ++size) {
    EXPECT_EQ(Scan(WithPatternAt(Filler(size), {0})), Offsets{}) << size;
  }
  // Nine bytes are the smallest file with a tested position: offset 0 has exactly eight bytes
  // behind it.
  EXPECT_EQ(Scan(WithPatternAt(Filler(9), {0})), Offsets{0});
  EXPECT_EQ(Scan(WithPatternAt(Filler(9), {1})), Offsets{});
  EXPECT_EQ(Scan(WithPatternAt(Filler(100), {91})), Offsets{91});
  EXPECT_EQ(Scan(WithPatternAt(Filler(100), {92})), Offsets{});
}

TEST_F(ScannerTest, AFullWindowIsScannedInOnePass) {
  EXPECT_EQ(Scan(WithPatternAt(Filler(W), {0, W - 9})), (Offsets{0, W - 9}));
  EXPECT_EQ(pass_fills, std::vector<std::uint16_t>{W});
}

TEST_F(ScannerTest, OneByteMoreThanAWindowNeedsASecondPassOfNineBytes) {
  // The first pass tests offsets up to W - 9 and carries eight bytes. With the one new byte the
  // second window holds nine, just enough to test its first position, W - 8.
  EXPECT_EQ(Scan(WithPatternAt(Filler(W + 1), {W - 8})), Offsets{W - 8});
  EXPECT_EQ(pass_fills, (std::vector<std::uint16_t>{W, 9}));
  EXPECT_EQ(Scan(WithPatternAt(Filler(W + 1), {W - 7})), Offsets{});
}

TEST_F(ScannerTest, MatchesAtAndAcrossARefillKeepTheirOffsets) {
  EXPECT_EQ(Scan(WithPatternAt(Filler(W + 7), {W - 8, W - 2})),
            (Offsets{W - 8, W - 2}));
  // The second window covers offsets W - 8 to 2W - 9 and carries at 2W - 16.
  EXPECT_EQ(Scan(WithPatternAt(Filler(3 * W), {W - 1, 2 * W - 16, 2 * W - 10})),
            (Offsets{W - 1, 2 * W - 16, 2 * W - 10}));
}

TEST_F(ScannerTest, ALastWindowOfFewerThanNineBytesIsNotTested) {
  // The match at W - 9 leaves six bytes to carry; with the two new ones the
  // last window has eight.
  EXPECT_EQ(Scan(WithPatternAt(Filler(W + 2), {W - 9, W - 6})), Offsets{W - 9});
  // The second window is still loaded and stepped through once, but the pattern at its start goes
  // unreported, since no position there has eight bytes behind it.
  EXPECT_EQ(pass_fills, (std::vector<std::uint16_t>{W, 8}));
}

TEST_F(ScannerTest, OverlappingCandidatesGiveOnlyTheFirst) {
  // The match at 1 uses up offsets 1 and 2, so the candidate at 2 is passed over and the search
  // goes on at 3.
  EXPECT_EQ(Scan("xaaaa" + Filler(8), "aa"), (Offsets{1, 3}));
  EXPECT_EQ(Scan("RMYRMY" + Filler(8)), (Offsets{0, 3}));
}

TEST_F(ScannerTest, FindsWhatAPlainSearchFindsOverManyWindows) {
  std::mt19937 random(7);
  for (const std::string pattern : {"RMY", "R", "RRRRRRRR", "RM"}) {
    std::string bytes(5 * W + 1234, '.');
    // Four letters make partial and adjacent matches frequent, also around the window ends. The
    // index stays below 4, so the literal's closing null is never picked.
    for (char& c : bytes) c = "RMY."[random() % 4];
    EXPECT_EQ(Scan(bytes, pattern), PlainSearch(bytes, pattern)) << pattern;
  }
}

TEST_F(ScannerTest, APatternTheMarginCannotHoldIsNeverFound) {
  const std::string bytes = "123456789" + std::string(100, '.') + "123456789";
  for (const char* pattern : {"", "123456789"}) {
    EXPECT_EQ(Scan(bytes, pattern), std::vector<std::int64_t>{}) << pattern;
  }
  // Eight bytes is the longest pattern that works. The second copy starts at 9 + 100 = 109, the
  // last tested offset of this 118-byte file.
  EXPECT_EQ(Scan(bytes, "12345678"), (std::vector<std::int64_t>{0, 109}));
}

TEST_F(ScannerTest, EndsTheRunOnAnEmptyNameOrTooLittleMemory) {
  ScanInputName.clear();
  EXPECT_EQ(RunInChild(ScanFile, "").output, "Kein Eingabefile!\n");
  WriteFile("scanned", "RMY.........");
  ScanInputName = "scanned";
  ScanPattern = "RMY";
  ByteHook = MatchStep;
  MatchHook = RecordOffset;
  // The two sizes are neighbours on either side of the limit: 64513 ends the run, 64514 lets it go
  // on.
  SetLargestFreeBlockForTesting(64513);
  RunResult low = RunInChildWithErrors(ScanFile, "");
  EXPECT_EQ(low.errors, "Zuwenig Speicher\n");
  EXPECT_EQ(low.exit_code, 1);
  SetLargestFreeBlockForTesting(64514);
  // The line written after ScanFile shows that it returned and did not end the child.
  RunResult enough = RunInChild([] { ScanFile(); WriteLine("scanned"); }, "");
  EXPECT_EQ(enough.output, "scanned\n");
}

TEST_F(ScannerTest, AFileThatCannotBeOpenedEndsTheRunNamingIt) {
  ScanInputName = "savegame.9";
  RunResult run = RunInChild(ScanFile, "");
  EXPECT_EQ(run.output, "savegame.9: cannot open: No such file or directory\n");
  EXPECT_EQ(run.exit_code, 1);
}

}  // namespace
}  // namespace vortrane
