// What the fuzz targets share: a scratch directory to run in, and plain
// file access that does not go through the program's own file layer.
#ifndef VORTRANE_FUZZ_SCRATCH_H_
#define VORTRANE_FUZZ_SCRATCH_H_

#include <string>
#include <string_view>
#include <vector>

namespace vortrane {

// Makes a fresh directory the current one for the rest of the process and
// removes it at exit; the console output of the procedures goes nowhere.
void EnterScratchDirectory();
// Removes every file of the current directory.
void ClearDirectory();
void PutFile(const std::string& name, std::string_view bytes);
// The whole file, or nothing when there is no such file.
bool GetFile(const std::string& name, std::string* bytes);
// The names in the current directory, sorted.
std::vector<std::string> Names();

}  // namespace vortrane

#endif  // VORTRANE_FUZZ_SCRATCH_H_
