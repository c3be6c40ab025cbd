// What install shares with restore, which puts a backup in the savefile's
// place as install puts a new save there. Not for use outside armies/.
#ifndef VORTRANE_ARMIES_INSTALL_H_
#define VORTRANE_ARMIES_INSTALL_H_

#include <string_view>

#include "armies/kept_copies.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

// What the line says of a savefile that another program wrote at the last
// moment, or while the run read it: the files written before, such as the
// backup just kept, hold its earlier state.
constexpr std::string_view kSaveChangedClause =
    "the files written before are from its earlier state. Run it again";

// How a line names the file that a replace writes over: the savefile's
// name, or where that is a symbolic link, its target followed by the link,
// as the replace goes through the link to its target.
ByteString ReplacedFile(const InputPlace& place);
// Ends the run, replacing nothing, where the savefile's file has other
// names (hard links): those would keep naming the old save.
void RefuseOtherNames(const InputPlace& place);
// Keeps the open savefile as a backup beside its name, unless one holds
// its bytes already, and says which backup holds them.
KeptCopy KeepBackup(FileHandle save, const InputPlace& place);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_INSTALL_H_
