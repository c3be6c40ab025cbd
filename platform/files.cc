// What the file layer does the same on every side: the end of the run over
// an unusable file, and the read that must deliver every byte asked for.
#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {

void FailOnFile(const ByteString& name, std::string_view reason) {
  WriteWarningLine(name + ": " + std::string(reason));
  EndProgram(1);
}

void ReadExactly(FileHandle file, std::uint8_t* into, std::size_t count) {
  if (ReadBlock(file, into, count) != count) {
    FailOnFile(FileName(file), "ends sooner than its size said");
  }
}

}  // namespace vortrane
