// Signals held back for a stretch of the POSIX side's code, so that a
// handler never finds a change half made.
#ifndef VORTRANE_PLATFORM_POSIX_SIGNALS_HELD_H_
#define VORTRANE_PLATFORM_POSIX_SIGNALS_HELD_H_

#include <signal.h>

#include <cerrno>

namespace vortrane {

// Holds back every signal, or the one given, for its lifetime, then puts
// the thread's mask back as it was, errno unchanged. Safe in a signal
// handler.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    Hold(all);
  }
  explicit SignalsHeld(int signal_number) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    Hold(one);
  }
  ~SignalsHeld() {
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = error;
  }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  void Hold(const sigset_t& signals) {
    pthread_sigmask(SIG_BLOCK, &signals, &previous_);
  }

  sigset_t previous_;
};

}  // namespace vortrane

#endif  // VORTRANE_PLATFORM_POSIX_SIGNALS_HELD_H_
