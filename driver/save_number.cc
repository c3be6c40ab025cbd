// The answers of the dialogue: trimming, the save-number rule, the mode.
#include <cstdint>
#include <limits>

#include "driver/driver.h"
#include "platform/text.h"

namespace vortrane {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Eight hexadecimal digits are 32 bits.
constexpr std::size_t kMaxHexDigits = 8;

// Leading zeros do not count towards the eight: $0000000001F has two significant digits and is
// valid, and so is $0, with none. A bad digit anywhere makes the text malformed, even behind a
// ninth digit.
SaveNumberForm HexForm(std::string_view digits) {
  if (digits.empty()) return SaveNumberForm::kMalformed;
  std::size_t significant = 0;
  for (char c : digits) {
    if (HexValue(c) < 0) return SaveNumberForm::kMalformed;
    if (significant > 0 || c != '0') ++significant;
  }
  return significant <= kMaxHexDigits ? SaveNumberForm::kValid
                                      : SaveNumberForm::kOutOfRange;
}

// The value stops growing once past the limit, so that no run of digits
// overflows it; the digits behind are still checked.
SaveNumberForm DecimalForm(std::string_view digits, bool negative) {
  if (digits.empty()) return SaveNumberForm::kMalformed;
  // The sign is already off, so the limit is a magnitude: 2147483648 behind a minus, else
  // 2147483647. The minimum is widened before it is negated, since its magnitude does not fit in
  // 32 bits.
  const std::int64_t limit =
      negative
          ? -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min())
          : std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return SaveNumberForm::kMalformed;
    // The largest value reached is 2147483648 * 10 + 9, far inside 64 bits.
    if (value <= limit) value = value * 10 + (c - '0');
  }
  return value <= limit ? SaveNumberForm::kValid : SaveNumberForm::kOutOfRange;
}

}  // namespace

// Blanks inside the text stay, and the number rule then finds it malformed.
ByteString TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return ByteString(text);
}

// One sign at most is taken off: "+-5" leaves "-5", which is malformed. Before "$" a sign is
// accepted but does not change the range.
SaveNumberForm SaveNumberFormOf(std::string_view text) {
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    text.remove_prefix(1);
  }
  if (!text.empty() && text.front() == '$') return HexForm(text.substr(1));
  return DecimalForm(text, negative);
}

bool IsValidSaveNumber(std::string_view text) {
  return SaveNumberFormOf(text) == SaveNumberForm::kValid;
}

// The letter counts anywhere in the answer; an empty answer gives false.
bool AsksForBuild(std::string_view answer) {
  return answer.find_first_of("bB") != std::string_view::npos;
}

}  // namespace vortrane
