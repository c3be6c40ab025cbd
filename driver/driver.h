// The program driver: the one pass of the dialogue, from the opening screen
// to the end of the run.
#ifndef VORTRANE_DRIVER_DRIVER_H_
#define VORTRANE_DRIVER_DRIVER_H_

#include <string_view>

#include "platform/platform.h"

namespace vortrane {

// The save-prompt answer, trimmed.
extern ByteString SaveNumberText;

// Runs the whole dialogue and ends the program; never returns.
[[noreturn]] void RunVortrane();
// Scans SaveName for the army tags, entering each in the army index.
void FindArmyTags();

// Removes blanks and tabs from both ends.
ByteString TrimBlanks(std::string_view text);
// An optional sign, then decimal digits within the signed 32-bit range or
// "$" and hexadecimal digits of at most 32 significant bits.
bool IsValidSaveNumber(std::string_view text);
// A mode answer that holds "b" or "B" anywhere asks for build mode.
bool AsksForBuild(std::string_view answer);

// The opening screen: banner, help text, and a key press.
void ShowHelpScreen();
// Every savefile of the current directory with its mission name and money.
void ListSavefiles();
// The catalogue's order: letters without regard to case, runs of digits by
// their value, so that savegame.2 comes before savegame.10.
bool ComesBeforeInCatalogue(std::string_view a, std::string_view b);

}  // namespace vortrane

#endif  // VORTRANE_DRIVER_DRIVER_H_
