// The scanner's window, its refills and its pattern step.
//
// When the pass reaches the end margin with more of the file unread, the
// bytes from there on are carried to the front of the window and the window
// is filled up behind them, so an occurrence that straddles two windows is
// still found and no position is visited twice.
#include "scanner/scanner.h"

#include <cstring>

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

[[noreturn]] void StopWithMessage(std::string_view message) {
  WriteLine(message);
  EndProgram(0);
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
}

}  // namespace

void ScanFile() {
  if (ScanInputName.empty()) StopWithMessage("Kein Eingabefile!");
  FileHandle file = OpenInput(ScanInputName);
  ScanRemaining = FileSize(file);
  ScanBase = 0;
  ScanFill = static_cast<std::uint16_t>(
      ScanRemaining < kScanWindowData ? ScanRemaining : kScanWindowData);
  ScanCarry = ScanFill;
  if (LargestFreeBlock() <= static_cast<std::uint32_t>(kScanBufferSize)) {
    StopWithMessage("Zuwenig Speicher");
  }
  ScanBuffer = AllocateBlock(kScanBufferSize);
  if (ScanBuffer == nullptr) StopWithMessage("Zuwenig Speicher");
  do {
    Refill(file);
    ScanCarry = 0;
    Pass();
  } while (ScanRemaining > 0);
  CloseFile(file);
  ReleaseBlock(ScanBuffer);
  ScanBuffer = nullptr;
}

void MatchStep() {
  const std::int32_t last_tested = ScanFill - ScanMargin;
  if (ScanPos > last_tested) {
    CarryOrStop();
    return;
  }
  const auto* pattern = reinterpret_cast<const std::uint8_t*>(ScanPattern.data());
  const std::int32_t length = static_cast<std::int32_t>(ScanPattern.size());
  // A position whose byte is not the pattern's first cannot start a match,
  // so the step goes straight to the next one that can. It stops at the last
  // tested position at the latest: the pass then enters the end margin where
  // a byte-by-byte step would, and carries and refills come out the same.
  const void* candidate = std::memchr(
      ScanBuffer + ScanPos, pattern[0],
      static_cast<std::size_t>(last_tested - ScanPos + 1));
  if (candidate == nullptr) {
    ScanPos = last_tested;
    return;
  }
  const auto position = static_cast<std::int32_t>(
      static_cast<const std::uint8_t*>(candidate) - ScanBuffer);
  ScanPos = position;
  for (std::int32_t k = length; k >= 1; --k) {
    if (ScanBuffer[position + k - 1] != pattern[k - 1]) return;
  }
  ScanCarry = position - 1;
  ScanPos = position + length - 1;
  MatchHook();
}

}  // namespace vortrane
