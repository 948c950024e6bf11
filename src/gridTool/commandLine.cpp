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
#include "gridTool/command.h"
#include "gridTool/commandOptions.h"
#include "gridTool/commandTable.h"
#include "gridTool/completion.h"
#include "gridTool/output.h"
#include "gridTool/runtimeTree.h"
#include "gridTool/usageError.h"
#include "level/brickPacks.h"

#ifndef QUELLON_GRID_VERSION
#define QUELLON_GRID_VERSION "unknown"
#endif

namespace gridtool {

using namespace level;

namespace {

// True of every command; each command's --help ends with its own "Exit status:" paragraph.
constexpr const char* ExitStatusText =
    "Exit status: 0 success, as each command's --help says; 1 the command found what it looks "
    "for: errors in a level, levels that differ, a file not in the saved form, an input convert "
    "refuses (show, bricks, thumbnail and tiled-setup never end with 1); 2 the command could not "
    "do its job: a usage error, an input it cannot open, an output that cannot be written, no "
    "runtime tree.";

// --help with a required option marked so, its value's text (OUT.png) given or not.
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    std::string text = CLI::Formatter::make_option_opts(option);
    if (option->get_required() && !option->get_option_text().empty()) text += " REQUIRED";
    return text;
  }
};

// The program's own options, before the command (or after it).
struct Settings {
  std::string dataDir;
  std::size_t problemLimit = DefaultProblemLimit;
  ColourWhen colour = ColourWhen::Auto;
};

// Asked for by the hidden --generate option: a completion script instead of a command.
struct CompletionRequest {
  Shell shell;
};

// A command as the command line holds it: its parser, its entry and what runs it.
struct ParsedCommand {
  CLI::App* app;
  const Command* entry;
  CommandRun run;
};

// The whole command line, which the parser and the completion scripts both take: the program's
// options, then each command of the table with its options.
void defineProgram(CLI::App& app, ValueKinds& kinds, Settings& settings,
                   std::vector<ParsedCommand>& commands) {
  app.formatter(std::make_shared<HelpFormatter>());
  app.set_version_flag("--version", std::string(ProgramName) + " " + QUELLON_GRID_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  kinds
      .folder(app.add_option("--data", settings.dataDir,
                             "Runtime tree holding the pack list, packs and brick images. "
                             "Default: the installed tree beside the program, else the build's "
                             "runtime tree beside it"))
      ->option_text("DIR");
  kinds
      .number(app.add_option("--max-problems", settings.problemLimit,
                             "Problems printed per level before one line counts the rest "
                             "(default 50; 0 for all)"),
              0, std::numeric_limits<std::size_t>::max(), "0 or more (0: all)")
      ->option_text("N");
  kinds.choice(app.add_option_function<std::string>(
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
  kinds
      .choice(app.add_option_function<std::string>(
                  "--generate",
                  [](const std::string& what) {
                    throw CompletionRequest{what == "complete-zsh" ? Shell::Zsh : Shell::Bash};
                  },
                  "Write a completion script"),
              {"complete-bash", "complete-zsh"})
      ->group("");
  for (const Command* entry : commandTable()) {
    CLI::App* command = app.add_subcommand(entry->name, entry->description);
    CommandRun run = entry->define(*command, kinds);
    command->footer(commandFooter(*entry));
    commands.push_back({command, entry, std::move(run)});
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
  ValueKinds kinds;
  Settings settings;
  std::vector<ParsedCommand> commands;
  defineProgram(app, kinds, settings, commands);

  try {
    app.parse(argc, argv);
  } catch (const CompletionRequest& request) {
    writeCompletion(request.shell, app, kinds, out);
    return ExitSuccess;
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
    err << ProgramName << ": error: " << usageMessage(app, kinds, error) << '\n';
    return ExitTrouble;
  }

  for (const ParsedCommand& parsed : commands) {
    if (!parsed.app->parsed()) continue;
    Context context{out, err, settings.problemLimit};
    context.colourOut = colourFor(settings.colour, STDOUT_FILENO);
    context.colourErr = colourFor(settings.colour, STDERR_FILENO);
    std::optional<BrickPacks> packs;
    if (parsed.entry->needsPacks) {
      packs = loadRuntimeTree(settings.dataDir, installation, err);
      if (!packs) return ExitTrouble;
      context.packs = &*packs;
    }
    return parsed.run(context);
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
