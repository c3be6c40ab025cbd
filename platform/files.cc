// What the file layer does the same on every side: the end of the run over
// an unusable file, the read that must deliver every byte asked for, and a
// copy between files through a buffer.
#include <algorithm>

#include "platform/internal.h"
#include "platform/platform.h"

namespace vortrane {

void FailOnFile(const ByteString& name, std::string_view reason) {
  WriteWarningLine(name + ": " + std::string(reason));
  EndProgram(TroubleExitCode());
}

void ReadExactly(FileHandle file, std::uint8_t* into, std::size_t count) {
  if (ReadBlock(file, into, count) != count) {
    FailOnFile(FileName(file), "ends sooner than its size said");
  }
}

void CopyThroughBuffer(FileHandle from, FileHandle to, std::int64_t count,
                       std::uint8_t* buffer, std::size_t buffer_size) {
  while (count > 0) {
    const auto chunk = static_cast<std::size_t>(
        std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer_size)));
    ReadExactly(from, buffer, chunk);
    WriteBlock(to, buffer, chunk);
    count -= static_cast<std::int64_t>(chunk);
  }
}

}  // namespace vortrane
