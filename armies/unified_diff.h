// The unified diff of two texts, as `diff -u` writes it under labels of its
// own, written through the console: lines end at LF and are shown without
// their line ends, so a line whose end alone has changed is told apart by
// a note behind its hunk. Not for use outside armies/.
#ifndef VORTRANE_ARMIES_UNIFIED_DIFF_H_
#define VORTRANE_ARMIES_UNIFIED_DIFF_H_

#include <string_view>

namespace vortrane {

// One of the two texts compared, and the name its header gives it.
struct DiffSide {
  std::string_view label;
  std::string_view text;
};

// Writes the headers and the hunks, with three lines of context, of the
// changes that make `from` into `to`; nothing where the texts are equal.
void WriteUnifiedDiff(const DiffSide& from, const DiffSide& to);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_UNIFIED_DIFF_H_
