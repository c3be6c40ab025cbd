// How the fuzz targets read their inputs, and how the seed corpus writes
// them: a few bytes of settings, then the files.
//
// The scanner target: byte 0 gives the pattern's length (byte % 8 + 1);
// byte 1 places the data: with its top three bits set, the data stand
// behind a stretch of filler that brings them to the window's edge, and the
// low five bits move them by one byte each; then the pattern;
// then the file's data.
//
// The run target: byte 0 holds the mode (bit 0 set: build), the save number
// (bits 1 and 2) and the number of army files to write (bits 3 to 5); byte
// 1 the file operation to fail (with bit 7 clear: the operation numbered by
// the other bits, plus one; with it set, none); bytes 2 to 8 a stretch of
// one byte value inserted into the savefile (offset and count, 24 bits
// each, and the byte); then each army file (a count of given bytes, 24 bits
// of repeats of the last of them, the given bytes); the rest is the
// savefile. A count of repeats or of stretch bytes beyond its limit
// means none.
#ifndef VORTRANE_FUZZ_INPUTS_H_
#define VORTRANE_FUZZ_INPUTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vortrane {

struct ScannerInput {
  std::string pattern;
  std::string file;
};

ScannerInput DecodeScannerInput(const std::uint8_t* data, std::size_t size);
// `stretch_code` is byte 1 as described above.
std::string EncodeScannerInput(const std::string& pattern,
                               std::uint8_t stretch_code,
                               const std::string& data);

// The save numbers a run can be given.
constexpr const char* kFuzzSaveNumbers[] = {"3", "12", "+7", "$1f"};
constexpr int kMaxArmyFiles = 7;

struct RunInput {
  bool build = false;
  int save_number = 0;                  // index into kFuzzSaveNumbers
  std::uint32_t failing_operation = 0;  // 1 to 128; 0 for none
  std::vector<std::string> army_files;
  std::string save;
};

RunInput DecodeRunInput(const std::uint8_t* data, std::size_t size);
// A stretch of `stretch_count` bytes `stretch_byte` is inserted into the
// savefile at `stretch_at`.
std::string EncodeRunInput(const RunInput& input, std::uint32_t stretch_at,
                           std::uint32_t stretch_count,
                           std::uint8_t stretch_byte);

}  // namespace vortrane

#endif  // VORTRANE_FUZZ_INPUTS_H_
