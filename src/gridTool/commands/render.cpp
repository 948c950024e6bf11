/*
 * Draws one level as a PNG picture and reports its errors. runRender turns away unsuitable output
 * paths, reads the level, and leaves without a picture if the file cannot be opened or the level
 * is refused; otherwise it checks the bricks, draws the grid and writes the picture. One sink
 * receives the problems of all these stages, and a printing mode changed between them decides
 * which are kept and whether their text may go out early.
 */
#include "gridTool/commands/render.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>

#include "data/displayName.h"
#include "data/gridGeometry.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/output.h"
#include "level/levelCheck.h"

namespace gridtool {

using namespace level;

namespace {

// The size is tested after a problem's whole text is added, so a piece can run somewhat past this
// and no problem is split between two of these writes.
constexpr std::size_t ErrorPieceBytes = 65536;

}  // namespace

int runRender(const RenderOptions& options, const Context& context) {
  if (pictureToTerminal(options.output, context.err)) return ExitTrouble;
  if (outputIsAnInput(options.output, {options.file}, context.err)) return ExitTrouble;
  // The problems are printed as they are handed on, errors only but for a file that cannot be
  // read, gathered into pieces that standard error writes at once; once the level is drawn, its
  // errors (the bricks', at most two a cell) wait for the picture to be written.
  enum class Printing { Errors, All, AfterPicture } printing = Printing::Errors;
  // Shared by the sink and printOmitted. Whatever the sink has not yet written stays here until
  // printOmitted writes it.
  std::string lines;
  ReadOptions reading = readOptions(context);
  reading.sink = [&](const Level& level, const Problem& problem) {
    // The mode is read at each call, so what counts is the mode in force when a problem is handed
    // on, not when the sink was set.
    if (printing != Printing::All && problem.severity != Severity::Error) return;
    lines += problemText(level.file, problem, context.colourErr);
    if (printing != Printing::AfterPicture && lines.size() >= ErrorPieceBytes) {
      context.err << lines;
      lines.clear();
    }
  };
  // Writes all that is still gathered, the count of omitted problems last. It is called even when
  // none were omitted, because the remaining errors would otherwise stay unprinted.
  const auto printOmitted = [&context, &lines](const Level& level) {
    if (level.omitted() != 0) lines += omittedText(level.file, level.omitted(), context.colourErr);
    context.err << lines;
  };
  Level level = readLevel(options.file, reading);
  if (unopenable(level)) {
    // Set before deliverProblems, as the sink drops anything but errors in the first mode.
    printing = Printing::All;
    deliverProblems(level);
    printOmitted(level);
    return ExitTrouble;
  }
  if (!level.editorOpensIt()) {
    deliverProblems(level);
    printOmitted(level);
    // A file past the tool's bound may well open in the editor: only a line it refuses says
    // that it does not.
    if ((level.codesFound() & RefusalCodes & ~Level::bit(Code::TooLarge)) == 0) {
      context.err << ProgramName << ": error: " << quotedName(level.file)
                  << " is larger than this tool reads; no picture written\n";
    } else {
      context.err << ProgramName << ": error: the editor cannot open " << quotedName(level.file)
                  << "; no picture written\n";
    }
    // The file could be read and its content is at fault, so this is a finding about the level,
    // not trouble, although no picture exists.
    return ExitFound;
  }
  printing = Printing::AfterPicture;
  // Needs context.packs to be loaded. It runs after the change of mode, so that the errors it
  // finds are held back.
  checkBricks(level, *context.packs);
  std::optional<LevelRenderer> own;
  const LevelRenderer& renderer = rendererFor(context, own);
  if (!writePicture(options.output, renderer.render(level.grid), context.out, context.err)) {
    return ExitTrouble;
  }
  // Asked after the brick check, so its errors count too. A level with warnings alone succeeds and
  // prints nothing, not even a count of omitted problems.
  if (!level.hasErrors()) return ExitSuccess;
  printOmitted(level);
  return ExitFound;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  // The returned function copies this pointer, which keeps the options alive between parsing and
  // running.
  auto options = std::make_shared<RenderOptions>();
  RenderOptions& render = *options;
  levelArgument(kinds, command.add_option("PATH", render.file, "Level file or -"))->required();
  pictureArgument(kinds, command.add_option("-o,--output", render.output,
                                            "PNG file to write ('-': standard output)"))
      ->required()
      ->option_text("OUT.png");
  return [options](const Context& context) { return runRender(*options, context); };
}

}  // namespace

const Command& renderCommand() {
  // Static like the command, which keeps a bare pointer into this string; a local string would
  // leave that pointer dangling after the first call.
  static const std::string description = "Draw a level as the editor's grid panel shows it: a " +
                                         sizeText(grid::PixelWidth, grid::PixelHeight) +
                                         " PNG picture.";
  static const Command command{
      "render",
      description.c_str(),
      "draws it as a PNG picture",
      "A level with errors is drawn as the editor draws it, white discs for unknown "
      "bricks; a level the editor cannot open, or one larger than the tool reads, gets "
      "no picture. The errors go to standard error as check prints them.",
      {{ExitSuccess, "the level has no error and its picture was written"},
       {ExitFound,
        "the level has errors (drawn, unless the editor cannot open it or the tool did "
        "not read it all)"},
       {ExitTrouble,
        "the level cannot be opened, a brick image it needs cannot be drawn, the picture "
        "cannot be written, a usage error or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
