#include "gridTool/printers/githubPrinter.h"

#include <string>
#include <string_view>

#include "data/displayName.h"
#include "level/problemCodes.h"

namespace gridtool {

namespace {

// The runner's escapes: those of a message, and in a property value ':' and ',' too, which
// would end the value.
std::string escaped(std::string_view text, bool property) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\r':
        out += "%0D";
        break;
      case '\n':
        out += "%0A";
        break;
      case ':':
        out += property ? "%3A" : ":";
        break;
      case ',':
        out += property ? "%2C" : ",";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The file as the annotation names it: the name itself, which the runner matches against the
// repository's paths, when the escapes leave nothing in it a terminal would obey or hide; else
// as displayName shows it. Line ends and the characters displayName quotes for its own syntax
// are put aside before asking, as stand-ins that keep the bytes around them apart.
std::string fileProperty(const std::string& file) {
  std::string probe = file;
  for (char& c : probe)
    if (c == '\r' || c == '\n' || c == '"' || c == '\\') c = '_';
  return escaped(isPlainName(probe) ? file : displayName(file), true);
}

class GithubPrinter : public ProblemPrinter {
 public:
  explicit GithubPrinter(std::ostream& out) : out_(out) {}

  void problem(const level::Level& level, const level::Problem& problem) override {
    std::string line =
        problem.severity == level::Severity::Error ? "::error file=" : "::warning file=";
    line += fileProperty(level.file);
    if (problem.line != 0) {
      line += ",line=" + std::to_string(problem.line);
      if (problem.column != 0) line += ",col=" + std::to_string(problem.column);
    }
    line += ",title=";
    line += escaped(level::codeName(problem.code), true);
    line += "::";
    line += escaped(problem.message, false);
    line += '\n';
    out_ << line;
  }

  void omitted(const level::Level& level, std::uint64_t count) override {
    out_ << "::notice file=" << fileProperty(level.file)
         << ",title=" << level::moreProblemsInfo().name
         << "::" << escaped(omittedMessage(count), false) << '\n';
  }

 private:
  std::ostream& out_;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeGithubPrinter(std::ostream& out, const PrinterSettings&) {
  return std::make_unique<GithubPrinter>(out);
}

}  // namespace gridtool
