#ifndef QUELLON_LEVEL_PROBLEMCOLLECTOR_H
#define QUELLON_LEVEL_PROBLEMCOLLECTOR_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "level/problemCodes.h"

// The problems of one level as a read finds them: which are kept, in which order, and how many
// of each kind there were.
namespace level {

// How many problems of one level are kept (and printed) unless told otherwise; the others are
// only counted. The limit counts every problem kept, errors and warnings, those of the whole
// file included: a problem of the whole file (cannot-open, too-large, empty-level), which says
// why the rest may be missing, always takes one of the places, and the lines' problems fill
// the others, the first ones by line.
inline constexpr std::size_t DefaultProblemLimit = 50;

struct Problem {
  // The line it is on, counted from 1; 0 for a problem of the whole file.
  std::uint64_t line;
  Severity severity;
  Code code;
  // One line of English, without the file, line or code.
  std::string message;
  // For a problem of a line: its first bytes as read (at most LineExcerptBytes), and whether
  // the line is longer.
  std::string excerpt = {};
  bool excerptCut = false;
  // Where on the line the problem starts, counted in characters from 1 (everything before it on
  // the line is ASCII, so it is also the byte offset + 1); 0 for a problem of the whole file.
  std::uint64_t column = 0;
  // How many bytes from there the problem spans (the number or word it is about), at least 1.
  std::uint64_t width = 1;
};
inline constexpr std::size_t LineExcerptBytes = 80;

// A problem of that code with the code's severity (CodeInfo::severity), for its line (0: the
// whole file).
Problem problemOf(std::uint64_t line, Code code, std::string message);

struct Level;
struct ReadOptions;
// Takes each problem of a level as it is found, for a caller that prints problems rather than
// keeps them.
using ProblemSink = std::function<void(const Level& level, const Problem& problem)>;

// How many line problems a level with a sink holds back at most to hand them on in their order
// (line problems by line, the bricks' sorted in among them, the whole file's last). Past it, the
// held ones are handed on and the later ones as they are found, but for the one that would take
// the last place, held until the end in case a problem of the whole file takes it; the bricks'
// come after the lines' then. No level the editor writes comes near: a level has 300 cells.
inline constexpr std::size_t SortedProblemLimit = 4096;

// Counts every problem of a level handed to it and keeps, or hands to the sink, those that
// ReadOptions asks for (problemLimit, keptCodes, sink), in their order. Problems come in two
// rounds: the read's, by line as found (add), then those found once the level is read, the
// bricks' (addAfterRead), which are sorted in among the kept ones.
//
// Without a sink, the problems kept are the problems of the whole file, listed last, and the
// first line problems by line in the places they leave. With a sink, they are handed on in that
// order (but past SortedProblemLimit, see there) and none is kept once the last round is over.
//
// The operations that may hand problems on take the level they belong to, for the sink: the
// collector is part of it and moves with it.
class ProblemCollector {
 public:
  // Keeps at most DefaultProblemLimit of every kind, without a sink.
  ProblemCollector() = default;
  explicit ProblemCollector(const ReadOptions& options);

  // The problems kept; with a sink, those not handed on yet.
  const std::vector<Problem>& problems() const { return problems_; }
  // How many of the kinds kept (ReadOptions::keptCodes) were left out by the limit.
  std::uint64_t omitted() const { return omitted_; }
  // Every problem found, kept or omitted, by severity.
  std::uint64_t errors() const { return errors_; }
  std::uint64_t warnings() const { return warnings_; }
  // The codes of every problem found, a bit per Code (codeBit).
  std::uint32_t codesFound() const { return codesFound_; }
  bool found(Code code) const { return (codesFound_ & codeBit(code)) != 0; }

  // Whether a problem of that kind found now would be kept: its message need not be made
  // otherwise.
  bool keeps(Code code) const {
    return (keptCodes_ & codeBit(code)) != 0 &&
           (limit_ == 0 || delivered_ + problems_.size() < limit_);
  }
  // Whether a problem of that kind found now would be kept with what it says: keeps, and one of
  // ReadOptions::describedCodes.
  bool describes(Code code) const { return (describedCodes_ & codeBit(code)) != 0 && keeps(code); }

  // Counts a problem of the read, then keeps it or hands it on while fewer than the limit are
  // kept, else counts it as omitted. Line problems come by line. A problem of the whole file
  // takes the place of the last line problem held when the limit is reached; it is omitted only
  // when the problems of the whole file alone fill the limit.
  void add(const Level& level, Problem problem);
  // Counts the problems found once the level is read (at most a few per cell, each on the line
  // that set its cell) and sorts them among those kept by line, within the same limit. With a
  // sink, then hands on every problem held: the last round.
  void addAfterRead(const Level& level, std::vector<Problem> found);
  // With a sink: hands on the problems held, in their order; the last round for a level that
  // has no problems found after the read.
  void deliver(const Level& level);

 private:
  void count(const Problem& problem);
  void keep(const Level& level, Problem problem);
  // Streaming: hands a line problem kept to the sink, or holds it when it takes the last place.
  void handOn(const Level& level, Problem problem);

  std::size_t limit_ = DefaultProblemLimit;
  std::uint32_t keptCodes_ = ~0u;
  std::uint32_t describedCodes_ = ~0u;
  ProblemSink sink_;
  std::vector<Problem> problems_;
  std::uint64_t omitted_ = 0;
  std::uint64_t errors_ = 0;
  std::uint64_t warnings_ = 0;
  std::uint32_t codesFound_ = 0;
  // With a sink: the line problems handed on, and whether they are handed on as found (past
  // SortedProblemLimit).
  std::uint64_t delivered_ = 0;
  bool streaming_ = false;
};

}  // namespace level

#endif
