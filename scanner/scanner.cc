// The scanner's window, its refills and its pattern step.
//
// When the pass reaches the end margin with more of the file unread, the
// bytes from there on are carried to the front of the window and the window
// is filled up behind them, so an occurrence that straddles two windows is
// still found and no position is visited twice.
#include "scanner/scanner.h"

#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/process.h"
#include "platform/text.h"

namespace vortrane {

ByteString ScanInputName;
ByteString ScanPattern;
std::uint16_t ScanMargin = 8;
Hook ByteHook = nullptr;
Hook MatchHook = nullptr;

std::uint8_t* ScanBuffer = nullptr;
std::uint16_t ScanFill = 0;
std::int32_t ScanPos = 0;
std::int64_t ScanBase = 0;
std::int32_t ScanCarry = 0;
std::int64_t ScanRemaining = 0;

namespace {

constexpr std::string_view kNoMemoryMessage = "Zuwenig Speicher";

// The stretch of window positions that NextMatch filters at once.
constexpr std::int32_t kScanBlock = 256;

// The window index just behind the last block that passed the filter. A
// search that starts before it tests the rest of that block position by
// position instead of filtering it again, so that bytes dense with matches
// cost one filtered block per block, not one per match. The filter only
// lets positions be skipped, so a search may start anywhere in a block.
std::int32_t passed_block_end = 0;

// Where the compiler can choose the widest vector unit when the program
// starts, the search takes it: it then tests twice the bytes per step.
#if defined(__GNUC__) && defined(__x86_64__) && defined(__ELF__)
#define VORTRANE_WIDEST_VECTORS \
  __attribute__((target_clones("avx2", "default")))
#else
#define VORTRANE_WIDEST_VECTORS
#endif

[[noreturn]] void StopWithMessage(std::string_view message) {
  WriteWarningLine(message);
  EndProgram(NoWorkExitCode());
}

// Reads the next bytes directly behind those carried: ScanCarry of them, or
// what is left of the file if that is less.
void Refill(FileHandle file) {
  std::uint8_t* behind_carried = ScanBuffer + ScanFill - ScanCarry + 1;
  if (ScanRemaining < ScanCarry) {
    ReadExactly(file, behind_carried, static_cast<std::size_t>(ScanRemaining));
    ScanFill = static_cast<std::uint16_t>(ScanFill - ScanCarry + ScanRemaining);
    ScanRemaining = 0;
  } else {
    ScanRemaining -= ScanCarry;
    ReadExactly(file, behind_carried, static_cast<std::size_t>(ScanCarry));
  }
}

void Pass() {
  if (ScanFill == 0) return;
  for (ScanPos = 1;; ++ScanPos) {
    ByteHook();
    if (ScanPos >= ScanFill) return;
  }
}

// Carries the bytes from ScanPos on to the front of the window and ends the
// pass, or, at the end of the file, leaves the margin untested.
void CarryOrStop() {
  if (ScanRemaining == 0) return;
  const std::int32_t position = ScanPos;
  std::memmove(ScanBuffer + 1, ScanBuffer + position,
               static_cast<std::size_t>(ScanFill - position + 1));
  ScanBase += position - 1;
  ScanCarry = position - 1;
  ScanPos = ScanFill;
  passed_block_end = 0;
}

// Compares the rest of the pattern from its last byte backwards; the first
// byte is known to be equal.
bool PatternAt(std::int32_t position) {
  const auto* pattern =
      reinterpret_cast<const std::uint8_t*>(ScanPattern.data());
  for (auto k = static_cast<std::int32_t>(ScanPattern.size()); k >= 2; --k) {
    if (ScanBuffer[position + k - 1] != pattern[k - 1]) return false;
  }
  return true;
}

// Whether some position of the block at `from` holds the pattern's first
// byte and, `last_at` further on, its last. Without a branch per byte the
// compiler can test many bytes at once, so a block without a candidate
// costs little more than reading it, however common either byte is alone.
// The bytes are taken 32 at a time, a vector unit's width: a sanitizer
// then checks each load once instead of each byte.
bool BlockMayMatch(const std::uint8_t* from, std::uint8_t first,
                   std::uint8_t last, std::int32_t last_at) {
  using Bytes32 = std::uint8_t __attribute__((vector_size(32)));
  const std::uint8_t* const at_last = from + last_at;
  Bytes32 any = {};
  for (std::int32_t k = 0; k < kScanBlock; k += sizeof(Bytes32)) {
    Bytes32 firsts;
    Bytes32 lasts;
    std::memcpy(&firsts, from + k, sizeof firsts);
    std::memcpy(&lasts, at_last + k, sizeof lasts);
    any |= reinterpret_cast<Bytes32>((firsts == first) & (lasts == last));
  }
  std::uint64_t words[sizeof any / sizeof(std::uint64_t)];
  std::memcpy(words, &any, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) != 0;
}

// The first position from `from` to `to` at which the pattern begins, or 0.
VORTRANE_WIDEST_VECTORS std::int32_t NextMatch(std::int32_t from,
                                               std::int32_t to) {
  const auto last_at = static_cast<std::int32_t>(ScanPattern.size()) - 1;
  const auto first = static_cast<std::uint8_t>(ScanPattern[0]);
  const auto last = static_cast<std::uint8_t>(ScanPattern[last_at]);
  std::int32_t block_end = from < passed_block_end ? passed_block_end : from;
  for (std::int32_t p = from; p <= to; ++p) {
    if (p == block_end) {
      while (p + kScanBlock - 1 <= to &&
             !BlockMayMatch(ScanBuffer + p, first, last, last_at)) {
        p += kScanBlock;
      }
      if (p > to) break;
      block_end = p + kScanBlock;
      passed_block_end = block_end;
    }
    if (ScanBuffer[p] == first && PatternAt(p)) return p;
  }
  return 0;
}

// Scans the open file of `size` bytes through ScanBuffer, then closes it.
void ScanThrough(FileHandle file, std::int64_t size) {
  ScanRemaining = size;
  ScanBase = 0;
  ScanFill = static_cast<std::uint16_t>(
      ScanRemaining < kScanWindowData ? ScanRemaining : kScanWindowData);
  ScanCarry = ScanFill;
  passed_block_end = 0;
  do {
    Refill(file);
    ScanCarry = 0;
    Pass();
  } while (ScanRemaining > 0);
  CloseFile(file);
}

}  // namespace

void ScanFile() {
  if (ScanInputName.empty()) StopWithMessage("Kein Eingabefile!");
  FileHandle file = OpenInput(ScanInputName);
  const std::int64_t size = FileSize(file);
  if (LargestFreeBlock() <= static_cast<std::uint32_t>(kScanBufferSize)) {
    EndForLackOfMemory(kNoMemoryMessage);
  }
  ScanBuffer = AllocateBlock(kScanBufferSize);
  if (ScanBuffer == nullptr) EndForLackOfMemory(kNoMemoryMessage);
  ScanThrough(file, size);
  ReleaseBlock(ScanBuffer);
  ScanBuffer = nullptr;
}

void ScanOpenFile(FileHandle file, std::uint8_t* window) {
  ScanBuffer = window;
  ScanThrough(file, FileSize(file));
  ScanBuffer = nullptr;
}

void MatchStep() {
  const std::int32_t last_tested = ScanFill - ScanMargin;
  if (ScanPos > last_tested) {
    CarryOrStop();
    return;
  }
  // A pattern the end margin cannot hold, or none at all, is never found:
  // testing it would compare bytes beyond those read.
  if (ScanPattern.empty() || ScanPattern.size() > ScanMargin) {
    ScanPos = last_tested;
    return;
  }
  // The positions before the next match cannot start one, so the step passes
  // over all of them in one call. It stops at the last tested position at
  // the latest: the pass then enters the end margin where a step of one
  // position per call would, and carries and refills come out the same.
  const std::int32_t position = NextMatch(ScanPos, last_tested);
  if (position == 0) {
    ScanPos = last_tested;
    return;
  }
  ScanCarry = position - 1;
  ScanPos = position + static_cast<std::int32_t>(ScanPattern.size()) - 1;
  MatchHook();
}

}  // namespace vortrane
