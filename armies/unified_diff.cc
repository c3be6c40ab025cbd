// The unified diff: dtl finds the shortest sequence of changes between the
// lines of the two texts, and the hunks are laid out here as GNU diff lays
// them out, so that texts of LF line ends give the hunks of `diff -u`.
#include "armies/unified_diff.h"

#include <dtl/dtl.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"

namespace vortrane {
namespace {

// The context of `diff -u`. Two changes with no more than twice as many
// unchanged lines between them share a hunk, as their contexts meet.
constexpr std::size_t kContextLines = 3;
constexpr std::string_view kNoLineEnd = "\\ No newline at end of file";
constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kLf = "\n";

// A line with its line end, as lines compare: a line whose end alone has
// changed is a changed line.
using Line = std::string_view;

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  while (!text.empty()) {
    const std::size_t lf = text.find('\n');
    const std::size_t length = lf == text.npos ? text.size() : lf + 1;
    lines.push_back(text.substr(0, length));
    text.remove_prefix(length);
  }
  return lines;
}

// A CR right before the LF is part of the line end; the last line of a
// text may have none.
std::string_view LineEnd(Line line) {
  if (line.ends_with(kCrLf)) return kCrLf;
  if (line.ends_with(kLf)) return kLf;
  return {};
}

std::string_view Shown(Line line) {
  return line.substr(0, line.size() - LineEnd(line).size());
}

enum class Edit { kSame, kRemoved, kAdded };

// One line of the way from one text to the other, with the number of lines
// of each text before it.
struct Step {
  Edit edit;
  std::size_t from;
  std::size_t to;
};

template <typename Element>
std::vector<Step> ShortestSteps(const std::vector<Element>& from,
                                const std::vector<Element>& to) {
  dtl::Diff<Element> diff(from, to);
  diff.compose();
  std::vector<Step> steps;
  std::size_t a = 0;
  std::size_t b = 0;
  for (const auto& [element, info] : diff.getSes().getSequence()) {
    if (info.type == dtl::SES_COMMON) {
      steps.push_back({Edit::kSame, a++, b++});
    } else if (info.type == dtl::SES_DELETE) {
      steps.push_back({Edit::kRemoved, a++, b});
    } else {
      steps.push_back({Edit::kAdded, a, b++});
    }
  }
  return steps;
}

// The steps [begin, end) that one hunk shows.
struct Hunk {
  std::size_t begin;
  std::size_t end;
};

std::vector<Hunk> Hunks(const std::vector<Step>& steps) {
  std::vector<Hunk> hunks;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (steps[i].edit == Edit::kSame) continue;
    const std::size_t begin = i - std::min(i, kContextLines);
    const std::size_t end = std::min(steps.size(), i + 1 + kContextLines);
    if (!hunks.empty() && begin <= hunks.back().end) {
      hunks.back().end = end;
    } else {
      hunks.push_back({begin, end});
    }
  }
  return hunks;
}

// One side's range in a hunk header, as diff gives it: the first line and
// the count, which is left out where it is 1; a range of no lines names
// the line before it.
std::string Range(std::size_t lines_before, std::size_t count) {
  if (count == 1) return std::to_string(lines_before + 1);
  const std::size_t first = count == 0 ? lines_before : lines_before + 1;
  return std::to_string(first) + "," + std::to_string(count);
}

// --- The note on line ends ------------------------------------------------

// A removed and an added line of a change that differ in their line ends
// alone, by their indices.
struct EndsOnly {
  std::size_t from;
  std::size_t to;
};

// Pairs the lines of a change by their text without line ends, so that a
// line added or removed beside them does not part the others.
void FindEndsOnly(const std::vector<Line>& from, const std::vector<Line>& to,
                  const std::vector<std::size_t>& removed,
                  const std::vector<std::size_t>& added,
                  std::vector<EndsOnly>& found) {
  if (removed.empty() || added.empty()) return;
  std::vector<std::string_view> removed_shown;
  std::vector<std::string_view> added_shown;
  for (std::size_t line : removed) removed_shown.push_back(Shown(from[line]));
  for (std::size_t line : added) added_shown.push_back(Shown(to[line]));
  for (const Step& step : ShortestSteps(removed_shown, added_shown)) {
    if (step.edit != Edit::kSame) continue;
    const std::string_view from_end = LineEnd(from[removed[step.from]]);
    const std::string_view to_end = LineEnd(to[added[step.to]]);
    // A line without an end has its own line in the hunk.
    if (from_end != to_end && !from_end.empty() && !to_end.empty()) {
      found.push_back({removed[step.from], added[step.to]});
    }
  }
}

std::string LineNumbers(std::size_t first, std::size_t last) {
  if (first == last) return "line " + std::to_string(first + 1);
  return "lines " + std::to_string(first + 1) + " to " +
         std::to_string(last + 1);
}

std::string_view EndName(std::string_view end) {
  return end == kCrLf ? "CR LF" : "LF";
}

