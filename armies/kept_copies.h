// Whole copies of a file, each read back before it takes its name, and the
// kept copies beside a file about to be replaced: NAME.bak, NAME.2.bak,
// NAME.3.bak, ... Not for use outside armies/.
#ifndef VORTRANE_ARMIES_KEPT_COPIES_H_
#define VORTRANE_ARMIES_KEPT_COPIES_H_

#include <optional>
#include <string_view>

#include "armies/armies.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

// Whether the two open files hold the same bytes; both are read from their
// start, through the work buffer.
bool HoldSameBytes(FileHandle a, FileHandle b);

// Writes the bytes of the open file `from`, read from its start, to an
// output for `to`, and reads them back; returns the output, for the caller
// to commit. The output replaces the file the run read under `to` as
// `*replaced` (CreateReplacement); where `replaced` is null it is a kept
// copy, which takes `from`'s permissions and time of last writing too.
// Where `from` was opened by OpenInput and has been written since, the run
// ends as for any changed input.
FileHandle WriteWholeCopy(FileHandle from, const ByteString& to,
                          const FileState* replaced);

// As WriteWholeCopy with `replaced`, for a copy that stands for `from`, as
// a backup put back does: it takes `from`'s permissions and time of last
// writing too, not those of the file it replaces.
FileHandle WriteStandInCopy(FileHandle from, const ByteString& to,
                            const FileState& replaced);

// The number that `found` holds between `opening` and `closing`, in any
// letter case: 1 where nothing stands between them, N for "." and N from
// 2 on, without leading zeros; none for any other name. Kept copies and
// kept texts are numbered so.
std::optional<int> NumberBetween(std::string_view found,
                                 std::string_view opening,
                                 std::string_view closing);
// The number of `found` as a kept copy of `name`: 1 for NAME.bak, N for
// NAME.N.bak.
std::optional<int> KeptCopyNumber(std::string_view found,
                                  std::string_view name);

struct KeptCopy {
  ByteString name;
  bool made;  // false where the copy held the bytes already
};
// Keeps the bytes of the open file `file` beside `name`, unless a kept copy
// of `name` in any letter case holds them already. A kept copy is never
// replaced: a new one takes the number one above the highest there, counted
// over every entry under such a name whatever it is, so that the numbers
// keep the order the copies were made in; only a regular file there, not a
// link and not `file` itself, is compared.
KeptCopy KeepCopy(FileHandle file, const ByteString& name);

// Commits `out`, a replacement for `name`, where the name still holds what
// the run read. Where it does not, what another program wrote there stays,
// an earlier state that the newest one took the name from is kept as a
// kept copy, and the run ends with one line; `clause` says on it what
// stands.
void CommitOverRead(FileHandle out, const ByteString& name,
                    std::string_view clause);
// The two halves of CommitOverRead, for a caller that has more to say
// before the line: the commit, which returns whether `out` is in place, and
// the line with its `clause`.
bool CommitIfAsRead(FileHandle out, const ByteString& name);
[[noreturn]] void FailOnChangeBeforeReplacing(const ByteString& name,
                                              std::string_view clause);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_KEPT_COPIES_H_
