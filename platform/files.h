// The interface of the files: the current directory, the run's inputs and
// the identity that tells a file's states apart, its outputs and their
// commit, the outputs that replace a file in place, what an interrupted
// run left, and the directory of an edit. Every name is relative to the
// current directory.
//
// File operations report their own failures: each one that fails writes one
// line naming the file and what went wrong, and ends the run with the
// trouble exit code (1 unless a command sets another). Callers therefore
// never see a failed operation, except through the few Try* forms, which
// are for places where a failure must not stop the run.
#ifndef VORTRANE_PLATFORM_FILES_H_
#define VORTRANE_PLATFORM_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text.h"

namespace vortrane {

using FileHandle = int;
// No file: for the calls that take one to compare with, where there is none.
constexpr FileHandle kNoFile = -1;

// --- The directory --------------------------------------------------------

// The regular files of the current directory whose names begin with
// `prefix` in any letter case, in the order the directory gives them.
std::vector<ByteString> FindFiles(std::string_view prefix);
// Whether the two names are the same but for the case of ASCII letters, as
// FindFiles and OpenInput compare them.
bool SameNameInAnyCase(std::string_view a, std::string_view b);
// The name that OpenInput opens for `name`, as the directory spells it:
// where no file has exactly this name, the one differing only in letter
// case that OpenInput takes instead; else, and where there is neither,
// `name`. An output that replaces an input is created under it, so that
// the file replaced is the one read.
ByteString NameOnDisk(const ByteString& name);
// The entries of the current directory, of every kind, whose names begin
// with `prefix` in any letter case.
std::vector<ByteString> FindEntries(std::string_view prefix);

// --- Inputs ---------------------------------------------------------------

// Opens one of the run's inputs, an existing regular file, for reading.
// When no file has exactly this name, one whose name differs only in
// letter case is taken instead. The first open of a name in a run takes
// the file's identity (where it is stored, its size, when it was last
// written); every later open of that name checks it, and so does the close
// of each, and where the name now holds another file or the file another
// state, the run ends with "<name>: changed while vortrane read it; ...".
// A run thus reads each input in one state.
FileHandle OpenInput(const ByteString& name);
// As OpenInput, for a file the run can go without, such as the origin
// note: false for any failure, and no identity is taken or checked.
bool TryOpenInput(const ByteString& name, FileHandle* file);
// What OpenInput's line would say of `name`, such as "cannot open: No such
// file or directory" or "is not a regular file"; empty where it opens. For a
// run that goes on past an input it cannot open.
ByteString WhyInputWillNotOpen(const ByteString& name);
// Opens the regular file of exactly this name for reading, where there is
// one; false where there is no file of that name, or one that is no regular
// file. Any other failure ends the run, as for OpenInput.
bool OpenIfPresent(const ByteString& name, FileHandle* file);
std::int64_t FileSize(FileHandle file);
void SetPosition(FileHandle file, std::int64_t offset);
// Returns the number of bytes delivered, fewer than `count` only at the end
// of the file.
std::size_t ReadBlock(FileHandle file, std::uint8_t* into, std::size_t count);
// As ReadBlock, but the end of the file before `count` bytes is a failure.
void ReadExactly(FileHandle file, std::uint8_t* into, std::size_t count);
// Reads up to `count` bytes from `offset` and returns how many it got: fewer
// at the end of the file, and none from a file that cannot be read. Never
// ends the run.
std::size_t TryReadAt(FileHandle file, std::int64_t offset, std::uint8_t* into,
                      std::size_t count);
void CloseFile(FileHandle file);
// Opens `name` for reading where it is a regular file itself, not a link,
// and another file than the one `other` is open on (any file, where
// `other` is kNoFile); false otherwise. Any failure to open such a file
// ends the run, as for OpenInput.
bool OpenOtherRegularFile(const ByteString& name, FileHandle other,
                          FileHandle* file);

// --- Where an input stands, and its states -------------------------------

// Where an input stands, for an output that is to replace it in place.
struct InputPlace {
  // The file's name in the current directory as the directory spells it:
  // the name it was opened by, or the one differing from it only in letter
  // case that OpenInput took in its stead.
  ByteString name;
  // The name to create the output under: `name`, or, where `name` is a
  // symbolic link (on Windows, any reparse point), the path of the file it
  // leads to, so that the link stays and the file is replaced beside
  // itself.
  ByteString target;
  // The names the file has in its file system: more than 1 for hard links.
  std::uint32_t links = 1;
};
// The place of `file`, an input that OpenInput opened in the current
// directory; the name must still lead to the open file, or the run ends.
InputPlace PlaceOfInput(FileHandle file);

// What tells one state of a file from another: the volume or device that
// holds it, its number there, its size and the time it was last written,
// in the system's own units.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  std::int64_t size = 0;
  std::int64_t written_seconds = 0;
  std::int64_t written_fraction = 0;
  bool operator==(const FileIdentity&) const = default;
};
// What stood under a name when the run looked: nothing, or an entry in one
// state, so that an output replaces only what the run read.
struct FileState {
  bool present = false;
  FileIdentity identity;
  bool operator==(const FileState&) const = default;
};
// The state of an open input as it was when it was opened.
FileState StateWhenOpened(FileHandle file);
// A moment in the local time zone, to the minute.
struct CalendarTime {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  bool operator==(const CalendarTime&) const = default;
};
// When an open input was last written, as it was when it was opened; all
// zero where the system cannot tell.
CalendarTime LocalTimeWritten(FileHandle file);
// The state of what stands under `name` now: the regular file a symbolic
// link leads to, or the entry itself where it leads to no such file.
FileState StateOfName(const ByteString& name);

