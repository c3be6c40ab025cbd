// Fuzz target for the scanner: arbitrary file bytes and a pattern of 1 to 8
// bytes. Every offset that MatchStep reports must be one that a plain
// search of the same bytes finds, and none may be missing.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/inputs.h"
#include "fuzz/scratch.h"
#include "scanner/scanner.h"

namespace vortrane {
namespace {

constexpr char kScannedName[] = "scanned";

std::vector<std::int64_t> reported;

void CheckAndRecordMatch() {
  const std::int32_t length = static_cast<std::int32_t>(ScanPattern.size());
  if (ScanPos - ScanCarry != length) std::abort();
  if (std::memcmp(ScanBuffer + ScanCarry + 1, ScanPattern.data(),
                  ScanPattern.size()) != 0) {
    std::abort();
  }
  reported.push_back(ScanBase + ScanCarry);
}

// Occurrences from left to right that do not overlap, none beginning in the
// file's last ScanMargin bytes.
std::vector<std::int64_t> PlainSearch(const std::string& bytes,
                                      const std::string& pattern) {
  std::vector<std::int64_t> offsets;
  for (std::size_t p = 0; p + ScanMargin < bytes.size();) {
    if (bytes[p] == pattern[0] &&
        bytes.compare(p, pattern.size(), pattern) == 0) {
      offsets.push_back(static_cast<std::int64_t>(p));
      p += pattern.size();
    } else {
      ++p;
    }
  }
  return offsets;
}

}  // namespace
}  // namespace vortrane

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vortrane::EnterScratchDirectory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  using namespace vortrane;
  const ScannerInput input = DecodeScannerInput(data, size);
  PutFile(kScannedName, input.file);
  reported.clear();
  ScanInputName = kScannedName;
  ScanPattern = input.pattern;
  ByteHook = MatchStep;
  MatchHook = CheckAndRecordMatch;
  ScanFile();
  if (reported != PlainSearch(input.file, input.pattern)) std::abort();
  return 0;
}
