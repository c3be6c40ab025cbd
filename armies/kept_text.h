// The player's text kept beside its army file where an edit could not
// take it in. Not for use outside armies/.
#ifndef VORTRANE_ARMIES_KEPT_TEXT_H_
#define VORTRANE_ARMIES_KEPT_TEXT_H_

#include <string_view>

#include "platform/text.h"

namespace vortrane {

// Puts `text` beside the army file `name` as NAME.edit.txt, else
// NAME.edit.2.txt, NAME.edit.3.txt, ..., numbered as kept copies are: one
// above the highest there in any letter case, and never over an entry of
// any kind. Returns the name it took.
ByteString KeepEditedText(std::string_view text, const ByteString& name);

}  // namespace vortrane

#endif  // VORTRANE_ARMIES_KEPT_TEXT_H_