// Ends the run where `file`, opened by OpenInput, has been written since
// it was opened, so that what was read of it may mix two states: for its
// close, for a read that finds it ending early, and for a copy of it
// before the copy is put in place.
void CheckNotWrittenSinceOpen(FileHandle file);
// Names the input that the run is to put an output in place of: a change
// to it found from now on ends the run with a line that says it was not
// replaced.
void NoteInputToReplace(const ByteString& name);

// --- Outputs --------------------------------------------------------------

// Output goes to a temporary file beside `name`, which CommitOutput puts in
// place whole. Until then an earlier file of that name stays as it was; an
// output never committed is removed when the run ends. The temporary file
// is named kTemporaryPrefix, `name`, a dot and six characters, the prefix
// behind the directories where `name` is a path, so that no search for
// savefiles or army files finds it, and the run holds a lock on it for as
// long as it is there: on POSIX an flock, on Windows its handle, which
// shares no deletion.
constexpr std::string_view kTemporaryPrefix = ".vortrane-";
FileHandle CreateOutput(const ByteString& name);
void WriteBlock(FileHandle file, const std::uint8_t* from, std::size_t count);
std::int64_t OutputPosition(FileHandle file);
// Copies `count` bytes from the input's position to the output. Where the
// system copies between the two files itself, the bytes do not pass through
// the program; elsewhere they pass through `buffer`, of `buffer_size`
// bytes. The end of the input before `count` bytes is a failure.
void CopyFileBytes(FileHandle from, FileHandle to, std::int64_t count,
                   std::uint8_t* buffer, std::size_t buffer_size);
// Opens for reading what an output holds before it is committed, so that it
// can be read back first; failures name the output. The file must be closed
// before the output is committed.
FileHandle OpenUnfinishedOutput(FileHandle output);
// Begins to flush an output whose bytes are all written, where the system
// lets the flush go on while the run reads the output back; the commit or
// discard waits for it and reports its failure. Elsewhere they flush it.
void StartFlush(FileHandle file);
// Returns the state of the file it put in place.
FileState CommitOutput(FileHandle file);
// Ends an output as CommitOutput does, flushed and closed with every
// failure reported, but removes it instead of putting it in place: an
// earlier file of that name stays as it was. A directory of that name,
// which a commit could not replace, is a failure here too.
void DiscardOutput(FileHandle file);

