#include "gridTool/commands/gallery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "data/base64.h"
#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/levelPaths.h"
#include "gridTool/output.h"
#include "level/brickNames.h"
#include "level/levelCheck.h"
#include "level/picture.h"

namespace gridtool {

using namespace level;

namespace fs = std::filesystem;

namespace {

// The page's look. Colours: vermilion (#d55e00) marks errors, as diff's picture marks removed
// bricks; the marks are told apart by their text and symbol too, not by colour alone.
const char* const PageStyle = R"css(
:root { color-scheme: light; --error: #d55e00; --warning: #8a7300; --fine: #00795a;
  --focus: #0b57d0; font-family: system-ui, sans-serif; line-height: 1.4; }
* { box-sizing: border-box; }
body { margin: 0; padding: 1rem; background: #f4f4f1; color: #1c1c1a; }
h1 { font-size: 1.5rem; margin: 0 0 .75rem; overflow-wrap: anywhere; }
h2 { font-size: 1.1rem; margin: 0; overflow-wrap: anywhere; }
a { color: #0b4fa8; }
a:focus-visible, .level:focus-visible { outline: 3px solid var(--focus); outline-offset: 3px; }
.summary { display: flex; flex-wrap: wrap; gap: .5rem 1.5rem; margin: 0 0 1rem; padding: .75rem 1rem;
  background: #fff; border: 1px solid #c9c9c2; border-radius: 6px; }
.summary div { display: flex; gap: .4rem; align-items: baseline; }
.summary dt { font-weight: normal; }
.summary dd { margin: 0; font-weight: bold; font-size: 1.2rem; }
.notes { background: #fff; border: 2px dashed var(--warning); padding: .5rem 1rem; }
nav { margin: 0 0 1.5rem; }
nav summary { cursor: pointer; font-weight: bold; padding: .25rem 0; }
nav ol { list-style: none; margin: .5rem 0 0; padding: 0; display: grid; gap: .25rem .75rem;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 18rem), 1fr)); }
nav li { display: flex; flex-wrap: wrap; gap: 0 .5rem; align-items: baseline;
  overflow-wrap: anywhere; }
.levels { list-style: none; margin: 0; padding: 0; display: grid; gap: 1rem; align-items: start;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 23rem), 1fr)); }
.level { background: #fff; border: 1px solid #c9c9c2; border-radius: 6px; padding: .75rem;
  display: grid; gap: .5rem; min-width: 0; }
.level.has-errors { border: 2px solid var(--error); }
.level header { display: flex; flex-wrap: wrap; gap: .25rem .75rem; align-items: baseline;
  justify-content: space-between; }
.mark { display: inline-block; padding: 0 .4rem; border-radius: 4px; font-weight: bold;
  white-space: nowrap; }
.mark.errors { background: #fbe3d4; color: #7a2e00; border: 2px solid var(--error); }
.mark.warnings { background: #fdf6c3; color: #574a00; border: 2px dashed var(--warning); }
.mark.fine { color: var(--fine); border: 2px solid transparent; }
figure { margin: 0; line-height: 0; width: fit-content; max-width: 100%; }
figure img { display: block; max-width: 100%; height: auto; }
.has-errors figure { border: 6px solid var(--error); }
.no-picture { width: 20rem; max-width: 100%; aspect-ratio: 4 / 3; display: grid;
  place-items: center; background: #e6e6e0; line-height: 1.4; padding: 1rem; text-align: center; }
.count { margin: 0; }
.problems { margin: 0; padding-left: 1.25rem; font-size: .9rem; overflow-wrap: anywhere; }
.problems .error::marker { content: "\2716  "; color: var(--error); }
.problems .warning::marker { content: "\26A0  "; color: var(--warning); }
.problems .severity { font-weight: bold; }
.problems code { color: #555; }
.more { font-style: italic; }
)css";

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

// A list of levels this long leaves the first picture whole on a phone's first screen (390 x 844
// CSS pixels); a longer one is folded.
constexpr std::uint64_t ContentsOpenUpTo = 8;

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

// The closing line check prints too: "2 errors and 1 warning in 2 of 5 files", "no problems in
// 5 files".
std::string entryId(std::size_t index) {
  return "level-" + std::to_string(index + 1);
}

std::string markHtml(const LevelEntry& entry) {
  if (entry.errors > 0) {
    std::string mark = R"(<span class="mark errors"><span aria-hidden="true">&#x2716; </span>)" +
                       plural(entry.errors, "error");
    if (entry.warnings > 0) mark += ", " + plural(entry.warnings, "warning");
    return mark + "</span>";
  }
  if (entry.warnings > 0) {
    return R"(<span class="mark warnings"><span aria-hidden="true">&#x26A0; </span>)" +
           plural(entry.warnings, "warning") + "</span>";
  }
  return R"(<span class="mark fine"><span aria-hidden="true">&#x2714; </span>no problems</span>)";
}

// A message as markup: its code spans (between backticks, as in "`quellon-grid bricks` lists
// the catalogue") as code, the rest as text. A span opens at the start or after a blank: the
// text of a level a message quotes is a word between quotes, whose backticks stay as they are.
std::string messageHtml(std::string_view message) {
  std::string html;
  std::size_t from = 0;
  for (;;) {
    std::size_t open = message.find('`', from);
    while (open != std::string_view::npos && open != 0 && message[open - 1] != ' ')
      open = message.find('`', open + 1);
    const std::size_t close = open == std::string_view::npos ? open : message.find('`', open + 1);
    if (close == std::string_view::npos) break;
    html += htmlEscape(message.substr(from, open - from));
    html += "<code>" + htmlEscape(message.substr(open + 1, close - open - 1)) + "</code>";
    from = close + 1;
  }
  return html + htmlEscape(message.substr(from));
}

// Why a level has no picture, as render says it; empty for a level it draws.
const char* noPictureReason(const Level& level) {
  if (unopenable(level)) return "the file cannot be read";
  if (level.editorOpensIt()) return "";
  // A file past the tool's bound may well open in the editor: only a line it refuses says
  // that it does not.
  if ((level.codesFound() & RefusalCodes & ~Level::bit(Code::TooLarge)) == 0)
    return "the file is larger than this tool reads";
  return "the editor cannot open the level";
}

void appendProblems(std::string& html, const Level& level, std::uint64_t maxProblems) {
  if (level.problems().empty()) return;
  html += "<ul class=\"problems\">\n";
  std::uint64_t listed = 0;
  for (const Problem& problem : level.problems()) {
    if (maxProblems != 0 && listed == maxProblems) break;
    ++listed;
    const char* const severity = severityName(problem.severity);
    html += "<li class=\"";
    html += severity;
    html += "\">";
    if (problem.line != 0) html += "line " + std::to_string(problem.line) + ": ";
    html += "<span class=\"severity\">";
    html += severity;
    html += "</span>: " + messageHtml(problem.message) + " <code>[";
    html += codeName(problem.code);
    html += "]</code></li>\n";
  }
  const std::uint64_t more = level.problems().size() - listed + level.omitted();
  if (more != 0) {
    html += "<li class=\"more\">and " + plural(more, "more problem") +
            " (check lists every one)</li>\n";
  }
  html += "</ul>\n";
}

// The level's article, marked with the problems its entry counted.
std::string levelHtml(const LevelEntry& entry, const std::string& name, const std::string& id,
                      const Level& level, const LevelRenderer& renderer,
                      std::uint64_t maxProblems) {
  std::string html = "<li><article class=\"level";
  if (entry.errors > 0) html += " has-errors";
  html += "\" id=\"" + id + "\" tabindex=\"0\" aria-labelledby=\"" + id +
          "-name\">\n<header><h2 id=\"" + id + "-name\">" + name + "</h2>" + markHtml(entry) +
          "</header>\n<figure>";
  const std::string noPicture = noPictureReason(level);
  if (noPicture.empty()) {
    const Picture picture = scalePicture(renderer.render(level.grid), GalleryPictureSize);
    html += "<img width=\"" + std::to_string(picture.width()) + "\" height=\"" +
            std::to_string(picture.height()) + "\" alt=\"Picture of the level " + name +
            "\" src=\"data:image/png;base64,";
    base64::append(html, picture.png());
    html += "\">";
  } else {
    html += "<div class=\"no-picture\">No picture: " + noPicture + "</div>";
  }
  html += "</figure>\n";
  // The bricks of a level the editor cannot open are not its bricks.
  if (noPicture.empty()) {
    html += "<p class=\"count\">" + plural(placedBricks(level.grid).size(), "brick") + "</p>\n";
  }
  appendProblems(html, level, maxProblems);
  html += "</article></li>\n";
  return html;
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

    const std::string title = htmlEscape(pageTitle(given));
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'\">\n<title>" +
        title + "</title>\n<style>" + PageStyle + "</style>\n</head>\n<body>\n<h1>" + title +
        "</h1>\n<dl class=\"summary\">\n<div><dt>Levels</dt><dd id=\"levels\">" +
        std::to_string(entries.size()) +
        "</dd></div>\n<div><dt>With errors</dt><dd id=\"failing\">" + std::to_string(withErrors) +
        "</dd></div>\n<div><dt>Errors</dt><dd id=\"errors\">" + std::to_string(errors) +
        "</dd></div>\n<div><dt>Warnings</dt><dd id=\"warnings\">" + std::to_string(warnings) +
        "</dd></div>\n";
    if (options.onlyProblems) {
      head += "<div><dt>Shown, with errors or warnings</dt><dd id=\"shown\">" +
              std::to_string(shownCount) + "</dd></div>\n";
    }
    head += "</dl>\n";
    const auto notes = [&head](const char* heading, const std::vector<std::string>& names) {
      if (names.empty()) return;
      head += std::string("<div class=\"notes\"><p>") + heading + "</p>\n<ul>\n";
      for (const std::string& name : names) head += "<li>" + htmlEscape(name) + "</li>\n";
      head += "</ul></div>\n";
    };
    notes("Folders that could not be read, whose levels are not shown:", unreadable);
    notes("Folders without level files (*.grid):", empty);

    std::optional<LevelRenderer> own;
    const LevelRenderer& renderer = rendererFor(context, own);
    const auto page = [&](OutputSink& sink) {
      sink.write(head);
      if (shownCount == 0) {
        sink.write(entries.empty() ? "<p>No level files (*.grid) to show.</p>\n"
                                   : "<p>No level has errors or warnings.</p>\n");
      } else {
        // Folded when long, so that on a narrow window the pictures come first.
        sink.write(std::string("<nav aria-label=\"Levels\">\n<details") +
                   (shownCount <= ContentsOpenUpTo ? " open" : "") +
                   "><summary>Contents: " + plural(shownCount, "level") + "</summary>\n<ol>\n");
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (!shown(entries[i])) continue;
          sink.write("<li><a href=\"#" + entryId(i) + "\">" + nameAt(entries[i]) + "</a> " +
                     markHtml(entries[i]) + "</li>\n");
        }
        sink.write("</ol>\n</details>\n</nav>\n<main>\n<ol class=\"levels\">\n");
        for (std::size_t i = 0; i < entries.size(); ++i) {
          if (!shown(entries[i])) continue;
          const Level level = checkAt(entries[i]);
          sink.write(levelHtml(entries[i], nameAt(entries[i]), entryId(i), level, renderer,
                               reading.problemLimit));
        }
        sink.write("</ol>\n</main>\n");
      }
      sink.write("</body>\n</html>\n");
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
