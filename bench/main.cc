// vortrane_bench: the scanner and whole runs of the tool beside the plain
// tools that read and copy the same bytes, and the performance goals as
// ratios of what it measured.
//
//   vortrane_bench [--smoke] [benchmark flags]
//
// --smoke runs every benchmark twice over tiny files, so that the program
// is known to work; its figures say nothing about the goals. The generated
// files lie in a temporary directory that is removed however the
// benchmarks end.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "bench/bench.h"

namespace vortrane::bench {
namespace {

bool failed = false;

Plan MakePlan(bool smoke, const std::string& dir) {
  Plan plan;
  plan.dir = dir;
  if (smoke) {
    plan.scan_sizes = {64 * kKiB, 256 * kKiB};
    plan.small_save = 64 * kKiB;
    plan.large_save = 256 * kKiB;
    plan.iterations = 2;
  } else {
    plan.scan_sizes = {1 * kMiB, 64 * kMiB, 256 * kMiB};
    plan.small_save = 1 * kMiB;
    plan.large_save = 256 * kMiB;
  }
  return plan;
}

int RunBenchmarks(int argc, char** argv, bool smoke, const std::string& dir) {
  try {
    const Plan plan = MakePlan(smoke, dir);
    RegisterScanBenchmarks(plan);
    RegisterRunBenchmarks(plan);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    RunAndReportGoals(plan);
  } catch (const std::exception& e) {
    Fail(e.what());
  }
  return AnyFailure() ? 1 : 0;
}

}  // namespace

void Fail(const std::string& what) {
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  failed = true;
}

bool AnyFailure() { return failed; }

}  // namespace vortrane::bench

namespace {

volatile pid_t worker_group = 0;

// The worker and the programs it runs form a group of their own; an
// interrupt of this process ends all of them.
void PassOn(int signal_number) {
  if (worker_group > 0) kill(-worker_group, signal_number);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vortrane::bench;
  const bool smoke = argc > 1 && std::strcmp(argv[1], "--smoke") == 0;
  if (smoke) {
    argv[1] = argv[0];
    ++argv;
    --argc;
  }
  const std::string dir = MakeTempDir();
  std::fflush(nullptr);
  const pid_t worker = fork();
  if (worker == 0) {
    setpgid(0, 0);
    const int code = RunBenchmarks(argc, argv, smoke, dir);
    std::fflush(nullptr);
    _exit(code);
  }
  setpgid(worker, worker);
  worker_group = worker;
  std::signal(SIGINT, PassOn);
  std::signal(SIGTERM, PassOn);
  int status = 0;
  while (waitpid(worker, &status, 0) < 0 && errno == EINTR) {
  }
  RemoveTree(dir);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
