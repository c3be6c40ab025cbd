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
// Calls after the first do nothing. The targets call it with their first
// input, not before: libFuzzer's -jobs writes each job's log into the
// directory it was started in.
void EnterScratchDirectory();
void PutFile(const std::string& name, std::string_view bytes);
// Whether the file holds exactly `bytes`; false where there is no such
// file.
bool FileHolds(const std::string& name, std::string_view bytes);
// The names in the current directory, sorted, in place of those `names`
// held: a vector that has room for them takes no memory.
void Names(std::vector<std::string>* names);

}  // namespace vortrane

#endif  // VORTRANE_FUZZ_SCRATCH_H_
