#include "gridTool/commands/gallery.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/galleryPage.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "level/levelCheck.h"
#include "level/scaledRender.h"

namespace gridtool {

using namespace level;

namespace fs = std::filesystem;

namespace {

// A path the gallery was given: a level file, or a folder with its walk when it could be read
// and its levels.
struct Given {
  std::string path;
  bool folder = false;
  std::optional<FolderWalk> walk;
  std::vector<fs::path> files;
};

// What the page's summary and list of levels need of a level, kept for every level while the
// levels' parts are made one at a time: where it is and its counts, as its name is made again.
struct LevelEntry {
  std::size_t given = 0;
  // Below a folder: its index in the folder's files.
  std::size_t file = 0;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

// How the title names a path: as given, without a closing slash; but a path whose last part is
// "." or ".." names no folder by itself ("." is every folder a page is made in), so that folder
// is named by the last part of its real path. Not the whole real path: a page is shared and
// kept, and the path would tell the machine's layout (home folder, a CI runner's work folder),
// differ between two machines for the same levels and crowd the title.
std::string givenName(const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  if (normal.filename().empty() && normal.has_relative_path()) normal = normal.parent_path();
  if (normal.filename() == "." || normal.filename() == "..") {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (!error) normal = real.has_relative_path() ? real.filename() : real;
  }
  return displayName(normal.string());
}

std::string pageTitle(const std::vector<Given>& given) {
  if (given.size() == 1) {
    return std::string(given.front().folder ? "Quellon levels in " : "Quellon level ") +
           givenName(given.front().path);
  }
  // At most three names, so that a shell's long expansion still makes a title.
  const std::size_t named = given.size() <= 3 ? given.size() : 2;
  std::string title = "Quellon levels from " + std::to_string(given.size()) + " paths: ";
  for (std::size_t i = 0; i < named; ++i) {
    if (i != 0) title += i + 1 == given.size() ? " and " : ", ";
    title += givenName(given[i].path);
  }
  if (named < given.size()) title += " and " + std::to_string(given.size() - named) + " more";
  return title;
}

// The anchor of the level at `index` in the list of levels.
std::string entryId(std::size_t index) {
  return "level-" + std::to_string(index + 1);
}

}  // namespace

std::string htmlEscape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default: {
        const std::size_t length = utf8Length(text.substr(i));
        const auto byte = static_cast<unsigned char>(c);
        if (length == 0 || (byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
          escaped += "\xef\xbf\xbd";
          ++i;
        } else {
          escaped.append(text.substr(i, length));
          i += length;
        }
        continue;
      }
    }
    ++i;
  }
  return escaped;
}

