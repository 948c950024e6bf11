#include "gridTool/commandLine.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "gridTool/commands/bricks.h"
#include "gridTool/commands/check.h"
#include "gridTool/commands/convert.h"
#include "gridTool/commands/diff.h"
#include "gridTool/commands/fmt.h"
#include "gridTool/commands/gallery.h"
#include "gridTool/commands/info.h"
#include "gridTool/commands/render.h"
#include "gridTool/commands/show.h"
#include "gridTool/commands/thumbnail.h"
#include "gridTool/commands/tiledSetup.h"
#include "gridTool/output.h"
#include "gridTool/runtimeTree.h"
#include "level/brickPacks.h"

#ifndef QUELLON_GRID_VERSION
#define QUELLON_GRID_VERSION "unknown"
#endif

namespace gridtool {

using namespace level;

namespace {

// True of every command; each command's --help ends with its own "Exit status:" paragraph,
// whose statuses are ';'-separated, each clause beginning with its number.
const char* const ExitStatusText =
    "Exit status: 0 success, as each command's --help says; 1 the command found what it looks "
    "for: errors in a level, levels that differ, a file not in the saved form, an input convert "
    "refuses (show, bricks, thumbnail and tiled-setup never end with 1); 2 the command could not "
    "do its job: a usage error, an input it cannot open, an output that cannot be written, no "
    "runtime tree.";

const char* const LevelPathsText =
    "A folder means every *.grid file below it, in sorted order, symbolic links below it not "
    "followed; '-' reads standard input, named <stdin> in messages.";

const char* const PictureColoursText =
    "diff's picture (-o) is NEW drawn as render draws it, with a frame inside the cells of each "
    "entry that differs: bluish green when added, vermilion (orange-red) when removed, yellow "
    "when changed. A removed brick is drawn faded where it was.";

// The options of every command; each command's parser fills its own member.
struct Options {
  CheckOptions check;
  RenderOptions render;
  InfoOptions info;
  FmtOptions fmt;
  DiffOptions diff;
  ShowOptions show;
  BricksOptions bricks;
  ThumbnailOptions thumbnail;
  GalleryOptions gallery;
  ConvertOptions convert;
  TiledSetupOptions tiledSetup;
};

// The --format option of a command, text (the default) or json, set straight into `format`.
void addFormatOption(CLI::App& command, Format& format, const std::string& description) {
  command
      .add_option_function<std::string>(
          "--format",
          [&format](const std::string& name) {
            format = name == "json" ? Format::Json : Format::Text;
          },
          description)
      ->check(CLI::IsMember({"text", "json"}))
      ->option_text("text|json");
}

void defineCheck(CLI::App& command, Options& options) {
  CheckOptions& check = options.check;
  command.add_flag("--strict", check.strict, "Warnings fail the check too");
  command.add_flag("-q,--quiet", check.quiet, "Print the problems only, without the summary");
  command
      .add_option_function<std::string>(
          "--format",
          [&check](const std::string& name) {
            check.format = name == "json"      ? Format::Json
                           : name == "concise" ? Format::Concise
                                               : Format::Text;
          },
          "Output: text (default: each problem with its line quoted and a caret under the "
          "place), concise (one line per problem, FILE:LINE:COLUMN: severity: message [code]) "
          "or json, one array of {\"file\", \"line\", \"column\", \"severity\", \"code\", "
          "\"message\", \"text\"}")
      ->check(CLI::IsMember({"text", "concise", "json"}))
      ->option_text("text|concise|json");
  command.add_option("PATH", check.files, "Level files, folders or -")->required();
  command.footer(std::string(LevelPathsText) +
                 " A closing line on standard error counts the errors and warnings, unless "
                 "--quiet. --max-problems N (default 50, 0 for all) limits the problems printed "
                 "per level.\n\n"
                 "Exit status: 0 no level has an error (nor a warning, with --strict); 1 a level "
                 "has one, a file that cannot be opened being such an error; 2 a folder that "
                 "cannot be listed, standard output that cannot be written, a usage error or no "
                 "runtime tree.");
}

void defineRender(CLI::App& command, Options& options) {
  RenderOptions& render = options.render;
  command.add_option("PATH", render.file, "Level file or -")->required();
  command.add_option("-o,--output", render.output, "PNG file to write ('-': standard output)")
      ->required()
      ->option_text("OUT.png");
  command.footer(
      "A level with errors is drawn as the editor draws it, white discs for unknown bricks; a "
      "level the editor cannot open, or one larger than the tool reads, gets no picture. The "
      "errors go to standard error as check prints them.\n\n"
      "Exit status: 0 the level has no error and its picture was written; 1 the level has errors "
      "(drawn, unless the editor cannot open it or the tool did not read it all); 2 the level "
      "cannot be opened, a brick image it needs cannot be drawn, the picture cannot be written, "
      "a usage error or no runtime tree.");
}

void defineInfo(CLI::App& command, Options& options) {
  InfoOptions& info = options.info;
  addFormatOption(command, info.format, "Output: text (default) or json");
  command.add_option("PATH", info.files, "Level files, folders or -")->required();
  command.footer(std::string(LevelPathsText) +
                 " The errors of a level go to standard error as check prints them (its "
                 "warnings are left to check); a level the editor cannot open, or one larger "
                 "than the tool reads, is not described.\n\n"
                 "Exit status: 0 every level was described, warnings or not; 1 a level has "
                 "errors; 2 a level cannot be opened, a folder cannot be listed, standard output "
                 "cannot be written, a usage error or no runtime tree.");
}

void defineFmt(CLI::App& command, Options& options) {
  FmtOptions& fmt = options.fmt;
  command.add_flag("--check", fmt.check,
                   "Write nothing; list the files not in that form and exit 1 if any");
  command.add_flag("--diff", fmt.diff,
                   "Write nothing; print the unified diff of what would change and exit 1 if "
                   "anything would");
  command.add_option("PATH", fmt.files, "Level files, folders or - (printed tidied)")->required();
  command.footer(std::string(LevelPathsText) +
                 " A file with errors, or with text after a line's fourth number (which the "
                 "editor ignores), is never rewritten.\n\n"
                 "Exit status: 0 every file is (now) in the form the editor saves; 1 a file was "
                 "not rewritten for its errors or for text the editor ignores, or, with --check, "
                 "a file is not in that form; 2 a file cannot be opened or rewritten, a folder "
                 "cannot be listed, a usage error or no runtime tree.");
}

void defineDiff(CLI::App& command, Options& options) {
  DiffOptions& diff = options.diff;
  addFormatOption(command, diff.format,
                  "Output: text (default) or json, one array of {\"oldFile\", \"newFile\", "
                  "\"row\", \"column\", \"change\": \"added\"|\"removed\"|\"changed\", \"old\", "
                  "\"new\", \"oldCategory\", \"oldSubCategory\", \"newCategory\", "
                  "\"newSubCategory\"}, null where there is no brick ([] when the levels are "
                  "the same)");
  command.add_option("OLD", diff.before, "The level before (or -)")->required();
  command.add_option("NEW", diff.after, "The level after (or -)")->required();
  command
      .add_option("-L,--label", diff.labels,
                  "Name for OLD in messages, and a second one for NEW (git difftool: -L "
                  "\"$MERGED\")")
      ->expected(1)
      ->take_all()
      ->option_text("NAME");
  command.add_option("-o,--output", diff.picture, "Also write the picture of the changes")
      ->check([](const std::string& path) {
        return path == "-" ? std::string("the list goes to standard output: give a file")
                           : std::string();
      })
      ->option_text("PICTURE.png");
  command.footer(
      std::string(
          "Each level is taken as its bricks in row-major order, a two-cell brick being one "
          "entry at its left half's cell. An entry at a cell only NEW has is added, one only OLD "
          "has removed, one both have but not the same brick changed. A changed entry covers "
          "the cells of its bricks in both levels, so a two-cell brick replaced by a one-cell "
          "brick is one change. When the levels differ, a '--- OLD' and a '+++ NEW' line name "
          "them, then one line per entry, row by row: 'row R, column C: added NAME', '... "
          "removed NAME' or '... changed OLD-NAME -> NEW-NAME'; identical levels print "
          "nothing.\n\n") +
      PictureColoursText + "\n\n" +
      "Exit status: 0 the levels are the same; 1 they differ; 2 a level that cannot be read or "
      "has errors (reported as check reports them, on standard error), a brick image the "
      "picture needs that cannot be drawn, a picture that cannot be written, a usage error or "
      "no runtime tree.");
}

void defineShow(CLI::App& command, Options& options) {
  command.add_option("PATH", options.show.file, "Level file or -")->required();
  command.footer(
      std::string(
          "A two-cell brick is one line, at its left half's cell; an empty level prints "
          "nothing. A line the editor cannot read is shown as 'line N: cannot be read: \"...\"' "
          "after the bricks, so that git can diff any level. With '*.grid diff=quellon' in "
          ".gitattributes and 'git config diff.quellon.textconv \"quellon-grid show\"', git "
          "diff and git log -p name the bricks that changed. It needs no runtime tree.\n\n") +
      "Exit status: 0 the level was shown, problems or not; 2 a file that cannot be opened, "
      "standard output that cannot be written or a usage error.");
}

void defineBricks(CLI::App& command, Options& options) {
  addFormatOption(command, options.bricks.format,
                  "Output: text (default) or json, one array of {\"category\", "
                  "\"subCategory\", \"name\", \"categoryTitle\", \"cells\"}");
  command.footer(std::string("A two-cell brick takes its sub-category (left half) and the next "
                             "one (right half). It needs no runtime tree.\n\n") +
                 "Exit status: 0 the bricks were listed; 2 standard output cannot be written or "
                 "a usage error.");
}

void defineThumbnail(CLI::App& command, Options& options) {
  ThumbnailOptions& thumbnail = options.thumbnail;
  command.add_option("-s,--size", thumbnail.size, "Longer side in pixels, at most (1 to 4096)")
      ->required()
      ->check(CLI::Range(MinThumbnailSize, MaxThumbnailSize))
      ->option_text("SIZE");
  command.add_option("INPUT", thumbnail.input, "Level file or -")->required();
  command.add_option("OUTPUT", thumbnail.output, "PNG file to write ('-': standard output)")
      ->required();
  command.footer(
      std::string("For file managers: /usr/share/thumbnailers/quellon-grid.thumbnailer runs "
                  "'quellon-grid thumbnail -s %s %i %o'. A level with problems gets a picture "
                  "of what can be read.\n\n") +
      "Exit status: 0 the picture was written, problems in the level or not; 2 the level cannot "
      "be opened, a brick image it needs cannot be drawn, the picture cannot be written, a "
      "usage error or no runtime tree.");
}

void defineGallery(CLI::App& command, Options& options) {
  GalleryOptions& gallery = options.gallery;
  command.add_option("PATH", gallery.paths, "Level files and folders")->required();
  command.add_flag("--only-problems", gallery.onlyProblems,
                   "Show only the levels that have errors or warnings");
  command.add_option("-o,--output", gallery.output, "HTML file to write ('-': standard output)")
      ->required()
      ->option_text("OUT.html");
  command.footer(
      std::string("The page embeds its pictures and needs no network: it opens from a file. "
                  "Levels with errors are framed and marked. --max-problems N limits the "
                  "problems listed per level.\n\n") +
      "Exit status: 0 the page was written and no level has errors; 1 the page was written and "
      "a level has errors (a level file that cannot be read is one); 2 the folder cannot be "
      "read, a folder below it cannot be listed (the page is written all the same), a brick "
      "image a picture needs cannot be drawn, the page cannot be written, a usage error or no "
      "runtime tree.");
}

void defineConvert(CLI::App& command, Options& options) {
  ConvertOptions& convert = options.convert;
  command.add_option("INPUT", convert.input, "Level, Tiled map or -")->required();
  command.add_option("OUTPUT", convert.output, "File (format by extension) or -")->required();
  command.add_option("--to", convert.to, "The output's format, needed when it is -")
      ->check(CLI::IsMember({"grid", "tmj", "tmx"}))
      ->option_text("grid|tmj|tmx");
  command.footer(ConvertFooter);
}

void defineTiledSetup(CLI::App& command, Options& options) {
  command.add_option("DIR", options.tiledSetup.folder, "Level folder")->required();
  command.footer(TiledSetupFooter);
}

// One command of the tool: its name and help, its options, and what runs it.
struct CommandEntry {
  const char* name;
  const char* description;
  // Whether it needs the runtime tree's packs.
  bool needsPacks;
  void (*define)(CLI::App& command, Options& options);
  int (*run)(const Options& options, const Context& context);
};

const CommandEntry Commands[] = {
    {"check",
     "Report every problem of each level file, one line each: FILE:LINE: error|warning: "
     "MESSAGE [code]. Exit 1 on any error (or warning with --strict).",
     true, defineCheck, [](const Options& o, const Context& c) { return runCheck(o.check, c); }},
    {"render", "Draw a level as the editor's grid panel shows it: a 960 x 720 PNG picture.", true,
     defineRender, [](const Options& o, const Context& c) { return runRender(o.render, c); }},
    {"info",
     "Describe each level: its bricks per category and per brick by their catalogue names (a "
     "two-cell brick counts once) and the rows in use. Exit 1 when a level has errors.",
     true, defineInfo, [](const Options& o, const Context& c) { return runInfo(o.info, c); }},
    {"fmt",
     "Rewrite each level file in the form the editor's save writes (row by row, a later line for "
     "the same cell winning, lines of category 0 dropped), with the editor's safe save.",
     true, defineFmt, [](const Options& o, const Context& c) { return runFmt(o.fmt, c); }},
    {"diff",
     "Compare two versions of a level brick by brick: one line per brick added, removed or "
     "changed, by its catalogue name, and with -o a picture of the changes. Exit 0 the same, 1 "
     "different, 2 trouble.",
     true, defineDiff, [](const Options& o, const Context& c) { return runDiff(o.diff, c); }},
    {"show",
     "Print a level as text for git's textconv: one brick per line in row-major order, 'row R, "
     "column C: NAME' with its catalogue name.",
     false, defineShow, [](const Options& o, const Context& c) { return runShow(o.show, c); }},
    {"bricks", "List the bricks a level may use: category, sub-category, name, one or two cells.",
     false, defineBricks,
     [](const Options& o, const Context& c) { return runBricks(o.bricks, c); }},
    {"thumbnail",
     "Write a small PNG picture of a level for file managers: the level as the grid panel draws "
     "it, its longer side at most SIZE pixels.",
     true, defineThumbnail,
     [](const Options& o, const Context& c) { return runThumbnail(o.thumbnail, c); }},
    {"gallery",
     "Write one self-contained HTML page of every level file (*.grid) below DIR, in path order: "
     "its name, its picture, its brick count and its problems, with a summary.",
     true, defineGallery,
     [](const Options& o, const Context& c) { return runGallery(o.gallery, c); }},
    {"convert",
     "Convert a level to or from a map of the Tiled map editor (.grid, .tmj JSON, .tmx XML).", true,
     defineConvert, [](const Options& o, const Context& c) { return runConvert(o.convert, c); }},
    {"tiled-setup",
     "Make a level folder a Tiled project whose extension opens and saves *.grid files.", true,
     defineTiledSetup,
     [](const Options& o, const Context& c) { return runTiledSetup(o.tiledSetup, c); }},
};

std::string commandNames(const char* lastJoin) {
  std::string names;
  const std::size_t count = sizeof Commands / sizeof Commands[0];
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0) names += i + 1 == count ? lastJoin : ", ";
    names += Commands[i].name;
  }
  return names;
}

