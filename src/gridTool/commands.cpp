#include "gridTool/commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>

#include "data/gridLine.h"
#include "data/saveAndReadGrids.h"
#include "gridTool/brickNames.h"
#include "gridTool/levelCheck.h"
#include "gridTool/levelDiff.h"
#include "gridTool/levelRender.h"

namespace gridtool {

namespace {

// Keys keep the order they are written in.
using json = nlohmann::ordered_json;

// File names need not be UTF-8: a byte that is not becomes U+FFFD rather than an exception.
std::string dumpJson(const json& value) {
  return value.dump(2, ' ', false, json::error_handler_t::replace);
}

void printErrors(const Level& level, std::ostream& err) {
  for (const Problem& problem : level.problems)
    if (problem.severity == Severity::Error) err << problemLine(level.file, problem) << '\n';
}

// The problems that keep the editor from opening the file.
void printRefusal(const Level& level, std::ostream& err) {
  for (const Problem& problem : level.problems) {
    if (problem.code == Code::CannotOpen || problem.code == Code::UnreadableLine ||
        problem.code == Code::OutsideGrid) {
      err << problemLine(level.file, problem) << '\n';
    }
  }
}

// ---------------------------------------------------------------------------------------------
// info

struct BrickCount {
  std::string name;
  BrickData cell;
  std::uint64_t count = 0;
};

struct CategoryCount {
  std::uint32_t category = 0;
  std::uint64_t count = 0;
  std::vector<BrickCount> bricks;
};

struct LevelSummary {
  std::uint64_t bricks = 0;
  std::vector<std::uint64_t> rows;
  std::vector<CategoryCount> categories;
};

// Complete two-cell bricks count once, under their name; a half without its other half counts
// apart, named with its half.
LevelSummary summarize(const GridData& grid) {
  // Ordered by category, then by the brick's catalogue position, then by its half.
  using Key = std::tuple<std::uint32_t, std::uint32_t, int>;
  std::map<std::uint32_t, std::map<Key, BrickCount>> byCategory;
  std::set<std::uint64_t> rows;
  LevelSummary summary;
  for (const PlacedBrick& placed : placedBricks(grid)) {
    const BrickKind kind = kindOf(placed.cell);
    const std::uint32_t position =
        kind.brick != nullptr ? kind.brick->subCategory : placed.cell.subCategory;
    const int half = placed.complete ? 0 : static_cast<int>(placed.part);
    BrickCount& count = byCategory[placed.cell.category][Key(placed.cell.category, position, half)];
    if (count.count == 0) {
      count.name = placedName(placed);
      count.cell = placed.cell;
    }
    ++count.count;
    ++summary.bricks;
    rows.insert(placed.row);
  }
  summary.rows.assign(rows.begin(), rows.end());
  for (const auto& [category, bricks] : byCategory) {
    CategoryCount& entry = summary.categories.emplace_back();
    entry.category = category;
    for (const auto& [key, count] : bricks) {
      entry.bricks.push_back(count);
      entry.count += count.count;
    }
  }
  return summary;
}

// "0-2, 5, 7-8"
std::string rowRanges(const std::vector<std::uint64_t>& rows) {
  std::string text;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1] == rows[last] + 1) ++last;
    if (!text.empty()) text += ", ";
    text += std::to_string(rows[i]);
    if (last != i) text += "-" + std::to_string(rows[last]);
    i = last + 1;
  }
  return text.empty() ? "none" : text;
}

void printSummary(const std::string& file, const LevelSummary& summary, std::ostream& out) {
  out << file << '\n';
  out << "  bricks: " << summary.bricks << '\n';
  out << "  rows in use: " << rowRanges(summary.rows) << " (" << summary.rows.size() << " of "
      << GridRows << ")\n";
  for (const CategoryCount& category : summary.categories) {
    out << "  " << categoryTitle(category.category) << ": " << category.count << '\n';
    for (const BrickCount& brick : category.bricks)
      out << "    " << brick.name << ": " << brick.count << '\n';
  }
}

json placedJson(const std::optional<PlacedBrick>& placed) {
  return placed ? json(placedName(*placed)) : json(nullptr);
}

json summaryJson(const std::string& file, const LevelSummary& summary) {
  json categories = json::array();
  for (const CategoryCount& category : summary.categories) {
    json bricks = json::array();
    for (const BrickCount& brick : category.bricks) {
      bricks.push_back({{"name", brick.name},
                        {"category", brick.cell.category},
                        {"subCategory", brick.cell.subCategory},
                        {"count", brick.count}});
    }
    categories.push_back({{"category", category.category},
                          {"title", categoryTitle(category.category)},
                          {"count", category.count},
                          {"bricks", bricks}});
  }
  return {{"file", file},
          {"bricks", summary.bricks},
          {"rows", summary.rows},
          {"categories", categories}};
}