int runGallery(const GalleryOptions& options, const Context& context) {
  std::ostream& err = context.err;
  // The page reads each level twice (its counts come before the levels), which standard input
  // cannot give.
  if (std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end()) {
    err << ProgramName << ": error: the gallery reads no standard input ('-'): name level files "
        << "or folders (see '" << ProgramName << " gallery --help')\n";
    return ExitTrouble;
  }
  bool failed = false;
  std::vector<Given> given;
  std::vector<LevelEntry> entries;
  // Folders whose levels are not shown, and folders without levels.
  std::vector<std::string> unreadable, empty;
  // Both readings keep the problems the page lists, and no more.
  ReadOptions reading = readOptions(context);
  if (reading.problemLimit == 0 || reading.problemLimit > GalleryProblemLimit)
    reading.problemLimit = GalleryProblemLimit;
  const auto checked = [&context, &reading](const LevelSource& source) {
    Level level = source.read(reading);
    checkBricks(level, *context.packs);
    return level;
  };
  // Each level below a folder is opened through its walk, relative to its folder and never
  // through a link; a file given, by its path.
  const auto checkAt = [&](const LevelEntry& entry) {
    Given& one = given[entry.given];
    return checked(one.walk ? one.walk->open(one.files[entry.file]) : openGiven(one.path));
  };
  const auto pathAt = [&given](const LevelEntry& entry) {
    const Given& one = given[entry.given];
    return one.walk ? one.walk->pathOf(one.files[entry.file]) : one.path;
  };
  const auto shown = [&options](const LevelEntry& entry) {
    return !options.onlyProblems || entry.errors + entry.warnings != 0;
  };

  // The summary comes before the levels: a first pass counts each level's problems and keeps
  // only its entry; the page is then written level by level as each is read again and drawn,
  // so that the memory taken does not grow with the pictures.
  std::uint64_t errors = 0, warnings = 0, withErrors = 0, withProblems = 0, shownCount = 0;
  const auto count = [&](LevelEntry entry, const Level& level) {
    // The page shows no picture of it: the reason goes where the run is watched.
    if (unopenable(level)) printProblems(level, err, std::nullopt, context.colourErr);
    entry.errors = level.errors();
    entry.warnings = level.warnings();
    errors += entry.errors;
    warnings += entry.warnings;
    if (entry.errors > 0) ++withErrors;
    if (entry.errors + entry.warnings > 0) ++withProblems;
    if (shown(entry)) ++shownCount;
    entries.push_back(entry);
  };
  try {
    given.reserve(options.paths.size());
    for (const std::string& path : options.paths) {
      Given& one = given.emplace_back();
      one.path = path;
      const std::size_t index = given.size() - 1;
      {
        // A folder is told by the level's own open, as check tells it.
        const LevelSource source = openGiven(path);
        one.folder = source.isFolder;
        if (!one.folder) {
          count({index, 0, 0, 0}, checked(source));
          continue;
        }
      }
      std::vector<std::string> unlisted;
      one.walk = walkFolder(path, err, failed, one.files, &unlisted);
      const std::string prefix = options.paths.size() == 1 ? "" : displayName(path) + ": ";
      for (const std::string& note : unlisted) unreadable.push_back(prefix + note);
      if (!one.walk) {
        unreadable.push_back(displayName(path));
      } else if (one.files.empty()) {
        empty.push_back(displayName(path));
      }
      for (std::size_t i = 0; i < one.files.size(); ++i)
        count({index, i, 0, 0}, checked(one.walk->open(one.files[i])));
    }
    {
      std::vector<std::string> inputs;
      for (const LevelEntry& entry : entries) inputs.push_back(pathAt(entry));
      if (outputIsAnInput(options.output, inputs, err)) return ExitTrouble;
    }
    // A single folder's levels are named below it; with several paths, as check names them.
    const bool belowOne = given.size() == 1 && given.front().walk;
    const auto nameAt = [&](const LevelEntry& entry) {
      const Given& one = given[entry.given];
      return htmlEscape(
          displayName(belowOne ? one.files[entry.file].generic_string() : pathAt(entry)));
    };

    gallery::PageTop top;
    top.title = pageTitle(given);
    top.levels = entries.size();
    top.withErrors = withErrors;
    top.errors = errors;
    top.warnings = warnings;
    if (options.onlyProblems) top.onlyProblemsShown = shownCount;
    top.unreadable = std::move(unreadable);
    top.empty = std::move(empty);
    const auto pageLevel = [&](std::size_t i) {
      return gallery::PageLevel{entryId(i), nameAt(entries[i]), entries[i].errors,
                                entries[i].warnings};
    };
    const ScaledRenderer renderer(*context.packs, gallery::galleryCellPixels());
    const gallery::PagePieces contents = [&](OutputSink& sink) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (shown(entries[i])) sink.write(gallery::contentsLine(pageLevel(i)));
    };
    const gallery::PagePieces articles = [&](OutputSink& sink) {
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!shown(entries[i])) continue;
        const Level level = checkAt(entries[i]);
        sink.write(gallery::levelArticle(pageLevel(i), level, renderer, reading.problemLimit));
      }
    };
    const auto page = [&](OutputSink& sink) {
      gallery::writePage(sink, top, shownCount, contents, articles);
    };
    // The closing line of a page written: one that could not be made ends with the reason.
    if (!writeOutputFile(options.output, page, context.out, err)) return ExitTrouble;
    err << problemSummary(entries.size(), withProblems, errors, warnings) << '\n';
    if (failed) return ExitTrouble;
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: cannot make the gallery: " << error.what() << '\n';
    return ExitTrouble;
  }
  return withErrors > 0 ? ExitFound : ExitSuccess;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  auto options = std::make_shared<GalleryOptions>();
  GalleryOptions& gallery = *options;
  levelsArgument(kinds, command.add_option("PATH", gallery.paths, "Level files and folders"))
      ->required();
  command.add_flag("--only-problems", gallery.onlyProblems,
                   "Show only the levels that have errors or warnings");
  kinds
      .files(command.add_option("-o,--output", gallery.output,
                                "HTML file to write ('-': standard output)"),
             {"html"})
      ->required()
      ->option_text("OUT.html");
  return [options](const Context& context) { return runGallery(*options, context); };
}

}  // namespace

const Command& galleryCommand() {
  static const Command command{
      "gallery",
      "Write one self-contained HTML page of the levels the paths name, level files and every "
      "level file (*.grid) below folders, in the order given: each level's name, picture, brick "
      "count and problems, with a summary.",
      "makes one HTML page of many levels",
      "Each PATH is a level file or a folder, as check takes them: a folder means "
      "every *.grid file below it, in sorted order, symbolic links below it not "
      "followed; '-' is refused, as the page reads each level twice. The page embeds "
      "each picture at the size it shows it (" +
          sizeText(GalleryPictureSize, GalleryPictureSize * grid::PixelHeight / grid::PixelWidth) +
          " pixels) and needs no network: "
          "it opens from a file. Levels with errors are framed and marked; a level the "
          "editor cannot open, or one larger than the tool reads, gets no picture, as with "
          "render, the page saying why; a contents list of more than 8 levels is folded. "
          "--only-problems shows only the levels with errors or warnings; the summary "
          "still counts them all. Once the page is written, a closing line on standard "
          "error counts the errors and warnings as check's does, after check's folder "
          "warnings and the problems of each level file that cannot be opened. "
          "--max-problems N limits the problems listed per level, which are never more "
          "than 1000 (0 included); the others are counted on one line.",
      {{ExitSuccess, "the page was written and no level has errors"},
       {ExitFound,
        "the page was written and a level has errors (a level file that cannot be opened "
        "is one)"},
       {ExitTrouble,
        "a folder cannot be read or a folder below it cannot be listed (the page is "
        "written all the same), a brick image a picture needs cannot be drawn, the page "
        "cannot be written, a usage error ('-' among the paths is one) or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