// The parser's one-line message, named by the kind of error, with the way to the help.
int usageError(const CLI::App& app, const CLI::ParseError& error, std::ostream& err) {
  const CLI::App* command = nullptr;
  for (const CLI::App* candidate : app.get_subcommands({}))
    if (candidate->parsed()) command = candidate;
  std::string message = error.what();
  std::vector<std::string> extras = app.remaining(true);
  if (command == nullptr && extras.empty() && dynamic_cast<const CLI::RequiredError*>(&error)) {
    message = "a command is required: " + commandNames(" or ");
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
             (command == nullptr && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)) {
    const std::string first = extras.empty() ? std::string() : extras.front();
    if (!first.empty() && first.front() == '-' && first != "-") {
      message = "unknown option " + quotedName(first);
    } else if (command == nullptr) {
      message =
          "unknown command " + quotedName(first) + ": the commands are " + commandNames(" and ");
    } else if (!first.empty()) {
      message = "unexpected argument " + quotedName(first);
    }
  }
  const std::string help = command == nullptr
                               ? std::string(ProgramName) + " --help"
                               : std::string(ProgramName) + " " + command->get_name() + " --help";
  err << ProgramName << ": error: " << message << " (see '" << help << "')\n";
  return ExitTrouble;
}

int parseAndRun(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Checks, renders, describes, tidies, compares and converts Quellon level files (grid "
      "files) without a display.",
      ProgramName);
  app.set_version_flag("--version", std::string(ProgramName) + " " + QUELLON_GRID_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  std::string dataDir;
  app.add_option("--data", dataDir,
                 "Runtime tree holding the pack list, packs and brick images. Default: the "
                 "installed tree beside the program, else the build's runtime tree beside it")
      ->option_text("DIR");
  std::size_t problemLimit = DefaultProblemLimit;
  app.add_option("--max-problems", problemLimit,
                 "Problems printed per level before one line counts the rest (default 50; 0 "
                 "for all)")
      ->check(CLI::NonNegativeNumber)
      ->option_text("N");

  ColourWhen colour = ColourWhen::Auto;
  app.add_option_function<std::string>(
         "--color",
         [&colour](const std::string& when) {
           colour = when == "always"  ? ColourWhen::Always
                    : when == "never" ? ColourWhen::Never
                                      : ColourWhen::Auto;
         },
         "Colour the messages: auto (default: on a terminal, unless NO_COLOR is set; "
         "CLICOLOR_FORCE forces it), always or never")
      ->check(CLI::IsMember({"auto", "always", "never"}))
      ->option_text("WHEN");

  Options options;
  std::vector<std::pair<CLI::App*, const CommandEntry*>> commands;
  for (const CommandEntry& entry : Commands) {
    CLI::App* command = app.add_subcommand(entry.name, entry.description);
    entry.define(*command, options);
    commands.emplace_back(command, &entry);
  }
  app.footer(std::string(ExitStatusText) + "\n\n" + PictureColoursText +
             "\n\nRun 'quellon-grid COMMAND --help' for a command's options.");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return ExitSuccess;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return ExitSuccess;
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return ExitSuccess;
  } catch (const CLI::ParseError& error) {
    return usageError(app, error, err);
  }

  for (const auto& [command, entry] : commands) {
    if (!command->parsed()) continue;
    Context context{out, err, problemLimit};
    context.colourOut = colourFor(colour, STDOUT_FILENO);
    context.colourErr = colourFor(colour, STDERR_FILENO);
    std::optional<BrickPacks> packs;
    if (entry->needsPacks) {
      packs = loadRuntimeTree(dataDir, installation, err);
      if (!packs) return ExitTrouble;
      context.packs = &*packs;
    }
    return entry->run(options, context);
  }
  return ExitTrouble;
}

}  // namespace

int runGridTool(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err) {
  int status = ExitTrouble;
  // Any failure is one message and the status for trouble, never an abort.
  try {
    status = parseAndRun(argc, argv, installation, out, err);
  } catch (const std::bad_alloc&) {
    err << ProgramName << ": error: out of memory\n";
    return ExitTrouble;
  } catch (const std::exception& error) {
    err << ProgramName << ": error: " << displayName(error.what()) << '\n';
    return ExitTrouble;
  } catch (...) {
    err << ProgramName << ": error: unexpected failure\n";
    return ExitTrouble;
  }
  out.flush();
  if (!out) {
    err << ProgramName << ": error: cannot write to standard output\n";
    return ExitTrouble;
  }
  return status;
}

}  // namespace gridtool
