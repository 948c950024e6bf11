/*
 * Turns an argument list into one command run and an exit status. runGridTool is the outer shell
 * that converts exceptions into a message and a status; parseAndRun builds the parser through
 * defineProgram, parses, then looks for the subcommand that was given and calls its stored
 * CommandRun with a Context. The parser writes its values straight into Settings and into the
 * options each command keeps, so those objects must outlive the parse. Help, version and the
 * hidden text generator leave the parse as exceptions, which is why their output is written in
 * catch blocks.
 */
#include "gridTool/commandLine.h"

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/displayName.h"
#include "data/fileDescriptor.h"
#include "gridTool/command.h"
#include "gridTool/commandLineView.h"
#include "gridTool/commandOptions.h"
#include "gridTool/commandTable.h"
#include "gridTool/completion.h"
#include "gridTool/manualPage.h"
#include "gridTool/output.h"
#include "gridTool/packageText.h"
#include "gridTool/runtimeTree.h"
#include "gridTool/usageError.h"
#include "gridTool/valueKinds.h"
#include "level/brickPacks.h"

#ifndef QUELLON_GRID_VERSION
#define QUELLON_GRID_VERSION "unknown"
#endif

namespace gridtool {

using namespace level;

namespace {

// True of every command; each command's --help ends with its own "Exit status:" paragraph.
std::string exitStatusText() {
  // The commands that never end with 1 are worked out from the table, so the sentence follows each
  // command's own list of statuses. For example, bricks lists only ExitSuccess and ExitTrouble and
  // is named here, while check lists ExitFound and is not.
  std::vector<std::string> neverFound;
  for (const Command* entry : commandTable()) {
    bool found = false;
    for (const ExitStatus& status : entry->statuses) found = found || status.status == ExitFound;
    if (!found) neverFound.push_back(entry->name);
  }
  return "Exit status: 0 success, as each command's --help says; 1 the command found what it "
         "looks for: errors in a level, levels that differ, a file not in the saved form, an "
         "input convert refuses (" +
         listed(neverFound, " and ") +
         " never end with 1); 2 the command could not do its job: a usage error, an input it "
         "cannot open, an output that cannot be written, no runtime tree.";
}

// --help with a required option marked so, its value's text (OUT.png) given or not.
class HelpFormatter : public CLI::Formatter {
 public:
  // CLI11's own formatter leaves out its REQUIRED mark when an option has a custom option text, so
  // the mark is added back for just that case. An option without such a text already carries the
  // mark from the base class, and adding it here too would print it twice.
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

// The texts the hidden --generate option writes instead of running a command; the build writes
// the installed completion scripts, the manual page and the package's descriptions with them.
enum class Text { BashCompletion, ZshCompletion, Manual, PackageDescription, Metainfo };
struct TextName {
  Text text;
  const char* name;
};
// Both the values --generate accepts and the lookup of the chosen one come from this table. A new
// Text needs a row here to be selectable and a case in writeText to produce anything.
constexpr TextName TextNames[] = {
    {Text::BashCompletion, "complete-bash"},
    {Text::ZshCompletion, "complete-zsh"},
    // Fills in the manual's template, read from standard input.
    {Text::Manual, "manual"},
    {Text::PackageDescription, "package-description"},
    {Text::Metainfo, "metainfo"},
};

// Thrown by the --generate option once it is parsed.
struct GenerateRequest {
  Text text;
};

// The manual's template is a few dozen KiB.
constexpr std::size_t MaxTemplateBytes = 1 << 20;

// The callback collects the pieces and answers false as soon as the text exceeds the limit, so an
// endless input is not gathered whole. The size is tested again after the read because that stop
// is told apart from a read error only by the length. Exactly 1,048,576 bytes still pass; one more
// is refused.
std::string standardInput() {
  std::string text;
  std::vector<char> piece(64 * 1024);
  const int error = readAll(STDIN_FILENO, piece.data(), piece.size(),
                            [&text](const char* bytes, std::size_t count) {
                              text.append(bytes, count);
                              return text.size() <= MaxTemplateBytes;
                            });
  if (error != 0)
    throw std::runtime_error(std::string("cannot read standard input: ") + std::strerror(error));
  if (text.size() > MaxTemplateBytes)
    throw std::runtime_error("the manual's template on standard input is larger than 1 MiB");
  return text;
}

void writeText(Text text, const ProgramView& view, std::ostream& out) {
  switch (text) {
    case Text::BashCompletion:
      writeBashCompletion(view, out);
      break;
    case Text::ZshCompletion:
      writeZshCompletion(view, out);
      break;
    case Text::Manual:
      // This is the only text that reads standard input; the others are made from the view or the
      // package text alone.
      writeManualPage(standardInput(), view, out);
      break;
    case Text::PackageDescription:
      writePackageDescription(out);
      break;
    case Text::Metainfo:
      writeMetainfoParagraph(out);
      break;
  }
}

// A command as the command line holds it: its parser, its entry and what runs it.
struct ParsedCommand {
  // Not owned: the subcommand belongs to the program's CLI::App, which must outlive this entry.
  CLI::App* app;
  const Command* entry;
  CommandRun run;
};

// The whole command line, which the parser and the completion scripts both take: the program's
// options, then each command of the table with its options.
void defineProgram(CLI::App& app, ValueKinds& kinds, Settings& settings,
                   std::vector<ParsedCommand>& commands) {
  // CLI11 subcommands copy the formatter and the fallthrough setting from their parent when they
  // are added, so both are set before the loop over the command table. Fallthrough is what lets
  // the program's options, such as --data, also stand after the command's name.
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
                     // Only the three words listed below are offered as choices, so the last
                     // branch stands for auto.
                     settings.colour = when == "always"  ? ColourWhen::Always
                                       : when == "never" ? ColourWhen::Never
                                                         : ColourWhen::Auto;
                   },
                   "Colour the messages: auto (default: on a terminal, unless NO_COLOR "
                   "is set; CLICOLOR_FORCE forces it), always or never"),
               {"auto", "always", "never"});
  // Hidden (no group).
  std::vector<std::string> texts;
  for (const TextName& text : TextNames) texts.emplace_back(text.name);
  kinds
      .choice(app.add_option_function<std::string>(
                  "--generate",
                  [](const std::string& what) {
                    // Throwing from the option's callback leaves app.parse at once, so no command
                    // is run. The type is not a CLI::ParseError, which keeps it apart from usage
                    // errors in parseAndRun.
                    for (const TextName& text : TextNames)
                      if (what == text.name) throw GenerateRequest{text.text};
                  },
                  "Write a text made from the command line"),
              texts)
      ->group("");
  for (const Command* entry : commandTable()) {
    CLI::App* command = app.add_subcommand(entry->name, entry->description);
    // define adds the command's options to its parser and returns the closure that will run it.
    // The closure is kept beside the parser so that parseAndRun can pick it once it knows which
    // subcommand was given.
    CommandRun run = entry->define(*command, kinds);
    command->footer(commandFooter(*entry));
    commands.push_back({command, entry, std::move(run)});
  }
  app.footer(exitStatusText() + "\n\n" + PictureColoursText +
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
    // CLI11 derives its help and version exceptions from ParseError, so their handlers must stay
    // ahead of the ParseError one; otherwise --help would be reported as a usage error with status
    // 2.
    app.parse(argc, argv);
  } catch (const GenerateRequest& request) {
    writeText(request.text, viewOf(app, kinds), out);
    return ExitSuccess;
  } catch (const CLI::CallForHelp&) {
    // Asked of the whole program, yet CLI11 hands the request on to a subcommand that was already
    // parsed, so `check --help` prints check's help.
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
    // Decided for each stream separately, because one may be a terminal while the other is
    // redirected to a file.
    context.colourOut = colourFor(settings.colour, STDOUT_FILENO);
    context.colourErr = colourFor(settings.colour, STDERR_FILENO);
    // Declared outside the closure because the pointer loadPacks returns refers into it and must
    // stay valid while the command runs. A successful load is kept for later calls; a failed one
    // leaves it empty, gives null, and a later call tries again.
    std::optional<BrickPacks> packs;
    context.loadPacks = [&packs, &settings, &installation, &err]() -> const BrickPacks* {
      if (!packs) packs = loadRuntimeTree(settings.dataDir, installation, err);
      return packs ? &*packs : nullptr;
    };
    // A command that declares the need gets its packs loaded before it starts and can rely on a
    // non-null context.packs. Others can still call loadPacks themselves and must handle null.
    if (parsed.entry->needsPacks) {
      context.packs = context.loadPacks();
      if (context.packs == nullptr) return ExitTrouble;
    }
    return parsed.run(context);
  }
  // Not reached after a normal parse, since require_subcommand(1) makes a line without a command a
  // ParseError.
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
  // Buffered output may fail only when it is flushed, so the stream is checked after the command
  // has finished. A command that returned 0 on a full disk thus still ends with ExitTrouble.
  out.flush();
  if (!out) {
    err << ProgramName << ": error: cannot write to standard output\n";
    return ExitTrouble;
  }
  return status;
}

}  // namespace gridtool
