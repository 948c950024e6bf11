#include "gridTool/printers/sarifPrinter.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "gridTool/output.h"
#include "level/problemCodes.h"

#ifndef QUELLON_GRID_VERSION
#define QUELLON_GRID_VERSION "unknown"
#endif

namespace gridtool {

namespace {

constexpr const char* SchemaUri = "https://json.schemastore.org/sarif-2.1.0.json";
constexpr const char* InformationUri = "https://quellon.example";
// Where the results go in the document: each result on lines of its own, indented this much.
constexpr const char* ResultIndent = "        ";

const char* levelOf(level::Severity severity) {
  return severity == level::Severity::Error ? "error" : "warning";
}

JsonValue textOf(const std::string& text) {
  return JsonValue{{"text", text}};
}

// "unknown-brick" as a rule's friendly name: "UnknownBrick".
std::string friendlyName(std::string_view code) {
  std::string name;
  bool wordStart = true;
  for (const char c : code) {
    if (c == '-') {
      wordStart = true;
      continue;
    }
    name += wordStart && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    wordStart = false;
  }
  return name;
}

JsonValue rule(const char* name, const std::string& summary, const std::string& help,
               const char* defaultLevel) {
  JsonValue rule = JsonValue::object();
  rule["id"] = name;
  rule["name"] = friendlyName(name);
  rule["shortDescription"] = textOf(summary);
  rule["fullDescription"] = textOf(help);
  rule["help"] = textOf(help);
  rule["defaultConfiguration"] = JsonValue{{"level", defaultLevel}};
  return rule;
}

// Every code of the table in its order, then the note: a result's ruleIndex is its place here.
JsonValue rules() {
  JsonValue rules = JsonValue::array();
  for (const level::CodeInfo& info : level::codeTable()) {
    std::string help = info.help;
    if (info.hasWarningForm()) help += " " + std::string(info.warningHelp);
    rules.push_back(rule(info.name, info.summary, help, levelOf(info.severity)));
  }
  const level::NoteInfo& note = level::moreProblemsInfo();
  rules.push_back(rule(note.name, note.summary, note.help, "note"));
  return rules;
}

std::size_t ruleIndex(level::Code code) {
  const std::vector<level::CodeInfo>& table = level::codeTable();
  for (std::size_t at = 0; at < table.size(); ++at)
    if (table[at].code == code) return at;
  return table.size();
}

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// The path as a URI reference: each byte but the unreserved characters and '/' percent-encoded,
// so that a name of any bytes is kept and nothing in it reads as a scheme, a query or a
// fragment. An absolute path becomes a file URI.
std::string uriOf(std::string_view path) {
  static const char digits[] = "0123456789ABCDEF";
  std::string uri = !path.empty() && path.front() == '/' ? "file://" : "";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (unreserved(byte) || c == '/') {
      uri += c;
    } else {
      uri += '%';
      uri += digits[byte >> 4];
      uri += digits[byte & 0xf];
    }
  }
  return uri;
}

JsonValue artifactOf(const level::Level& level) {
  if (level.path == "-") return JsonValue{{"description", textOf("standard input")}};
  return JsonValue{{"uri", uriOf(level.path)}};
}

class SarifPrinter : public ProblemPrinter {
 public:
  explicit SarifPrinter(std::ostream& out) : out_(out) {
    JsonValue driver = JsonValue::object();
    driver["name"] = ProgramName;
    driver["version"] = QUELLON_GRID_VERSION;
    driver["informationUri"] = InformationUri;
    driver["rules"] = rules();
    JsonValue run = JsonValue::object();
    run["tool"] = JsonValue{{"driver", std::move(driver)}};
    run["columnKind"] = "unicodeCodePoints";
    run["results"] = JsonValue::array();
    JsonValue log = JsonValue::object();
    log["$schema"] = SchemaUri;
    log["version"] = "2.1.0";
    log["runs"] = JsonValue::array({std::move(run)});
    const std::string text = jsonText(log, 2);
    // The results are written into the empty array as they come.
    const std::string results = "\"results\": []";
    const std::size_t at = text.rfind(results);
    out_ << text.substr(0, at + results.size() - 1);
    tail_ = text.substr(at + results.size() - 1);
  }

  void problem(const level::Level& level, const level::Problem& problem) override {
    JsonValue physical = JsonValue::object();
    physical["artifactLocation"] = artifactOf(level);
    // A problem of the whole file is placed at its first line, as forges need a line.
    JsonValue region = JsonValue::object();
    region["startLine"] = problem.line == 0 ? 1 : problem.line;
    if (problem.line != 0 && problem.column != 0) region["startColumn"] = problem.column;
    physical["region"] = std::move(region);
    result(level::codeName(problem.code), ruleIndex(problem.code), levelOf(problem.severity),
           problem.message, std::move(physical));
  }

  void omitted(const level::Level& level, std::uint64_t count) override {
    JsonValue physical = JsonValue::object();
    physical["artifactLocation"] = artifactOf(level);
    physical["region"] = JsonValue{{"startLine", 1}};
    result(level::moreProblemsInfo().name, level::codeTable().size(), "note", omittedMessage(count),
           std::move(physical));
  }

  void finish() override {
    if (!first_) out_ << "\n      ";
    out_ << tail_ << '\n';
    out_.flush();
  }

 private:
  void result(const char* rule, std::size_t index, const char* levelName,
              const std::string& message, JsonValue physical) {
    JsonValue result = JsonValue::object();
    result["ruleId"] = rule;
    result["ruleIndex"] = index;
    result["level"] = levelName;
    result["message"] = textOf(message);
    result["locations"] = JsonValue::array({JsonValue{{"physicalLocation", std::move(physical)}}});
    const std::string text = jsonText(result, 2);
    std::string lines = first_ ? "\n" : ",\n";
    first_ = false;
    lines += ResultIndent;
    for (const char c : text) {
      lines += c;
      if (c == '\n') lines += ResultIndent;
    }
    out_ << lines;
  }

  std::ostream& out_;
  // The document after the results' opening bracket.
  std::string tail_;
  bool first_ = true;
};

}  // namespace

std::unique_ptr<ProblemPrinter> makeSarifPrinter(std::ostream& out, const PrinterSettings&) {
  return std::make_unique<SarifPrinter>(out);
}

}  // namespace gridtool
