// vortrane: takes the army records of a savefile out into text files, and
// builds a new savefile from them. Without a word on its command line it
// runs its dialogue; with one, the command it names.
#include "driver/driver.h"
#include "platform/process.h"
#include "platform/text.h"

int main(int argc, char** argv) {
  vortrane::PrepareProcess();
  const std::vector<vortrane::ByteString> words =
      vortrane::CommandLineWords(argc, argv);
  if (words.empty()) vortrane::RunVortrane();
  vortrane::RunCommandLine(words);
}
