// Timed child processes with their peak resident memory, as wait4 reports
// it: the same figure /usr/bin/time -v gives.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench.h"

namespace vortrane::bench {
namespace {

[[noreturn]] void ExecInChild(const std::vector<std::string>& argv,
                              const std::string& dir, const std::string& input,
                              const std::string& output) {
  int in = open(input.c_str(), O_RDONLY);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || out < 0 || dup2(in, STDIN_FILENO) < 0 ||
      dup2(out, STDOUT_FILENO) < 0 || chdir(dir.c_str()) != 0) {
    _exit(126);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  _exit(127);
}

}  // namespace

// fork, not vfork or posix_spawn: a child that shares this process's memory
// until exec would count all of it as its own peak.
ChildRun RunChild(const std::vector<std::string>& argv, const std::string& dir,
                  const std::string& input, const std::string& output) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return {};
  if (child == 0) ExecInChild(argv, dir, input, output);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return {};
  const std::chrono::duration<double> took =
      std::chrono::steady_clock::now() - start;
  ChildRun run;
  run.seconds = took.count();
  run.peak_rss_kib = usage.ru_maxrss;
  run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

ChildRun RunChildAfterSync(const std::vector<std::string>& argv,
                           const std::string& dir, const std::string& input,
                           const std::string& output) {
  sync();
  return RunChild(argv, dir, input, output);
}

std::int64_t LaunchFloorKib() {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) _exit(0);
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child) return -1;
  return usage.ru_maxrss;
}

}  // namespace vortrane::bench
