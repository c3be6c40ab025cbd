// The disk's writes of a long output on Linux, in a thread of its own: it
// starts the disk's writes of each stretch as soon as the run has written
// it, and flushes the file once all of it is written, while the run reads
// it back. The run then waits for the disk only at the commit, and by then
// the disk has had the whole build to write. Elsewhere nothing is begun
// early, and the commit flushes.
#include "platform/posix/disk_writes.h"

#ifdef __linux__
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/signals_held.h"
#endif

namespace vortrane {

#ifdef __linux__
namespace {

// What the run and the thread share: how far the run has written, and
// whether it has written everything, under `lock`. Kept apart from the
// file slots, with nothing to destroy, so that a thread still at work as
// the process ends works on memory that is still there.
struct DiskWriter {
  pthread_t thread;
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t news = PTHREAD_COND_INITIALIZER;
  std::int64_t written = 0;
  bool all_written = false;
  // The thread's own descriptor, which it closes, and its flush's errno.
  int fd = -1;
  int error = 0;
  // The run's side alone.
  bool running = false;
  bool unavailable = false;  // no thread could be started for this output
  std::int64_t told = 0;
};

DiskWriter writers[kMaxDiskWriters];

void* WriteToDisk(void* argument) {
  DiskWriter& writer = *static_cast<DiskWriter*>(argument);
  std::int64_t started = 0;
  pthread_mutex_lock(&writer.lock);
  for (;;) {
    while (!writer.all_written &&
           writer.written - started < kDiskWriteStretch) {
      pthread_cond_wait(&writer.news, &writer.lock);
    }
    const std::int64_t written = writer.written;
    const bool all_written = writer.all_written;
    pthread_mutex_unlock(&writer.lock);
    if (all_written) break;
    // Only a hint: a failure to write shows in the flush, which reports it.
    sync_file_range(writer.fd, started, written - started,
                    SYNC_FILE_RANGE_WRITE);
    started = written;
    pthread_mutex_lock(&writer.lock);
  }
  writer.error = fsync(writer.fd) == 0 ? 0 : errno;
  close(writer.fd);
  return nullptr;
}

void Tell(DiskWriter& writer, std::int64_t written, bool all_written) {
  pthread_mutex_lock(&writer.lock);
  writer.written = written;
  writer.all_written = all_written;
  pthread_cond_signal(&writer.news);
  pthread_mutex_unlock(&writer.lock);
  writer.told = written;
}

void Start(DiskWriter& writer, int fd) {
  writer.fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  writer.unavailable = writer.fd < 0;
  if (writer.unavailable) return;
  writer.written = 0;
  writer.all_written = false;
  writer.error = 0;
  writer.told = 0;
  // The thread takes no signal: one that ends the run is handled on the
  // run's own thread, where the handler's work belongs.
  const SignalsHeld held;
  writer.running =
      pthread_create(&writer.thread, nullptr, WriteToDisk, &writer) == 0;
  writer.unavailable = !writer.running;
  if (writer.unavailable) close(writer.fd);
}

}  // namespace

void NoteWritten(int output, int fd, std::int64_t written) {
  DiskWriter& writer = writers[output];
  if (!writer.running) {
    // A shorter output is flushed at its commit before a thread would run.
    if (writer.unavailable || written < kDiskWriteStretch) return;
    Start(writer, fd);
    if (!writer.running) return;
  }
  if (written - writer.told >= kDiskWriteStretch) Tell(writer, written, false);
}

void NoteAllWritten(int output, std::int64_t written) {
  DiskWriter& writer = writers[output];
  if (writer.running) Tell(writer, written, true);
}

bool JoinDiskWrites(int output, int* error) {
  DiskWriter& writer = writers[output];
  writer.unavailable = false;
  if (!writer.running) return false;
  // A run that ends early has not said that it wrote everything.
  if (!writer.all_written) Tell(writer, writer.told, true);
  pthread_join(writer.thread, nullptr);
  writer.running = false;
  *error = writer.error;
  return true;
}

#else
void NoteWritten(int, int, std::int64_t) {}
void NoteAllWritten(int, std::int64_t) {}
bool JoinDiskWrites(int, int*) { return false; }
#endif

}  // namespace vortrane
