#include "gridTool/printers/gitlabPrinter.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "gridTool/output.h"
#include "level/problemCodes.h"

namespace gridtool {

namespace {

// FNV-1a of 128 bits, over fields that each carry their length, so that no two lists of
// fields hash the same bytes.
class Fingerprint {
 public:
  Fingerprint& add(std::string_view field) {
    add(static_cast<std::uint64_t>(field.size()));
    for (const char c : field) byte(static_cast<unsigned char>(c));
    return *this;
  }
  Fingerprint& add(std::uint64_t number) {
    for (int shift = 0; shift < 64; shift += 8) byte(static_cast<unsigned char>(number >> shift));
    return *this;
  }
  std::string hex() const {
    static const char digits[] = "0123456789abcdef";
    std::string text(32, '0');
    Wide value = hash_;
    for (int at = 31; at >= 0; --at) {
      text[static_cast<std::size_t>(at)] = digits[static_cast<unsigned>(value & 0xf)];
      value >>= 4;
    }
    return text;
  }

 private:
  __extension__ typedef unsigned __int128 Wide;
  static constexpr Wide wide(std::uint64_t high, std::uint64_t low) {
    return (static_cast<Wide>(high) << 64) | low;
  }
  void byte(unsigned char b) {
    hash_ ^= b;
    hash_ *= wide(0x0000000001000000, 0x000000000000013b);
  }
  Wide hash_ = wide(0x6c62272e07bb0142, 0x62b821756295c58d);
};

const char* severityOf(const level::Problem& problem) {
  if (problem.severity == level::Severity::Warning) return "minor";
  return (level::RefusalCodes & level::Level::bit(problem.code)) != 0 ? "critical" : "major";
}

class GitlabPrinter : public ProblemPrinter {
 public:
  explicit GitlabPrinter(std::ostream& out) : array_(out) {}

  void problem(const level::Level& level, const level::Problem& problem) override {
    std::uint64_t& before = placeCount(problem);
    issue(level, problem.message, level::codeName(problem.code), severityOf(problem), problem.line,
          problem.column, before++);
    hadIssues_ = true;
  }

  void omitted(const level::Level& level, std::uint64_t count) override {
    issue(level, omittedMessage(count), level::moreProblemsInfo().name, "info", 0, 0, 0);
  }

  void levelDone(const level::Level& level) override {
    if (hadIssues_ || level.omitted() != 0) ++levelsSeen_[level.file];
    hadIssues_ = false;
    lineLastSeen_ = 0;
    onLine_.clear();
    elsewhere_.clear();
  }

  void finish() override { array_.finish(); }

 private:
  void issue(const level::Level& level, const std::string& description, const char* code,
             const char* severity, std::uint64_t line, std::uint64_t column,
             std::uint64_t occurrence) {
    const auto seen = levelsSeen_.find(level.file);
    Fingerprint fingerprint;
    fingerprint.add(level.file)
        .add(seen == levelsSeen_.end() ? 0 : seen->second)
        .add(code)
        .add(line)
        .add(column)
        .add(occurrence);
    JsonValue issue = JsonValue::object();
    issue["description"] = description;
    issue["check_name"] = code;
    issue["fingerprint"] = fingerprint.hex();
    issue["severity"] = severity;
    JsonValue location = JsonValue::object();
    addName(location, "path", level.file);
    location["lines"] = JsonValue{{"begin", line == 0 ? 1 : line}};
    issue["location"] = std::move(location);
    array_.add(issue);
  }

  using Place = std::tuple<level::Code, std::uint64_t, std::uint64_t>;
  // How many problems of the level came before at the problem's code, line and column. The
  // lines' own problems come in the order of their lines: only those of the latest line are
  // counted. The bricks' (at most two a cell, which may come after the lines') and the whole
  // file's are counted for the whole level.
  std::uint64_t& placeCount(const level::Problem& problem) {
    const Place place{problem.code, problem.line, problem.column};
    const bool brick = problem.code == level::Code::UnknownBrick ||
                       problem.code == level::Code::BrokenTwoCellBrick;
    if (brick || problem.line == 0) return elsewhere_[place];
    if (problem.line != lineLastSeen_) {
      onLine_.clear();
      lineLastSeen_ = problem.line;
    }
    return onLine_[place];
  }

  JsonArrayWriter array_;
  bool hadIssues_ = false;
  std::uint64_t lineLastSeen_ = 0;
  std::map<Place, std::uint64_t> onLine_;
  std::map<Place, std::uint64_t> elsewhere_;
  // How many levels of each name had issues before.
  std::unordered_map<std::string, std::uint64_t> levelsSeen_;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeGitlabPrinter(std::ostream& out, const PrinterSettings&) {
  return std::make_unique<GitlabPrinter>(out);
}

}  // namespace gridtool
