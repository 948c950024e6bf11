/*
 * Parses the quellon-grid command line and runs the one command it names. runGridTool wraps
 * parseAndRun, which has defineProgram build the parser, parses into one Options and one Settings
 * object, loads the packs if the command's row in the Commands table asks for them, and calls that
 * row's run function. The parser writes through references into those two objects, so they must
 * stay alive and in place while it parses. Help, version and completion requests leave the parser
 * as exceptions and become normal output; other failures end as one message and ExitTrouble.
 */
#include "gridTool/commandLine.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "gridTool/commandHelp.h"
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
#include "gridTool/completion.h"
#include "gridTool/output.h"
#include "gridTool/runtimeTree.h"
#include "gridTool/usageError.h"
#include "level/brickPacks.h"

#ifndef QUELLON_GRID_VERSION
// Used when the build defines no version; --version then prints the program's name followed by
// this word.
#define QUELLON_GRID_VERSION "unknown"
#endif

namespace gridtool {

using namespace level;

namespace {

// The options of every command, each command's parser filling its own member, and the kinds of
// their values.
struct Options {
  // Filled while the options are being defined and read after the parse, by the usage messages and
  // the completion scripts. A new option should be registered here as well as with the parser, or
  // those two have no kind for its value.
  ValueKinds kinds;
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

// The --format option of a command, one of `names` (text the default), set straight into `format`.
void addFormatOption(CLI::App& command, Options& options, Format& format,
                     std::vector<std::string> names, const std::string& description) {
  // The callback keeps a reference to the caller's format and runs during the parse, so the format
  // must belong to an object that lives that long, as the members of Options do. Without --format
  // the callback does not run and the member keeps its initial value.
  options.kinds.choice(command.add_option_function<std::string>(
                           "--format",
                           [&format](const std::string& name) {
                             // A name other than json or concise gives Text. A new format
                             // therefore needs a branch here besides its entry in names, or it
                             // would be accepted and treated as text.
                             format = name == "json"      ? Format::Json
                                      : name == "concise" ? Format::Concise
                                                          : Format::Text;
                           },
                           description),
                       std::move(names));
}

// Where a level, or a picture, is read or written; none may be empty.
CLI::Option* levels(Options& options, CLI::Option* option) {
  // The extra wording is passed because these options take folders too; level() below leaves it
  // out, as it stands for a single file. The option is returned so that callers can chain
  // required() and the like.
  return options.kinds.files(option, {"grid"}, "a file or folder name");
}
CLI::Option* level(Options& options, CLI::Option* option) {
  return options.kinds.files(option, {"grid"});
}
CLI::Option* picture(Options& options, CLI::Option* option) {
  return options.kinds.files(option, {"png"});
}

void defineCheck(CLI::App& command, Options& options) {
  CheckOptions& check = options.check;
  command.add_flag("--strict", check.strict, "Warnings fail the check too");
  command.add_flag("-q,--quiet", check.quiet, "Print the problems only, without the summary");
  addFormatOption(
      command, options, check.format, {"text", "concise", "json"},
      "Output: text (default: each problem with its line quoted and a caret under the "
      "place), concise (one line per problem, FILE:LINE:COLUMN: severity: message [code]) "
      "or json, one array of {\"file\", \"line\", \"column\", \"severity\", \"code\", "
      "\"message\", \"text\"}");
  levels(options, command.add_option("PATH", check.files, "Level files, folders or -"))->required();
  command.footer(CheckFooter);
}

void defineRender(CLI::App& command, Options& options) {
  RenderOptions& render = options.render;
  level(options, command.add_option("PATH", render.file, "Level file or -"))->required();
  picture(options, command.add_option("-o,--output", render.output,
                                      "PNG file to write ('-': standard output)"))
      ->required()
      ->option_text("OUT.png");
  command.footer(RenderFooter);
}

void defineInfo(CLI::App& command, Options& options) {
  InfoOptions& info = options.info;
  addFormatOption(command, options, info.format, {"text", "json"},
                  "Output: text (default) or json");
  levels(options, command.add_option("PATH", info.files, "Level files, folders or -"))->required();
  command.footer(InfoFooter);
}

void defineFmt(CLI::App& command, Options& options) {
  FmtOptions& fmt = options.fmt;
  // The parser does not make --check and --diff exclude each other, so runFmt can be called with
  // both set.
  command.add_flag(
      "--check", fmt.check,
      "Write nothing; list each file not in that form (\"FILE: not in the saved form\") "
      "and exit 1 if any");
  command.add_flag("--diff", fmt.diff,
                   "Write nothing; print the unified diff of what would change and exit 1 if "
                   "anything would");
  levels(options,
         command.add_option("PATH", fmt.files, "Level files, folders or - (printed tidied)"))
      ->required();
  command.footer(FmtFooter);
}

void defineDiff(CLI::App& command, Options& options) {
  DiffOptions& diff = options.diff;
  addFormatOption(command, options, diff.format, {"text", "json"},
                  "Output: text (default) or json, one array of {\"oldFile\", \"newFile\", "
                  "\"row\", \"column\", \"change\": \"added\"|\"removed\"|\"changed\", \"old\", "
                  "\"new\", \"oldCategory\", \"oldSubCategory\", \"newCategory\", "
                  "\"newSubCategory\"}, null where there is no brick ([] when the levels are "
                  "the same)");
  // Positionals are filled in the order they are added, so OLD has to be defined before NEW.
  // Swapping the two calls would report every added brick as removed.
  level(options,
        command.add_option("OLD", diff.before, "The level before (or -; /dev/null for none)"))
      ->required();
  level(options,
        command.add_option("NEW", diff.after, "The level after (or -; /dev/null for none)"))
      ->required();
  // expected(1) gives each -L one name, and take_all collects the names of repeated ones instead
  // of refusing the second. Without allow_extra_args(false) a list option goes on taking values,
  // and in 'diff -L a x.grid y.grid' the level files could be read as further labels.
  options.kinds
      .name(command.add_option_function<std::vector<std::string>>(
          "-L,--label",
          [&diff](const std::vector<std::string>& labels) {
            // The callback receives the whole list at once, so the limit is checked here: three -L
            // options give the message 'given 3 times'. A ValidationError is a ParseError, so it
            // is reported like any other usage error.
            if (labels.size() > 2)
              throw CLI::ValidationError("--label", "given " + std::to_string(labels.size()) +
                                                        " times; give a name for OLD, and "
                                                        "one for NEW");
            diff.labels = labels;
          },
          "Name for both levels in messages and the '---'/'+++' header; given twice, the first "
          "names OLD and the second NEW (git difftool: -L \"$MERGED\")"))
      ->expected(1)
      ->take_all()
      ->allow_extra_args(false)
      ->option_text("NAME");
  picture(options,
          command.add_option("-o,--output", diff.picture, "Also write the picture of the changes"))
      ->check([](const std::string& path) {
        // A validator accepts a value by returning an empty string, and any other text is the
        // error message. The list of changes already goes to standard output, and picture bytes
        // mixed into it would spoil both.
        return path == "-" ? std::string("the list goes to standard output: give a file")
                           : std::string();
      })
      ->option_text("PICTURE.png");
  command.footer(DiffFooter);
}

void defineShow(CLI::App& command, Options& options) {
  level(options, command.add_option("PATH", options.show.file, "Level file or -"))->required();
  command.footer(ShowFooter);
}

// No positional is defined, so a file name after 'bricks' is a usage error.
void defineBricks(CLI::App& command, Options& options) {
  addFormatOption(command, options, options.bricks.format, {"text", "json"},
                  "Output: text (default) or json, one array of {\"category\", "
                  "\"subCategory\", \"name\", \"categoryTitle\", \"cells\"}");
  command.footer(BricksFooter);
}

void defineThumbnail(CLI::App& command, Options& options) {
  ThumbnailOptions& thumbnail = options.thumbnail;
  // The description and the range text spell the limits out, while the check itself uses
  // MinThumbnailSize and MaxThumbnailSize. If a constant changes, both texts have to follow.
  options.kinds
      .number(command.add_option("-s,--size", thumbnail.size,
                                 "Longer side in pixels, at most (1 to 4096)"),
              MinThumbnailSize, MaxThumbnailSize, "1 to 4096 (pixels)",
              {"16", "32", "48", "64", "128", "256", "512", "1024"})
      ->required()
      ->option_text("SIZE");
  level(options, command.add_option("INPUT", thumbnail.input, "Level file or -"))->required();
  picture(options, command.add_option("OUTPUT", thumbnail.output,
                                      "PNG file to write ('-': standard output)"))
      ->required();
  command.footer(ThumbnailFooter);
}

// The output is a named option here, not a second positional as in thumbnail and convert. PATH
// takes any number of values, so a file name at the end of the line would be read as one more
// level.
void defineGallery(CLI::App& command, Options& options) {
  GalleryOptions& gallery = options.gallery;
  levels(options, command.add_option("PATH", gallery.paths, "Level files and folders"))->required();
  command.add_flag("--only-problems", gallery.onlyProblems,
                   "Show only the levels that have errors or warnings");
  options.kinds
      .files(command.add_option("-o,--output", gallery.output,
                                "HTML file to write ('-': standard output)"),
             {"html"})
      ->required()
      ->option_text("OUT.html");
  command.footer(GalleryFooter);
}

void defineConvert(CLI::App& command, Options& options) {
  ConvertOptions& convert = options.convert;
  // One list serves both ends, so a map can be input or output. It has json as a further file
  // ending, which --to below does not offer as a format.
  const std::vector<std::string> maps = {"grid", "tmj", "tmx", "json"};
  options.kinds.files(command.add_option("INPUT", convert.input, "Level, Tiled map or -"), maps)
      ->required();
  options.kinds
      .files(command.add_option("OUTPUT", convert.output, "File (format by extension) or -"), maps)
      ->required();
  // The parser does not tie this option to an OUTPUT of '-': it accepts '-' without --to, and --to
  // together with a named file. Both cases reach runConvert.
  options.kinds.choice(
      command.add_option("--to", convert.to, "The output's format, needed when it is -"),
      {"grid", "tmj", "tmx"});
  command.footer(ConvertFooter);
}

void defineTiledSetup(CLI::App& command, Options& options) {
  options.kinds.folder(command.add_option("DIR", options.tiledSetup.folder, "Level folder"))
      ->required();
  command.footer(TiledSetupFooter);
}

// One command of the tool: its name and help, its options, and what runs it.
struct CommandEntry {
  // The first member of each row is also the word typed on the command line. Rows are filled by
  // position, so reordering these members means reordering every row of the table.
  const char* name;
  const char* description;
  // Whether it needs the runtime tree's packs.
  bool needsPacks;
  // Called once for each row before anything is parsed, whichever command is then named, so it
  // should only describe options and do no work.
  void (*define)(CLI::App& command, Options& options);
  // Returns the exit status. A plain function pointer can hold the lambdas of the table only
  // because they capture nothing; what a command needs has to come through the two parameters.
  int (*run)(const Options& options, const Context& context);
};

// The commands are added to the parser in this order. A row with needsPacks false, as show and
// bricks have, runs without a runtime tree being looked for, so its run function must not use
// context.packs. A new command needs a define function, an Options member and a row here; parsing
// and dispatch then work unchanged.
const CommandEntry Commands[] = {
    {"check",
     "Report every problem of each level file in the form compilers use, FILE:LINE:COLUMN: "
     "error|warning: MESSAGE [code], the line quoted with a caret under the place. Exit 1 on "
     "any error (or warning with --strict).",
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
     "Write one self-contained HTML page of the levels the paths name, level files and every "
     "level file (*.grid) below folders, in the order given: each level's name, picture, brick "
     "count and problems, with a summary.",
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

// --help with a required option marked so, its value's text (OUT.png) given or not.
class HelpFormatter : public CLI::Formatter {
 public:
  // The base class writes its own REQUIRED mark only for an option without replacement text,
  // because such text takes the place of all the details after the name. Adding the mark just in
  // that other case keeps it from appearing twice: render's -o ends in 'OUT.png REQUIRED', while
  // PATH gets its mark from the base class.
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text = CLI::Formatter::make_option_opts(option);
    if (option->get_required() && !option->get_option_text().empty()) text += " REQUIRED";
    return text;
  }
};

// The program's own options, before the command (or after it).
struct Settings {
  // Stays empty when --data is not given; it is passed on to loadRuntimeTree either way.
  std::string dataDir;
  std::size_t problemLimit = DefaultProblemLimit;
  ColourWhen colour = ColourWhen::Auto;
};

// Asked for by the hidden --generate option: a completion script instead of a command.
struct CompletionRequest {
  // Thrown from the option's callback to leave the parser at once, before it checks that a command
  // was named, so '--generate complete-zsh' works alone. It is no CLI11 error type, so parseAndRun
  // needs a handler of its own for it.
  Shell shell;
};

// The whole command line, which the parser and the completion scripts both take: the program's
// options, then each command of the table with its options.
void defineProgram(CLI::App& app, Options& options, Settings& settings,
                   std::vector<std::pair<CLI::App*, const CommandEntry*>>& commands) {
  // The formatter, and fallthrough() below, must be set before the loop that adds the commands. A
  // subcommand copies both from its parent when it is created, and a later call would leave the
  // commands with the defaults.
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", std::string(ProgramName) + " " + QUELLON_GRID_VERSION);
  // Exactly one command: with none the parse fails, which lets parseAndRun return from the first
  // parsed command it finds.
  app.require_subcommand(1);
  // An option a command does not know is offered to the program, so 'check --data DIR a.grid'
  // means the same as '--data DIR check a.grid'.
  app.fallthrough();
  options.kinds
      .folder(app.add_option("--data", settings.dataDir,
                             "Runtime tree holding the pack list, packs and brick images. "
                             "Default: the installed tree beside the program, else the build's "
                             "runtime tree beside it"))
      ->option_text("DIR");
  // Zero lies within the range on purpose and is stored as it is, so code that uses the limit has
  // to treat 0 as no limit and not as no problems.
  options.kinds
      .number(app.add_option("--max-problems", settings.problemLimit,
                             "Problems printed per level before one line counts the rest "
                             "(default 50; 0 for all)"),
              0, std::numeric_limits<std::size_t>::max(), "0 or more (0: all)")
      ->option_text("N");
  options.kinds.choice(app.add_option_function<std::string>(
                           "--color",
                           [&settings](const std::string& when) {
                             settings.colour = when == "always"  ? ColourWhen::Always
                                               : when == "never" ? ColourWhen::Never
                                                                 : ColourWhen::Auto;
                           },
                           "Colour the messages: auto (default: on a terminal, unless NO_COLOR "
                           "is set; CLICOLOR_FORCE forces it), always or never"),
                       {"auto", "always", "never"});
  // Hidden (no group): the build writes the installed completion scripts with it.
  options.kinds
      .choice(app.add_option_function<std::string>(
                  "--generate",
                  [](const std::string& what) {
                    throw CompletionRequest{what == "complete-zsh" ? Shell::Zsh : Shell::Bash};
                  },
                  "Write a completion script"),
              {"complete-bash", "complete-zsh"})
      ->group("");
  // The stored pointers borrow: the parser owns each subcommand and the static table owns each
  // entry. The commands list is therefore valid only as long as app is.
  for (const CommandEntry& entry : Commands) {
    CLI::App* command = app.add_subcommand(entry.name, entry.description);
    entry.define(*command, options);
    commands.emplace_back(command, &entry);
  }
  app.footer(std::string(ExitStatusText) + "\n\n" + PictureColoursText +
             "\n\nRun 'quellon-grid COMMAND --help' for a command's options.");
}

int parseAndRun(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Checks, renders, describes, tidies, compares and converts Quellon level files (grid "
      "files) without a display.",
      ProgramName);
  Options options;
  Settings settings;
  std::vector<std::pair<CLI::App*, const CommandEntry*>> commands;
  defineProgram(app, options, settings, commands);

  // The order of the handlers matters. The help and version requests derive from ParseError, so
  // that handler has to come last; placed first, it would report --help as a usage error and
  // return ExitTrouble.
  try {
    app.parse(argc, argv);
  } catch (const CompletionRequest& request) {
    writeCompletion(request.shell, app, options.kinds, out);
    return ExitSuccess;
  } catch (const CLI::CallForHelp&) {
    // The parser passes this call on to the command that was named, so 'check --help' prints
    // check's help with its footer, and '--help' alone prints the program's.
    out << app.help();
    return ExitSuccess;
  } catch (const CLI::CallForAllHelp&) {
    out << app.help("", CLI::AppFormatMode::All);
    return ExitSuccess;
  } catch (const CLI::CallForVersion&) {
    out << app.version() << '\n';
    return ExitSuccess;
  } catch (const CLI::ParseError& error) {
    err << ProgramName << ": error: " << usageMessage(app, options.kinds, error) << '\n';
    return ExitTrouble;
  }

  for (const auto& [command, entry] : commands) {
    if (!command->parsed()) continue;
    Context context{out, err, settings.problemLimit};
    // The two streams are judged apart, because one can be redirected without the other: in
    // 'quellon-grid check a.grid > list' only standard output leaves the terminal.
    context.colourOut = colourFor(settings.colour, STDOUT_FILENO);
    context.colourErr = colourFor(settings.colour, STDERR_FILENO);
    // Declared outside the branch because context.packs points into it. It has to live until run
    // returns.
    std::optional<BrickPacks> packs;
    if (entry->needsPacks) {
      packs = loadRuntimeTree(settings.dataDir, installation, err);
      // No message is written here; loadRuntimeTree has been given err for its own.
      if (!packs) return ExitTrouble;
      context.packs = &*packs;
    }
    return entry->run(options, context);
  }
  // A parse without a command has already thrown because of require_subcommand(1), so the loop
  // returns before this point. The line gives the function a result on every path.
  return ExitTrouble;
}

}  // namespace

// The outermost layer: it returns the command's own status only if nothing was thrown and the
// output could be written in full.
int runGridTool(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err) {
  int status = ExitTrouble;
  // Any failure is one message and the status for trouble, never an abort.
  try {
    // The handlers go from special to general. bad_alloc derives from std::exception and would be
    // caught there if it came second; its message is a fixed text, so reporting it builds no new
    // string while memory is short.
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
  // Output can sit in the stream's buffer without any error until it is flushed, for example on a
  // full disk. Testing the stream only after the flush catches that, and the failure replaces the
  // command's status, even a 0 or 1, so that a cut-off result is not taken for a complete one.
  out.flush();
  if (!out) {
    err << ProgramName << ": error: cannot write to standard output\n";
    return ExitTrouble;
  }
  return status;
}

}  // namespace gridtool
