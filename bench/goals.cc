// The performance goals, checked against the figures of the run that just
// ended: each as a ratio of two measured times, and the tool's peak memory
// on the small and the large savefile.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>

#include "bench/bench.h"

namespace vortrane::bench {
namespace {

struct Figure {
  double millis = -1;
  double peak_rss_kib = -1;
};

// Shows every run as the console reporter does, without colours so that the
// figures can be pasted, and keeps them; with repetitions, the median stands
// for the benchmark.
class KeepingReporter : public benchmark::ConsoleReporter {
 public:
  KeepingReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool is_median =
          run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Aggregate && !is_median) continue;
      Figure& figure = figures[run.run_name.function_name];
      if (figure.millis >= 0 && !is_median) continue;
      figure.millis = run.GetAdjustedRealTime();
      const auto peak = run.counters.find("peak_rss_kib");
      if (peak != run.counters.end()) figure.peak_rss_kib = peak->second.value;
    }
  }
  std::map<std::string, Figure> figures;
};

constexpr double kMaxScanOverFloor = 1.5;
constexpr double kMaxExtractOverGrep = 0.5;
// The build flushes savegame.x before it puts it in place, so the copy it
// is up against is one that reaches the disk too.
constexpr double kMaxBuildOverDurableCopy = 1.1;
constexpr double kMaxPeakGrowthKib = 1024;
constexpr double kMaxPeakKib = 8192;

// A limit of 0 marks a figure shown for comparison, not a goal.
void Ratio(const char* what, const Figure& top, const Figure& bottom,
           double limit, bool strictly) {
  if (top.millis < 0 || bottom.millis <= 0) {
    std::printf("%-46s not measured in this run\n", what);
    return;
  }
  const double ratio = top.millis / bottom.millis;
  std::printf("%-46s %9.2f ms / %9.2f ms = %5.2f", what, top.millis,
              bottom.millis, ratio);
  if (limit == 0) {
    std::printf("  (for comparison)\n");
    return;
  }
  const bool met = strictly ? ratio < limit : ratio <= limit;
  std::printf("  (goal %s %.1f)  %s\n", strictly ? "<" : "<=", limit,
              met ? "met" : "MISSED");
}

void Peak(const char* goal, const Figure& run) {
  if (run.peak_rss_kib < 0) {
    std::printf("%-46s not measured in this run\n", goal);
    return;
  }
  std::printf("%-46s %9.0f KiB%30s(goal <= %.0f)  %s\n", goal, run.peak_rss_kib,
              "", kMaxPeakKib,
              run.peak_rss_kib <= kMaxPeakKib ? "met" : "MISSED");
}

void Growth(const char* goal, const Figure& small, const Figure& large) {
  if (small.peak_rss_kib < 0 || large.peak_rss_kib < 0) {
    std::printf("%-46s not measured in this run\n", goal);
    return;
  }
  const double growth = large.peak_rss_kib - small.peak_rss_kib;
  std::printf(
      "%-46s %9.0f KiB - %9.0f KiB = %5.0f KiB  (goal |.| <= %.0f)  %s\n", goal,
      large.peak_rss_kib, small.peak_rss_kib, growth, kMaxPeakGrowthKib,
      growth <= kMaxPeakGrowthKib && growth >= -kMaxPeakGrowthKib ? "met"
                                                                  : "MISSED");
}

}  // namespace

void RunAndReportGoals(const Plan& plan) {
  KeepingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.GetOutputStream().flush();
  auto& f = reporter.figures;
  const std::string scan = "/" + SizeName(plan.scan_sizes.back());
  const std::string large = "/" + SizeName(plan.large_save);
  const std::string small = "/" + SizeName(plan.small_save);
  std::printf("\nGoals (%s scan file, %s and %s savefiles)\n", scan.c_str() + 1,
              small.c_str() + 1, large.c_str() + 1);
  if (plan.iterations > 0) {
    std::printf(
        "(a smoke run over tiny files: these ratios do not judge the "
        "goals)\n");
  }
  Ratio("ScanFile / read() floor", f["scan/ScanFile" + scan],
        f["scan/read_floor" + scan], kMaxScanOverFloor, false);
  Ratio("extract run / grep -obaF RMY", f["run/extract" + large],
        f["run/grep" + large], kMaxExtractOverGrep, true);
  Ratio("build run / (cp, then sync of the copy)", f["run/build" + large],
        f["run/cp+sync" + large], kMaxBuildOverDurableCopy, false);
  Ratio("build run / cp", f["run/build" + large], f["run/cp" + large], 0,
        false);
  Growth("extract peak memory, large - small save", f["run/extract" + small],
         f["run/extract" + large]);
  Growth("build peak memory, large - small save", f["run/build" + small],
         f["run/build" + large]);
  Peak("extract peak memory, large save", f["run/extract" + large]);
  Peak("build peak memory, large save", f["run/build" + large]);
}

}  // namespace vortrane::bench