// "(lines 3 to 5 of savegame.3 army 2 end with CR LF, of army3-2.txt with
// LF)", a part for each stretch of lines whose ends changed alike.
std::string EndsNote(const DiffSide& from, const DiffSide& to,
                     const std::vector<Line>& from_lines,
                     const std::vector<Line>& to_lines,
                     const std::vector<EndsOnly>& pairs) {
  const auto ends_alike = [&](const EndsOnly& a, const EndsOnly& b) {
    return LineEnd(from_lines[a.from]) == LineEnd(from_lines[b.from]) &&
           LineEnd(to_lines[a.to]) == LineEnd(to_lines[b.to]);
  };
  std::string note = "(";
  for (std::size_t first = 0; first < pairs.size();) {
    std::size_t last = first;
    while (last + 1 < pairs.size() &&
           pairs[last + 1].from == pairs[last].from + 1 &&
           pairs[last + 1].to == pairs[last].to + 1 &&
           ends_alike(pairs[first], pairs[last + 1])) {
      ++last;
    }
    const EndsOnly& a = pairs[first];
    const EndsOnly& b = pairs[last];
    if (first > 0) note += "; ";
    note += LineNumbers(a.from, b.from) + " of " + std::string(from.label) +
            (a.from == b.from ? " ends with " : " end with ") +
            std::string(EndName(LineEnd(from_lines[a.from]))) + ", ";
    if (a.from != a.to) note += LineNumbers(a.to, b.to) + " ";
    note += "of " + std::string(to.label) + " with " +
            std::string(EndName(LineEnd(to_lines[a.to])));
    first = last + 1;
  }
  return note + ")";
}

// --- Writing --------------------------------------------------------------

void WriteDiffLine(Colour colour, char mark, Line line) {
  std::string text(1, mark);
  text.append(Shown(line));
  WriteFileLine(colour, text);
  if (LineEnd(line).empty()) WriteFileLine(Colour::kPlain, kNoLineEnd);
}

class HunkWriter {
 public:
  HunkWriter(const DiffSide& from, const DiffSide& to)
      : from_(from),
        to_(to),
        from_lines_(SplitLines(from.text)),
        to_lines_(SplitLines(to.text)),
        steps_(ShortestSteps(from_lines_, to_lines_)) {}

  void WriteAll() {
    const std::vector<Hunk> hunks = Hunks(steps_);
    if (hunks.empty()) return;
    WriteFileLine(Colour::kBold, "--- " + std::string(from_.label));
    WriteFileLine(Colour::kBold, "+++ " + std::string(to_.label));
    for (const Hunk& hunk : hunks) Write(hunk);
  }

 private:
  void Write(const Hunk& hunk) {
    std::size_t from_count = 0;
    std::size_t to_count = 0;
    for (std::size_t i = hunk.begin; i < hunk.end; ++i) {
      from_count += steps_[i].edit != Edit::kAdded ? 1 : 0;
      to_count += steps_[i].edit != Edit::kRemoved ? 1 : 0;
    }
    const Step& first = steps_[hunk.begin];
    WriteFileLine(Colour::kCyan, "@@ -" + Range(first.from, from_count) +
                                     " +" + Range(first.to, to_count) + " @@");
    std::vector<EndsOnly> ends_only;
    for (std::size_t i = hunk.begin; i < hunk.end;) {
      if (steps_[i].edit == Edit::kSame) {
        WriteDiffLine(Colour::kPlain, ' ', from_lines_[steps_[i++].from]);
      } else {
        i = WriteChange(i, hunk.end, ends_only);
      }
    }
    if (!ends_only.empty()) {
      WriteFileLine(Colour::kPlain,
                    EndsNote(from_, to_, from_lines_, to_lines_, ends_only));
    }
  }

  // The changed lines from `begin` on, removed ones first, as diff shows
  // them; returns the step behind them.
  std::size_t WriteChange(std::size_t begin, std::size_t end,
                          std::vector<EndsOnly>& ends_only) {
    std::vector<std::size_t> removed;
    std::vector<std::size_t> added;
    std::size_t i = begin;
    for (; i < end && steps_[i].edit != Edit::kSame; ++i) {
      if (steps_[i].edit == Edit::kRemoved) {
        removed.push_back(steps_[i].from);
      } else {
        added.push_back(steps_[i].to);
      }
    }
    for (std::size_t line : removed) {
      WriteDiffLine(Colour::kRed, '-', from_lines_[line]);
    }
    for (std::size_t line : added) {
      WriteDiffLine(Colour::kGreen, '+', to_lines_[line]);
    }
    FindEndsOnly(from_lines_, to_lines_, removed, added, ends_only);
    return i;
  }

  const DiffSide& from_;
  const DiffSide& to_;
  const std::vector<Line> from_lines_;
  const std::vector<Line> to_lines_;
  const std::vector<Step> steps_;
};

}  // namespace

void WriteUnifiedDiff(const DiffSide& from, const DiffSide& to) {
  if (from.text == to.text) return;
  HunkWriter(from, to).WriteAll();
}

}  // namespace vortrane
