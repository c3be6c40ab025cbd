// Whole copies of a file, each read back before it takes its name, and the
// kept copies beside a file about to be replaced: NAME.bak, NAME.2.bak,
// NAME.3.bak, ... Not for use outside armies/.
#ifndef VORTRANE_ARMIES_KEPT_COPIES_H_
#define VORTRANE_ARMIES_KEPT_COPIES_H_

#include "armies/armies.h"

namespace vortrane {

// Whether the two open files hold the same bytes; both are read from their
// start, through the work buffer.
bool HoldSameBytes(FileHandle a, FileHandle b);

// Writes the bytes of the open file `from`, read from its start, to an
// output for the file `to`, and reads them back; returns the output, for
// the caller to commit. Where `from` was opened by OpenInput and has been
// written since, the run ends as for any changed input.
FileHandle WriteWholeCopy(FileHandle from, const ByteString& to);

struct KeptCopy {
  ByteString name;
  bool made;  // false where the copy held the bytes already
};
// Keeps the bytes of the open file `file` beside `name`, unless a kept copy
// of `name` in any letter case holds them already. A kept copy is never
// replaced: a new one takes the number one above the highest there, so
// that the numbers keep the order the copies were made in.
KeptCopy KeepCopy(FileHandle file, const ByteString& name);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_KEPT_COPIES_H_
