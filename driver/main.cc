// vortrane: takes the army records of a savefile out into text files, and
// builds a new savefile from them.
#include "driver/driver.h"

int main() { vortrane::RunVortrane(); }