// Writes the bytes to the file, replacing its content, or to standard output for "-".
bool writeOutputBytes(const std::string& path, const std::string& bytes, std::ostream& out,
                      std::string& reason) {
  if (path == "-") {
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) reason = "cannot write to standard output";
    return static_cast<bool>(out);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      reason = std::strerror(n < 0 ? errno : EIO);
      ::close(fd);
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace

bool writePicture(const std::string& path, const Picture& picture, std::ostream& out,
                  std::ostream& err) {
  std::string reason;
  if (writeOutputBytes(path, picture.png(), out, reason)) return true;
  err << "quellon-grid: error: cannot write '" << path << "': " << reason << '\n';
  return false;
}

bool writeOutputFile(const std::string& path, const std::string& bytes, std::ostream& out,
                     std::ostream& err) {
  std::string reason;
  if (writeOutputBytes(path, bytes, out, reason)) return true;
  err << "quellon-grid: error: cannot write '" << path << "': " << reason << '\n';
  return false;
}

std::string savedForm(const GridData& grid) {
  std::string text;
  for (std::uint64_t row = 0; row < grid.height(); ++row) {
    for (std::uint64_t column = 0; column < grid.width(); ++column) {
      const BrickData& cell = grid.getData(column, row);
      if (cell.category == 0) continue;
      char line[GridLineCapacity];
      const char* const end =
          formatGridLine(line, GridLine{row, column, cell.category, cell.subCategory});
      text.append(line, static_cast<std::size_t>(end - line));
    }
  }
  return text;
}

int runCheck(const CheckOptions& options, const BrickPacks& packs, std::ostream& out) {
  bool errors = false;
  bool warnings = false;
  json all = json::array();
  for (const std::string& file : options.files) {
    const Level level = checkLevel(file, packs);
    errors = errors || level.hasErrors();
    warnings = warnings || level.hasWarnings();
    for (const Problem& problem : level.problems) {
      if (options.format == Format::Text) {
        out << problemLine(file, problem) << '\n';
      } else {
        all.push_back({{"file", file},
                       {"line", problem.line == 0 ? json(nullptr) : json(problem.line)},
                       {"severity", severityName(problem.severity)},
                       {"code", codeName(problem.code)},
                       {"message", problem.message}});
      }
    }
  }
  if (options.format == Format::Json) out << dumpJson(all) << '\n';
  out.flush();
  return errors || (options.strict && warnings) ? ExitProblems : ExitSuccess;
}

int runRender(const RenderOptions& options, const BrickPacks& packs, std::ostream& out,
              std::ostream& err) {
  const Level level = readLevel(options.file);
  if (!level.editorOpensIt()) {
    printRefusal(level, err);
    err << "quellon-grid: error: the editor cannot open '" << options.file
        << "'; no picture written\n";
    return ExitProblems;
  }
  const LevelRenderer renderer(packs);
  return writePicture(options.output, renderer.render(level.grid), out, err) ? ExitSuccess
                                                                             : ExitProblems;
}

int runDiff(const DiffOptions& options, const BrickPacks& packs, std::ostream& out,
            std::ostream& err, const LevelRenderer* renderer) {
  Level before = readLevel(options.before);
  Level after = readLevel(options.after);
  checkBricks(before, packs);
  checkBricks(after, packs);
  if (before.hasErrors() || after.hasErrors()) {
    printErrors(before, err);
    printErrors(after, err);
    return ExitTrouble;
  }
  const std::vector<LevelChange> changes = diffLevels(before.grid, after.grid);
  if (!options.picture.empty()) {
    std::optional<LevelRenderer> own;
    if (renderer == nullptr) renderer = &own.emplace(packs);
    if (!writePicture(options.picture, diffPicture(*renderer, before.grid, after.grid, changes),
                      out, err)) {
      return ExitTrouble;
    }
  }
  if (options.format == Format::Json) {
    json all = json::array();
    for (const LevelChange& change : changes) {
      all.push_back({{"row", change.row},
                     {"column", change.column},
                     {"change", changeName(change.kind)},
                     {"old", placedJson(change.before)},
                     {"new", placedJson(change.after)}});
    }
    out << dumpJson(all) << '\n';
  } else {
    for (const LevelChange& change : changes) out << changeLine(change) << '\n';
  }
  out.flush();
  return changes.empty() ? ExitSuccess : ExitDifferent;
}

int runShow(const ShowOptions& options, std::ostream& out, std::ostream& err) {
  const Level level = readLevel(options.file);
  if (!level.editorOpensIt()) {
    printRefusal(level, err);
    return ExitTrouble;
  }
  for (const PlacedBrick& placed : placedBricks(level.grid))
    out << placeText(placed.row, placed.column) << ": " << placedName(placed) << '\n';
  out.flush();
  return ExitSuccess;
}

int runInfo(const InfoOptions& options, std::ostream& out, std::ostream& err) {
  int status = ExitSuccess;
  json all = json::array();
  bool first = true;
  for (const std::string& file : options.files) {
    const Level level = readLevel(file);
    if (!level.editorOpensIt()) {
      printRefusal(level, err);
      status = ExitProblems;
      continue;
    }
    const LevelSummary summary = summarize(level.grid);
    if (options.format == Format::Json) {
      all.push_back(summaryJson(file, summary));
    } else {
      if (!first) out << '\n';
      printSummary(file, summary, out);
      first = false;
    }
  }
  if (options.format == Format::Json) out << dumpJson(all) << '\n';
  out.flush();
  return status;
}

int runFmt(const FmtOptions& options, const BrickPacks& packs, std::ostream& out,
           std::ostream& err) {
  int status = ExitSuccess;
  for (const std::string& file : options.files) {
    std::string bytes;
    Level level = readLevel(file, &bytes);
    checkBricks(level, packs);
    if (level.hasErrors()) {
      printErrors(level, err);
      err << file << ": error: not rewritten: it has errors\n";
      status = ExitProblems;
      continue;
    }
    const std::string wanted = savedForm(level.grid);
    if (bytes == wanted) continue;
    if (options.check) {
      out << file << '\n';
      status = ExitProblems;
      continue;
    }
    try {
      saveStdGridToFile(std::filesystem::path(file), level.grid.getMatrix());
    } catch (const std::exception& error) {
      std::string message = error.what();
      while (!message.empty() && message.back() == '\n') message.pop_back();
      err << file << ": error: cannot rewrite it: " << message << '\n';
      status = ExitProblems;
    }
  }
  out.flush();
  return status;
}

}  // namespace gridtool
