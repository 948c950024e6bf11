#include "gridTool/commands/gallery.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "data/displayName.h"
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
nav ol { list-style: none; margin: 0 0 1.5rem; padding: 0; display: grid; gap: .25rem .75rem;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 18rem), 1fr)); }
nav li { display: flex; flex-wrap: wrap; gap: 0 .5rem; align-items: baseline;
  overflow-wrap: anywhere; }
.levels { list-style: none; margin: 0; padding: 0; display: grid; gap: 1rem; align-items: start;
  grid-template-columns: repeat(auto-fill, minmax(min(100%, 24rem), 1fr)); }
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
figure { margin: 0; line-height: 0; }
figure img { display: block; width: 100%; height: auto; }
.has-errors figure { border: 6px solid var(--error); }
.no-picture { aspect-ratio: 4 / 3; display: grid; place-items: center; background: #e6e6e0;
  line-height: 1.4; padding: 1rem; text-align: center; }
.count { margin: 0; }
.problems { margin: 0; padding-left: 1.25rem; font-size: .9rem; overflow-wrap: anywhere; }
.problems .error::marker { content: "\2716  "; color: var(--error); }
.problems .warning::marker { content: "\26A0  "; color: var(--warning); }
.problems .severity { font-weight: bold; }
.problems code { color: #555; }
.more { font-style: italic; }
)css";

const char Base64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void appendBase64(std::string& text, const std::string& bytes) {
  text.reserve(text.size() + (bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto byte = [&bytes](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    text += Base64Digits[group >> 18 & 63];
    text += Base64Digits[group >> 12 & 63];
    text += Base64Digits[group >> 6 & 63];
    text += Base64Digits[group & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const std::uint32_t group = byte(i) << 16 | (two ? byte(i + 1) << 8 : 0);
    text += Base64Digits[group >> 18 & 63];
    text += Base64Digits[group >> 12 & 63];
    text += two ? Base64Digits[group >> 6 & 63] : '=';
    text += '=';
  }
}

// What the page's summary and list of levels need of a level, kept for every level while the
// levels' parts are made one at a time: its counts only, as its name is made again from its path.
struct LevelEntry {
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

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

void appendProblems(std::string& html, const Level& level, std::uint64_t maxProblems) {
  if (level.problems.empty()) return;
  html += "<ul class=\"problems\">\n";
  std::uint64_t listed = 0;
  for (const Problem& problem : level.problems) {
    if (maxProblems != 0 && listed == maxProblems) break;
    ++listed;
    const char* const severity = severityName(problem.severity);
    html += "<li class=\"";
    html += severity;
    html += "\">";
    if (problem.line != 0) html += "line " + std::to_string(problem.line) + ": ";
    html += "<span class=\"severity\">";
    html += severity;
    html += "</span>: " + htmlEscape(problem.message) + " <code>[";
    html += codeName(problem.code);
    html += "]</code></li>\n";
  }
  const std::uint64_t more = level.problems.size() - listed + level.omitted;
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
  if (level.opened) {
    const Picture picture = scalePicture(renderer.render(level.grid), GalleryPictureSize);
    html += "<img width=\"" + std::to_string(picture.width()) + "\" height=\"" +
            std::to_string(picture.height()) + "\" alt=\"Picture of the level " + name +
            "\" src=\"data:image/png;base64,";
    appendBase64(html, picture.png());
    html += "\">";
  } else {
    html += "<div class=\"no-picture\">No picture: the file cannot be read</div>";
  }
  html += "</figure>\n";
  if (level.opened) {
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
  std::optional<FolderWalk> walk;
  FolderLevels found;
  try {
    walk.emplace(options.paths.front());
    found = walk->list();
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: " << error.what() << '\n';
    return ExitTrouble;
  }
  bool failed = false;
  reportUnreadable(found, err, failed);
  const std::vector<fs::path>& files = found.files;
  const std::vector<std::string>& unreadable = found.unreadable;
  {
    std::vector<std::string> inputs;
    for (const fs::path& file : files) inputs.push_back(walk->pathOf(file));
    if (outputIsAnInput(options.output, inputs, err)) return ExitTrouble;
  }
  const auto nameAt = [&files](std::size_t i) {
    return htmlEscape(displayName(files[i].generic_string()));
  };
  // Each level opened through the walk, relative to its folder and never through a link.
  const auto checkAt = [&](std::size_t i) {
    Level level = walk->open(files[i]).read(readOptions(context));
    checkBricks(level, *context.packs);
    return level;
  };

  // The summary comes before the levels: a first pass counts each level's problems and keeps
  // only its entry; the page is then written level by level as each is read again and drawn,
  // so that the memory taken does not grow with the pictures.
  std::vector<LevelEntry> entries;
  entries.reserve(files.size());
  std::uint64_t errors = 0, warnings = 0, withErrors = 0;
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      LevelEntry& entry = entries.emplace_back();
      const Level level = checkAt(i);
      entry.errors = level.errors;
      entry.warnings = level.warnings;
      errors += entry.errors;
      warnings += entry.warnings;
      if (entry.errors > 0) ++withErrors;
    }

    const std::string folder = htmlEscape(displayName(options.paths.front()));
    std::string head =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; img-src data:; "
        "style-src 'unsafe-inline'\">\n<title>Quellon levels in " +
        folder + "</title>\n<style>" + PageStyle +
        "</style>\n</head>\n<body>\n<h1>Quellon levels in " + folder +
        "</h1>\n<dl class=\"summary\">\n<div><dt>Levels</dt><dd id=\"levels\">" +
        std::to_string(files.size()) + "</dd></div>\n<div><dt>With errors</dt><dd id=\"failing\">" +
        std::to_string(withErrors) + "</dd></div>\n<div><dt>Errors</dt><dd id=\"errors\">" +
        std::to_string(errors) + "</dd></div>\n<div><dt>Warnings</dt><dd id=\"warnings\">" +
        std::to_string(warnings) + "</dd></div>\n</dl>\n";
    if (!unreadable.empty()) {
      head +=
          "<div class=\"notes\"><p>Folders that could not be read, whose levels are not "
          "shown:</p>\n<ul>\n";
      for (const std::string& note : unreadable) head += "<li>" + htmlEscape(note) + "</li>\n";
      head += "</ul></div>\n";
    }

    std::optional<LevelRenderer> own;
    const LevelRenderer& renderer = rendererFor(context, own);
    const auto page = [&](OutputSink& sink) {
      sink.write(head);
      if (entries.empty()) {
        sink.write("<p>No level files (*.grid) in this folder.</p>\n");
      } else {
        sink.write("<nav aria-label=\"Levels\">\n<ol>\n");
        for (std::size_t i = 0; i < entries.size(); ++i) {
          sink.write("<li><a href=\"#" + entryId(i) + "\">" + nameAt(i) + "</a> " +
                     markHtml(entries[i]) + "</li>\n");
        }
        sink.write("</ol>\n</nav>\n<main>\n<ol class=\"levels\">\n");
        for (std::size_t i = 0; i < entries.size(); ++i) {
          const Level level = checkAt(i);
          sink.write(
              levelHtml(entries[i], nameAt(i), entryId(i), level, renderer, context.problemLimit));
        }
        sink.write("</ol>\n</main>\n");
      }
      sink.write("</body>\n</html>\n");
    };
    if (!writeOutputFile(options.output, page, context.out, err) || failed) return ExitTrouble;
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: cannot make the gallery: " << error.what() << '\n';
    return ExitTrouble;
  }
  return withErrors > 0 ? ExitFound : ExitSuccess;
}

}  // namespace gridtool
