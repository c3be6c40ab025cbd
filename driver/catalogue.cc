// The opening screen and the catalogue of savefiles.
#include "driver/driver.h"

namespace vortrane {

void ShowHelpScreen() { WaitForKey(); }

void ListSavefiles() {}

}  // namespace vortrane
