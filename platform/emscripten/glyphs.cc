// The console's code page 437 table, handed to the page: it shows army
// texts with the glyphs the console shows, and encodes edits back by the
// same table.
#include <emscripten/emscripten.h>

#include <cstdint>
#include <string>

#include "platform/internal.h"

namespace {

std::string glyph;

}  // namespace

// The UTF-8 form of the byte's glyph, ended by a NUL.
extern "C" EMSCRIPTEN_KEEPALIVE const char* VortraneGlyph(int byte) {
  glyph.clear();
  vortrane::AppendCp437AsUtf8(static_cast<std::uint8_t>(byte), glyph);
  return glyph.c_str();
}
