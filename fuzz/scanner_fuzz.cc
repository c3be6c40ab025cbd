// Fuzz target for the scanner: arbitrary file bytes and a pattern of 1 to 8
// bytes. Every offset that MatchStep reports must be one that a plain
// search of the same bytes finds, and none may be missing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/inputs.h"
#include "fuzz/scratch.h"
#include "platform/process.h"
#include "scanner/scanner.h"

namespace vortrane {
namespace {

constexpr char kScannedName[] = "scanned";

std::vector<std::int64_t> reported;

// Compared byte by byte, not with memcmp: the fuzzer traces every memcmp,
// and inputs dense with matches would spend most of their time there.
bool SameBytes(const std::uint8_t* a, const std::uint8_t* b,
               std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

void CheckAndRecordMatch() {
  const std::int32_t length = static_cast<std::int32_t>(ScanPattern.size());
  if (ScanPos - ScanCarry != length) std::abort();
  if (!SameBytes(ScanBuffer + ScanCarry + 1, Bytes(ScanPattern),
                 ScanPattern.size())) {
    std::abort();
  }
  reported.push_back(ScanBase + ScanCarry);
}

std::uint64_t Word(const std::uint8_t* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// Occurrences from left to right that do not overlap, none beginning in the
// file's last ScanMargin bytes. Each tested position is compared in one
// step, as eight bytes of which those past the pattern are masked: the
// margin is eight bytes, so all eight lie in the file.
std::vector<std::int64_t> PlainSearch(const std::string& bytes,
                                      std::string pattern) {
  std::vector<std::int64_t> offsets;
  const std::size_t length = pattern.size();
  std::string mask(8, '\0');
  mask.replace(0, length, length, '\xFF');
  pattern.resize(8, '\0');
  const std::uint64_t mask_word = Word(Bytes(mask));
  const std::uint64_t wanted = Word(Bytes(pattern));
  for (std::size_t p = 0; p + ScanMargin < bytes.size();) {
    if ((Word(Bytes(bytes) + p) & mask_word) == wanted) {
      offsets.push_back(static_cast<std::int64_t>(p));
      p += length;
    } else {
      ++p;
    }
  }
  return offsets;
}

}  // namespace
}  // namespace vortrane

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vortrane;
  EnterScratchDirectory();
  const ScannerInput input = DecodeScannerInput(data, size);
  PutFile(kScannedName, input.file);
  reported.clear();
  ScanInputName = kScannedName;
  ScanPattern = input.pattern;
  ByteHook = MatchStep;
  MatchHook = CheckAndRecordMatch;
  // Each input is a run of its own, over a file written for it.
  BeginRun();
  ScanFile();
  if (reported != PlainSearch(input.file, input.pattern)) std::abort();
  return 0;
}
