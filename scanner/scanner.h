// The chunked pattern scanner: reads one file through a window and calls
// ByteHook for every position of the window in turn. Its own step,
// MatchStep, reports each occurrence of ScanPattern through MatchHook.
//
// The scanner knows nothing of savefiles. Its caller sets the settings and
// both hooks, then calls ScanFile; the hooks and the scanner speak only
// through the state below.
#ifndef VORTRANE_SCANNER_SCANNER_H_
#define VORTRANE_SCANNER_SCANNER_H_

#include <cstdint>

#include "platform/files.h"
#include "platform/text.h"

namespace vortrane {

using Hook = void (*)();

// The window holds its data at indexes 1 to ScanFill; index 0 lies before
// the data, so that ScanCarry stays inside the block when a match begins at
// index 1.
constexpr std::int32_t kScanBufferSize = 64513;
constexpr std::int32_t kScanWindowData = kScanBufferSize - 1;

// Settings, left as the caller set them.
extern ByteString ScanInputName;
extern ByteString ScanPattern;  // 1 to ScanMargin bytes, for MatchStep
extern std::uint16_t ScanMargin;
extern Hook ByteHook;
extern Hook MatchHook;

// State, readable by the hooks while ScanFile runs.
extern std::uint8_t* ScanBuffer;
extern std::uint16_t ScanFill;       // data bytes in the window
extern std::int32_t ScanPos;         // window index being examined
extern std::int64_t ScanBase;        // file offset of window index 1
extern std::int32_t ScanCarry;       // see ByteHook and MatchHook below
extern std::int64_t ScanRemaining;   // bytes of the file not yet read

// Scans the file named ScanInputName. An empty name ends the program with
// a message and exit code 0, too little memory for the window with one and
// exit code 1.
//
// ByteHook is called with ScanPos set; after it returns, the pass ends if
// ScanPos equals ScanFill, else ScanPos advances by one. A hook may advance
// ScanPos to skip positions, never beyond ScanFill. While ScanRemaining is
// above 0 it must, before the pass ends, move the bytes still to be
// examined to index 1 on, set ScanCarry to the number of bytes given up and
// add it to ScanBase.
void ScanFile();
// Scans a file already open, from its start, through `window`, a block of
// kScanBufferSize bytes that the caller lends, and closes the file. The
// settings and hooks are used as by ScanFile; ScanInputName is not.
void ScanOpenFile(FileHandle file, std::uint8_t* window);

// The standard ByteHook. It passes over the positions that cannot begin a
// match in one call, never into the end margin, so it is called far less
// often than once per position. While MatchHook runs, the match occupies window
// indexes ScanCarry + 1 to ScanPos, and its first byte lies at file offset
// ScanBase + ScanCarry. Matches come in ascending order and never overlap;
// none is reported that begins within the file's last ScanMargin bytes.
// MatchHook may overwrite window indexes ScanCarry to ScanPos and must leave
// all else unchanged.
void MatchStep();

}  // namespace vortrane

#endif  // VORTRANE_SCANNER_SCANNER_H_
