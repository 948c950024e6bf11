#include "gridTool/unifiedDiff.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "gridTool/terminal.h"

namespace gridtool {

namespace {

// The lines of a text, each with its line feed (the last one may have none).
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t size = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, size));
    text.remove_prefix(size);
  }
  return lines;
}

enum class Edit : char { Keep = ' ', Remove = '-', Add = '+' };

struct Step {
  Edit edit;
  std::string_view line;
};

// The steps that make `after` from `before` keeping as many lines as can be kept. When the
// lines of `after` are distinct, each line of `before` matches at most one of them, and the
// longest run of kept lines is the longest run of matches rising in `after`: a longest
// increasing subsequence, found in N log N. A line that `after` repeats is matched at its first
// place only, which may keep fewer lines than could be kept.
std::vector<Step> editSteps(const std::vector<std::string_view>& before,
                            const std::vector<std::string_view>& after) {
  std::unordered_map<std::string_view, std::size_t> place;
  for (std::size_t j = 0; j < after.size(); ++j) place.emplace(after[j], j);
  constexpr std::size_t None = static_cast<std::size_t>(-1);
  std::vector<std::size_t> match(before.size(), None);
  for (std::size_t i = 0; i < before.size(); ++i) {
    const auto found = place.find(before[i]);
    if (found != place.end()) match[i] = found->second;
  }
  // ends[k]: the line of `before` ending the rising run of k + 1 matches whose last match is the
  // lowest; previous[i]: the line before i in the run that i ends.
  std::vector<std::size_t> ends;
  std::vector<std::size_t> previous(before.size(), None);
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (match[i] == None) continue;
    const auto at = std::lower_bound(
        ends.begin(), ends.end(), match[i],
        [&match](std::size_t end, std::size_t value) { return match[end] < value; });
    if (at != ends.begin()) previous[i] = *(at - 1);
    if (at == ends.end()) {
      ends.push_back(i);
    } else {
      *at = i;
    }
  }
  std::vector<std::size_t> kept;
  for (std::size_t i = ends.empty() ? None : ends.back(); i != None; i = previous[i])
    kept.push_back(i);
  std::reverse(kept.begin(), kept.end());

  std::vector<Step> steps;
  std::size_t i = 0;
  std::size_t j = 0;
  const auto stepTo = [&](std::size_t untilBefore, std::size_t untilAfter) {
    for (; i < untilBefore; ++i) steps.push_back({Edit::Remove, before[i]});
    for (; j < untilAfter; ++j) steps.push_back({Edit::Add, after[j]});
  };
  for (const std::size_t k : kept) {
    stepTo(k, match[k]);
    steps.push_back({Edit::Keep, before[i]});
    ++i;
    ++j;
  }
  stepTo(before.size(), after.size());
  return steps;
}

// A hunk's range as diff -u writes it: "start,count", the start alone for one line, and for no
// line the line before the place with a count of 0.
std::string rangeText(std::size_t linesBefore, std::size_t count) {
  if (count == 1) return std::to_string(linesBefore + 1);
  return std::to_string(count == 0 ? linesBefore : linesBefore + 1) + "," + std::to_string(count);
}

void printColoured(std::ostream& out, bool colour, const char* sgr, std::string_view text) {
  if (colour) {
    out << sgr << text << sgr::ResetLine << '\n';
  } else {
    out << text << '\n';
  }
}

}  // namespace

void printUnifiedDiff(const std::string& name, std::string_view before, std::string_view after,
                      std::ostream& out, bool colour) {
  const std::vector<Step> steps = editSteps(splitLines(before), splitLines(after));
  std::vector<std::size_t> changes;
  for (std::size_t k = 0; k < steps.size(); ++k)
    if (steps[k].edit != Edit::Keep) changes.push_back(k);
  if (changes.empty()) return;
  printColoured(out, colour, sgr::Bold, "--- " + name);
  printColoured(out, colour, sgr::Bold, "+++ " + name);
  // Lines of each side before steps[at].
  std::size_t at = 0;
  std::size_t beforeLines = 0;
  std::size_t afterLines = 0;
  const auto advance = [&](std::size_t to) {
    for (; at < to; ++at) {
      if (steps[at].edit != Edit::Add) ++beforeLines;
      if (steps[at].edit != Edit::Remove) ++afterLines;
    }
  };
  for (std::size_t first = 0; first < changes.size();) {
    // A hunk takes the changes whose gaps its context would close.
    std::size_t last = first;
    while (last + 1 < changes.size() &&
           changes[last + 1] - changes[last] - 1 <= 2 * DiffContextLines)
      ++last;
    const std::size_t from = changes[first] - std::min(changes[first], DiffContextLines);
    const std::size_t to = std::min(steps.size(), changes[last] + 1 + DiffContextLines);
    advance(from);
    std::size_t removed = 0;
    std::size_t added = 0;
    for (std::size_t k = from; k < to; ++k) {
      if (steps[k].edit != Edit::Add) ++removed;
      if (steps[k].edit != Edit::Remove) ++added;
    }
    printColoured(
        out, colour, sgr::Cyan,
        "@@ -" + rangeText(beforeLines, removed) + " +" + rangeText(afterLines, added) + " @@");
    for (std::size_t k = from; k < to; ++k) {
      const Step& step = steps[k];
      std::string_view text = step.line;
      const bool whole = !text.empty() && text.back() == '\n';
      if (whole) text.remove_suffix(1);
      const std::string line = static_cast<char>(step.edit) + std::string(text);
      const char* colourOfLine = step.edit == Edit::Remove ? sgr::Red : sgr::Green;
      printColoured(out, colour && step.edit != Edit::Keep, colourOfLine, line);
      if (!whole) out << "\\ No newline at end of file\n";
    }
    first = last + 1;
  }
}

}  // namespace gridtool