// Puts the output in place under `name`, beside the name it was created
// for, only where no entry of any kind has that name; false, the output
// still waiting, where one has.
bool CommitOutputAsNew(FileHandle file, const ByteString& name);
// Gives the file at the path `from` the name `to` only where no entry has
// it; false where one has.
bool MoveToNewName(const ByteString& from, const ByteString& to);
// Gives the output the permissions and the time of last writing of the
// open file `from`, as a copy that stands for it keeps them.
void TakeModeAndTime(FileHandle output, FileHandle from);

// --- Outputs that replace a file ------------------------------------------

// An output that takes the place of a file another program may write:
// `read` is what the run found under `name` (StateWhenOpened of the file
// it read, or StateOfName where it read none). Where `name` is a symbolic
// link to a regular file, the output replaces that file. A directory there
// ends the run, as it cannot be replaced.
FileHandle CreateReplacement(const ByteString& name, const FileState& read);
// What the commit of a replacement found.
struct Replacement {
  // Whether the output is in place: the name held `read` to the last.
  bool placed = false;
  // Where it was not: the path of a file another program wrote under the
  // name that the name holds no longer, as a newer one stands there; for
  // the caller to keep. Empty where there is none.
  ByteString set_aside;
};
// Puts the output in place only where the name still holds the state the
// run read, checked once the output is flushed. Where it does not, the
// name is left holding the newest file another program put there, and
// nothing that program wrote is removed; the output is removed.
Replacement CommitReplacement(FileHandle file);

// A file that a replacing commit took out of its name, found in the
// current directory where the run that set it aside ended before it could
// remove it or keep it.
struct SetAsideFile {
  ByteString path;
  ByteString of_name;  // the name it was taken from
};
std::vector<SetAsideFile> FindAbandonedSetAsideFiles();
// Removes one whose bytes are kept elsewhere; a failure ends the run.
void RemoveSetAsideFile(const SetAsideFile& file);

// --- What an interrupted run left -----------------------------------------

// Removes the temporary files of the current directory that no lock holds:
// those of runs that ended before they could remove them, killed or cut off
// by a power failure. Those of a run still going stay. Never ends the run;
// for a run that writes outputs, before its first.
void RemoveLeftoverOutputs();

// --- The files of an edit -------------------------------------------------

// A directory of the run's own in the current directory, named `prefix`
// and six letters or digits, that only the user may enter (on POSIX mode
// 0700); returns its name. A failure ends the run.
ByteString CreatePrivateDirectory(std::string_view prefix);
// Removes the directory and the entries the run and its editor left in
// it. Never ends the run: returns the system's words where something
// stays, else an empty text.
ByteString RemovePrivateDirectory(const ByteString& name);
// Removes the file `name`, which the run put in place itself. Never ends
// the run: returns the system's words where it stays, else an empty text.
ByteString RemoveFile(const ByteString& name);

// --- Failures -------------------------------------------------------------

// Ends the run over a file that is unusable for a reason of the program's
// own, such as a size it cannot hold: "<name>: <reason>", and the clause
// SayOnFileFailure gave, where one stands.
[[noreturn]] void FailOnFile(const ByteString& name, std::string_view reason);
// The line FailOnFile writes, for a caller that reports it itself.
ByteString FileFailureLine(const ByteString& name, std::string_view reason);
// Adds "; <clause>." to the line of each file failure from now on, until
// the next call ("" for none) or the next run: what the run leaves as it
// was, which the failure alone does not say. A failure after an output is
// in place, and a change to an input, say themselves what was left.
void SayOnFileFailure(std::string_view clause);
// The clause SayOnFileFailure gave last; empty where none stands.
std::string_view FileFailureClause();

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_FILES_H_
