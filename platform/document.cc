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

void FinishDocument(int code) {
  if (!document_finish) return;
  const std::function<void(int)> finish = std::exchange(document_finish, {});
  document_take = {};
  GiveReserveBack();
  finish(code);
}

bool TakeLackOfMemoryLine(std::string_view line) {
  if (!document_finish) return false;
  GiveReserveBack();
  return TakeDocumentLine(line);
}

}  // namespace vortrane
