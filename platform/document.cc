// A run reported in one document for a script: its warning lines and its
// end go to the document's procedures in place of the console, and a
// memory reserve stands by for the document of a run that memory ends.
#include "platform/process.h"

#include <utility>

#include "platform/internal.h"
#include "platform/memory.h"

namespace vortrane {
namespace {

// Enough for the document of every line a check can find.
constexpr std::size_t kDocumentReserveSize = 64 * 1024;
// Room for the longest line of a document, a name or a message of
// kMaxTextLength characters each escaped, so that no line written takes
// memory and the document never goes out in part.
constexpr std::size_t kDocumentLineRoom = 4096;

DocumentLine document_take;
std::function<void(int)> document_finish;
ByteString failed_file;
std::uint8_t* reserve = nullptr;

void GiveReserveBack() {
  ReleaseBlock(reserve);
  reserve = nullptr;
}

}  // namespace

void ReportInOneDocument(DocumentLine take, std::function<void(int)> finish) {
  document_take = std::move(take);
  document_finish = std::move(finish);
  if (reserve == nullptr) reserve = AllocateBlock(kDocumentReserveSize);
}

void NameFailedFile(const ByteString& name) { failed_file = name; }

bool TakeDocumentLine(std::string_view line) {
  const ByteString file = std::exchange(failed_file, {});
  if (!document_take) return false;
  document_take(file, line);
  return true;
}

// A lack of memory while the document is written calls this once more,
// with the line of it taken: the reserve given back, the document is
// written again from its start.
void FinishDocument(int code) {
  if (!document_finish) return;
  GiveReserveBack();
  pending_console_output.reserve(kDocumentLineRoom);
  document_finish(code);
  document_finish = {};
  document_take = {};
}

bool TakeLackOfMemoryLine(std::string_view line) {
  if (!document_finish) return false;
  GiveReserveBack();
  pending_console_output.clear();
  return TakeDocumentLine(line);
}

}  // namespace vortrane
