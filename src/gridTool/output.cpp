#include "gridTool/output.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>

#include "data/displayName.h"
#include "data/safeFile.h"

namespace gridtool {

using namespace level;

ReadOptions readOptions(const Context& context) {
  ReadOptions options;
  options.problemLimit = context.problemLimit;
  return options;
}

const LevelRenderer& rendererFor(const Context& context, std::optional<LevelRenderer>& own) {
  if (context.renderer != nullptr) return *context.renderer;
  return own.emplace(*context.packs);
}

std::string problemLine(const std::string& file, const Problem& problem) {
  std::string text = displayName(file);
  if (problem.line != 0) text += ":" + std::to_string(problem.line);
  text += ": ";
  text += severityName(problem.severity);
  text += ": ";
  text += problem.message;
  text += " [";
  text += codeName(problem.code);
  text += "]";
  return text;
}

std::string omittedLine(const std::string& file, std::uint64_t omitted) {
  return displayName(file) + ": note: " + plural(omitted, "more problem") +
         " not shown (--max-problems)";
}

std::string plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

void printProblems(const Level& level, std::ostream& stream, std::optional<Severity> severity) {
  for (const Problem& problem : level.problems)
    if (!severity || problem.severity == *severity)
      stream << problemLine(level.file, problem) << '\n';
  if (level.omitted != 0) stream << omittedLine(level.file, level.omitted) << '\n';
}

bool unopenable(const Level& level) {
  return !level.opened || level.found(Code::CannotOpen);
}

JsonArrayWriter::JsonArrayWriter(std::ostream& out) : out_(out) {
  out_ << '[';
}

void JsonArrayWriter::add(const JsonValue& element) {
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  const std::string text = element.dump(2, ' ', false, JsonValue::error_handler_t::replace);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out_ << "  " << text.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos) break;
    out_ << '\n';
    start = end + 1;
  }
}

void JsonArrayWriter::finish() {
  out_ << (first_ ? "]\n" : "\n]\n");
  out_.flush();
}

bool writeOutputFile(const std::string& path, const std::string& bytes, std::ostream& out,
                     std::ostream& err) {
  if (path == "-") {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (out) return true;
    err << ProgramName << ": error: cannot write to standard output\n";
    return false;
  }
  try {
    safefile::replaceWithBytes(std::filesystem::path(path), bytes);
    return true;
  } catch (const std::exception& error) {
    err << ProgramName << ": error: cannot write " << quotedName(path) << ": " << error.what()
        << '\n';
    return false;
  }
}

bool writePicture(const std::string& path, const Picture& picture, std::ostream& out,
                  std::ostream& err) {
  return writeOutputFile(path, picture.png(), out, err);
}

bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err) {
  if (output == "-") return false;
  struct stat target {};
  if (::stat(output.c_str(), &target) != 0) return false;
  for (const std::string& input : inputs) {
    struct stat source {};
    if (input == "-" || ::stat(input.c_str(), &source) != 0) continue;
    if (source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
      err << ProgramName << ": error: the output " << quotedName(output) << " is the level "
          << quotedName(input) << "; give another file\n";
      return true;
    }
  }
  return false;
}

}  // namespace gridtool
