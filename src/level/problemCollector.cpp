#include "level/problemCollector.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

#include "level/levelRead.h"

namespace level {

Problem problemOf(std::uint64_t line, Code code, std::string message) {
  return Problem{line, codeInfo(code).severity, code, std::move(message)};
}

ProblemCollector::ProblemCollector(const ReadOptions& options)
    : limit_(options.problemLimit),
      keptCodes_(options.keptCodes),
      describedCodes_(options.describedCodes),
      sink_(options.sink) {}

void ProblemCollector::count(const Problem& problem) {
  ++(problem.severity == Severity::Error ? errors_ : warnings_);
  codesFound_ |= codeBit(problem.code);
}

void ProblemCollector::add(const Level& level, Problem problem) {
  count(problem);
  keep(level, std::move(problem));
}

void ProblemCollector::keep(const Level& level, Problem problem) {
  if ((keptCodes_ & codeBit(problem.code)) == 0) return;
  if (problem.line == 0) {
    // The few problems of the whole file say why the rest may be missing: each takes the place
    // of the last line problem held (the last by line) rather than go unseen.
    problems_.push_back(std::move(problem));
    while (limit_ != 0 && delivered_ + problems_.size() > limit_) {
      auto last = std::find_if(problems_.rbegin(), problems_.rend(),
                               [](const Problem& held) { return held.line != 0; });
      if (last == problems_.rend()) {
        problems_.pop_back();
      } else {
        problems_.erase(std::next(last).base());
      }
      ++omitted_;
    }
    return;
  }
  if (!keeps(problem.code)) {
    ++omitted_;
    return;
  }
  if (streaming_) {
    handOn(level, std::move(problem));
    return;
  }
  problems_.push_back(std::move(problem));
  if (sink_ && problems_.size() > SortedProblemLimit) {
    // Too many to hold: those held are handed on (the whole file's come last, at the end).
    streaming_ = true;
    std::vector<Problem> held;
    held.swap(problems_);
    for (Problem& kept : held) {
      if (kept.line == 0) {
        problems_.push_back(std::move(kept));
      } else {
        handOn(level, std::move(kept));
      }
    }
  }
}

void ProblemCollector::handOn(const Level& level, Problem problem) {
  // The last place is held until the end: a problem of the whole file found later takes it.
  if (limit_ != 0 && delivered_ + problems_.size() + 1 >= limit_) {
    problems_.push_back(std::move(problem));
    return;
  }
  ++delivered_;
  sink_(level, problem);
}

void ProblemCollector::deliver(const Level& level) {
  if (!sink_) return;
  std::vector<Problem> held;
  held.swap(problems_);
  // A line problem held for the last place may have come after a problem of the whole file.
  std::stable_partition(held.begin(), held.end(),
                        [](const Problem& problem) { return problem.line != 0; });
  for (const Problem& problem : held) {
    if (problem.line != 0) ++delivered_;
    sink_(level, problem);
  }
}

void ProblemCollector::addAfterRead(const Level& level, std::vector<Problem> found) {
  for (const Problem& problem : found) count(problem);
  // Line problems in line order, in the order found within a line; the whole file's last.
  const auto key = [](const Problem& p) {
    return p.line == 0 ? std::numeric_limits<std::uint64_t>::max() : p.line;
  };
  const auto byLine = [&key](const Problem& a, const Problem& b) { return key(a) < key(b); };
  std::stable_sort(found.begin(), found.end(), byLine);
  if (streaming_) {
    // The lines' problems were handed on as found: these follow them, kept as they were.
    for (Problem& problem : found) keep(level, std::move(problem));
    deliver(level);
    return;
  }
  for (Problem& problem : found)
    if ((keptCodes_ & codeBit(problem.code)) != 0) problems_.push_back(std::move(problem));
  std::stable_sort(problems_.begin(), problems_.end(), byLine);
  // The kept line problems were the first ones by line, so the first ones of all are among
  // them and these; the whole file's take their places first.
  if (limit_ != 0) {
    const std::size_t wholeFile = static_cast<std::size_t>(
        std::count_if(problems_.begin(), problems_.end(),
                      [](const Problem& problem) { return problem.line == 0; }));
    const std::size_t wholeFileKept = std::min(wholeFile, limit_);
    std::size_t linePlaces = limit_ - wholeFileKept;
    std::size_t wholeFilePlaces = wholeFileKept;
    std::vector<Problem> keptProblems;
    for (Problem& problem : problems_) {
      std::size_t& places = problem.line != 0 ? linePlaces : wholeFilePlaces;
      if (places == 0) {
        ++omitted_;
        continue;
      }
      --places;
      keptProblems.push_back(std::move(problem));
    }
    problems_ = std::move(keptProblems);
  }
  deliver(level);
}

}  // namespace level
