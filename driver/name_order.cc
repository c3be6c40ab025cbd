// The order of the catalogue: the order a person expects of names such as
// savegame.2 and savegame.10, and of an install's backups by their number.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "platform/files.h"

namespace vortrane {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The run of digits that starts at `at`, without its leading zeros; `at`
// moves behind the run.
std::string_view DigitRun(std::string_view name, std::size_t* at) {
  std::size_t start = *at;
  while (*at < name.size() && IsDigit(name[*at])) ++*at;
  while (start + 1 < *at && name[start] == '0') ++start;
  return name.substr(start, *at - start);
}

// Negative, zero or positive, as a comes before, with or after b.
int CompareDigitRuns(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

bool ReadsBefore(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      int order = CompareDigitRuns(DigitRun(a, &i), DigitRun(b, &j));
      if (order != 0) return order < 0;
      continue;
    }
    char x = LowerAscii(a[i++]);
    char y = LowerAscii(b[j++]);
    if (x != y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    }
  }
  if (i < a.size() || j < b.size()) return j < b.size();
  // Names that read alike, such as savegame.2 and SAVEGAME.02, still need a
  // fixed order.
  return a < b;
}

constexpr std::string_view kBackupSuffix = ".bak";
constexpr std::string_view kFirstBackupNumber = ".1";

bool HasBackupSuffix(std::string_view name) {
  return name.size() > kBackupSuffix.size() &&
         SameNameInAnyCase(name.substr(name.size() - kBackupSuffix.size()),
                           kBackupSuffix);
}

// The first backup of a savefile, savegame.3.bak, is number 1 of them: it
// reads as savegame.3.1.bak would, before savegame.3.2.bak.
std::string ReadAs(std::string_view name) {
  std::string read(name);
  if (!HasBackupSuffix(name)) return read;
  const std::string_view stem =
      name.substr(0, name.size() - kBackupSuffix.size());
  if (std::count(stem.begin(), stem.end(), '.') == 1) {
    read.insert(stem.size(), kFirstBackupNumber);
  }
  return read;
}

}  // namespace

bool ComesBeforeInCatalogue(std::string_view a, std::string_view b) {
  const std::string read_a = ReadAs(a);
  const std::string read_b = ReadAs(b);
  return read_a != read_b ? ReadsBefore(read_a, read_b) : a < b;
}

}  // namespace vortrane
