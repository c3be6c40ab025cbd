// Decoding and encoding of the fuzz targets' inputs.
#include "fuzz/inputs.h"

#include <algorithm>
#include <cstdlib>

#include "scanner/scanner.h"

namespace vortrane {
namespace {

// Enough to carry data across two window edges, and army files past the
// largest size a record can hold.
constexpr std::uint32_t kMaxStretch = 3 * kScanWindowData;
constexpr std::uint32_t kMaxRepeats = 70000;
constexpr std::uint32_t kNoFault = 0x80;
// The scanner target's stretch puts the data from 24 bytes before the
// window's edge to 7 behind it, around the place of the first carry. It
// costs a window's worth of steps, so only one input in eight asks for it.
constexpr std::uint32_t kStretchBase = kScanWindowData - 24;
constexpr std::uint32_t kStretchFlags = 0xE0;

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size)
      : data_(data), size_(size) {}
  // Bytes past the end read as 0.
  std::uint32_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t Word24() {
    std::uint32_t low = Byte(), middle = Byte();
    return low | middle << 8 | Byte() << 16;
  }
  std::string Bytes(std::size_t count) {
    count = std::min(count, size_ - at_);
    std::string bytes(reinterpret_cast<const char*>(data_ + at_), count);
    at_ += count;
    return bytes;
  }
  std::string Rest() { return Bytes(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A count beyond its limit counts as none, so that most random counts are
// small and the inputs that need a long stretch stay the few that ask for
// it.
std::uint32_t AtMost(std::uint32_t count, std::uint32_t limit) {
  return count <= limit ? count : 0;
}

void PutWord24(std::string& out, std::uint32_t value) {
  for (int shift = 0; shift < 24; shift += 8) {
    out.push_back(static_cast<char>(value >> shift & 0xFF));
  }
}

}  // namespace

ScannerInput DecodeScannerInput(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  const std::size_t length = reader.Byte() % 8 + 1;
  const std::uint32_t stretch_code = reader.Byte();
  ScannerInput input;
  input.pattern = reader.Bytes(length);
  input.pattern.resize(length, '\0');
  if ((stretch_code & kStretchFlags) == kStretchFlags) {
    const char filler = (stretch_code & 1) ? input.pattern[0] : '.';
    input.file.assign(kStretchBase + (stretch_code & ~kStretchFlags), filler);
  }
  input.file += reader.Rest();
  return input;
}

std::string EncodeScannerInput(const std::string& pattern,
                               std::uint8_t stretch_code,
                               const std::string& data) {
  if (pattern.empty() || pattern.size() > 8) std::abort();
  return std::string{static_cast<char>(pattern.size() - 1),
                     static_cast<char>(stretch_code)} +
         pattern + data;
}

RunInput DecodeRunInput(const std::uint8_t* data, std::size_t size) {
  Reader reader(data, size);
  const std::uint32_t flags = reader.Byte();
  RunInput input;
  input.build = flags & 1;
  input.save_number = flags >> 1 & 3;
  const std::uint32_t fault = reader.Byte();
  input.failing_operation = (fault & kNoFault) ? 0 : fault + 1;
  const std::uint32_t stretch_at = reader.Word24();
  const std::uint32_t stretch_count = AtMost(reader.Word24(), kMaxStretch);
  const char stretch_byte = static_cast<char>(reader.Byte());
  for (std::uint32_t i = 0; i < (flags >> 3 & 7); ++i) {
    const std::uint32_t given = reader.Byte();
    const std::uint32_t repeats = AtMost(reader.Word24(), kMaxRepeats);
    std::string file = reader.Bytes(given);
    file.append(repeats, file.empty() ? '\0' : file.back());
    input.army_files.push_back(file);
  }
  input.save = reader.Rest();
  input.save.insert(std::min<std::size_t>(stretch_at, input.save.size()),
                    stretch_count, stretch_byte);
  return input;
}

std::string EncodeRunInput(const RunInput& input, std::uint32_t stretch_at,
                           std::uint32_t stretch_count,
                           std::uint8_t stretch_byte) {
  if (input.army_files.size() > kMaxArmyFiles) std::abort();
  std::string out(
      1, static_cast<char>((input.build ? 1 : 0) | input.save_number << 1 |
                           input.army_files.size() << 3));
  out.push_back(static_cast<char>(
      input.failing_operation == 0 ? kNoFault : input.failing_operation - 1));
  PutWord24(out, stretch_at);
  PutWord24(out, stretch_count);
  out.push_back(static_cast<char>(stretch_byte));
  for (const std::string& file : input.army_files) {
    // A long file must end in repeats of one byte.
    const std::size_t given = std::min<std::size_t>(file.size(), 255);
    if (file.size() > given &&
        file.find_first_not_of(file[given - 1], given) != std::string::npos) {
      std::abort();
    }
    out.push_back(static_cast<char>(given));
    PutWord24(out, static_cast<std::uint32_t>(file.size() - given));
    out.append(file, 0, given);
  }
  return out + input.save;
}

}  // namespace vortrane
