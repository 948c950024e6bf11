#include "gridTool/commandLine.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gridTool/brickPacks.h"
#include "gridTool/commands.h"
#include "gridTool/gallery.h"
#include "gridTool/thumbnail.h"

#ifndef QUELLON_GRID_VERSION
#define QUELLON_GRID_VERSION "unknown"
#endif

namespace gridtool {

namespace {

const char* const Program = "quellon-grid";

// The --format option of a command, text (the default) or json, set straight into `format`.
void addFormatOption(CLI::App* command, Format& format, const std::string& description) {
  command
      ->add_option_function<std::string>(
          "--format",
          [&format](const std::string& name) {
            format = name == "json" ? Format::Json : Format::Text;
          },
          description)
      ->check(CLI::IsMember({"text", "json"}))
      ->option_text("text|json");
}

std::optional<BrickPacks> loadPacks(const std::string& given, const Installation& installation,
                                    std::ostream& err) {
  const std::filesystem::path root =
      !given.empty() ? std::filesystem::path(given)
                     : defaultRuntimeTree(installation.executable, installation.runtimeTree);
  try {
    BrickPacks packs = loadBrickPacks(root);
    for (const std::string& problem : packs.problems)
      err << Program << ": warning: " << problem << '\n';
    return packs;
  } catch (const std::runtime_error& error) {
    err << Program << ": error: cannot load the runtime tree: " << error.what()
        << " (give the tree with --data DIR)\n";
    return std::nullopt;
  }
}

// CLI11's one-line message, with the way to the help.
int usageError(const CLI::App& app, const CLI::ParseError& error, std::ostream& err) {
  const std::vector<CLI::App*> chosen = app.get_subcommands();
  std::string message = error.what();
  if (chosen.empty() && app.remaining().empty()) {
    message = "a command is required: check, render, info, fmt, diff or show";
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr ||
             (chosen.empty() && dynamic_cast<const CLI::RequiredError*>(&error) != nullptr)) {
    // Name the first argument nothing took. CLI11 lists them after a colon.
    std::string first;
    if (chosen.empty() && !app.remaining().empty()) {
      first = app.remaining().front();
    } else if (const std::size_t colon = message.find(": "); colon != std::string::npos) {
      first = message.substr(colon + 2);
      first = first.substr(0, first.find(' '));
    }
    if (!first.empty() && first.front() == '-') {
      message = "unknown option '" + first + "'";
    } else if (chosen.empty()) {
      message = "unknown command '" + first +
                "': the commands are check, render, info, fmt, diff and show";
    } else if (!first.empty()) {
      message = "unexpected argument '" + first + "'";
    }
  }
  const std::string help =
      chosen.empty() ? std::string(Program) + " --help"
                     : std::string(Program) + " " + chosen.front()->get_name() + " --help";
  err << Program << ": error: " << message << " (see '" << help << "')\n";
  return ExitUsage;
}

}  // namespace

int runGridTool(int argc, const char* const* argv, const Installation& installation,
                std::ostream& out, std::ostream& err) {
  CLI::App app(
      "Checks, renders, describes, tidies and compares Quellon level files (grid files) "
      "without a display.",
      Program);
  app.set_version_flag("--version", std::string(Program) + " " + QUELLON_GRID_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  std::string dataDir;
  app.add_option("--data", dataDir,
                 "Runtime tree holding the pack list, packs and brick images. Default: the "
                 "installed tree beside the program, else the working directory")
      ->option_text("DIR");

  const std::string exitStatus =
      "Exit status: 0 no problem, 1 problems found in a level, 2 a usage error or a runtime "
      "tree that cannot be loaded.";
  const std::string pictureColours =
      "diff's picture (-o) is NEW drawn as render draws it, with a frame inside the cells of "
      "each entry that differs: bluish green when added, vermilion (orange-red) when removed, "
      "yellow when changed. A removed brick is drawn faded where it was.";

  CheckOptions check;
  CLI::App* checkCommand = app.add_subcommand(
      "check",
      "Report every problem of each level file, one line each: FILE:LINE: error|warning: "
      "MESSAGE [code]. Exit 1 on any error (or warning with --strict).");
  checkCommand->add_flag("--strict", check.strict, "Warnings fail the check too");
  addFormatOption(checkCommand, check.format, "Output: text (default) or json");
  checkCommand->add_option("FILE", check.files, "Level files")->required();

  RenderOptions render;
  CLI::App* renderCommand = app.add_subcommand(
      "render", "Draw a level as the editor's grid panel shows it: a 960 x 720 PNG picture.");
  renderCommand->add_option("FILE", render.file, "Level file")->required();
  renderCommand
      ->add_option("-o,--output", render.output,
                   "PNG file to write ('-': standard "
                   "output)")
      ->required()
      ->option_text("OUT.png");

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand(
      "info",
      "Describe each level: its bricks per category and per brick by their catalogue names "
      "(a two-cell brick counts once) and the rows in use.");
  addFormatOption(infoCommand, info.format, "Output: text (default) or json");
  infoCommand->add_option("FILE", info.files, "Level files")->required();

  FmtOptions fmt;
  CLI::App* fmtCommand = app.add_subcommand(
      "fmt",
      "Rewrite each level file in the form the editor's save writes (row by row, a later line "
      "for the same cell winning, lines of category 0 dropped), with the editor's safe save. A "
      "file with errors is never rewritten.");
  fmtCommand->add_flag("--check", fmt.check,
                       "Write nothing; list the files not in that form and exit 1 if any");
  fmtCommand->add_option("FILE", fmt.files, "Level files")->required();

  DiffOptions diff;
  CLI::App* diffCommand = app.add_subcommand(
      "diff",
      "Compare two versions of a level brick by brick: one line per brick added, removed or "
      "changed, by its catalogue name, and with -o a picture of the changes. Exit 0 the same, "
      "1 different, 2 trouble.");
  addFormatOption(diffCommand, diff.format,
                  "Output: text (default) or json, one array of {\"row\", \"column\", "
                  "\"change\": \"added\"|\"removed\"|\"changed\", \"old\", "
                  "\"new\"} with the names, null where there is none ([] when the "
                  "levels are the same)");
  diffCommand->add_option("OLD", diff.before, "The level before")->required();
  diffCommand->add_option("NEW", diff.after, "The level after")->required();
  diffCommand->add_option("-o,--output", diff.picture, "Also write the picture of the changes")
      ->check([](const std::string& path) {
        return path == "-" ? std::string("the list goes to standard output: give a file")
                           : std::string();
      })
      ->option_text("PICTURE.png");
  diffCommand->footer(
      "Each level is taken as its bricks in row-major order, a two-cell brick being one entry "
      "at its left half's cell. An entry at a cell only NEW has is added, one only OLD has "
      "removed, one both have but not the same brick changed. A changed entry covers the cells "
      "of its bricks in both levels, so a two-cell brick replaced by a one-cell brick is one "
      "change. One line per entry, row by row: 'row R, column C: added NAME', '... removed "
      "NAME' or '... changed OLD-NAME -> NEW-NAME'; identical levels print nothing.\n\n" +
      pictureColours + "\n\n" +
      "Exit status, as diff's: 0 the levels are the same, 1 they differ, 2 trouble: a level "
      "that cannot be read or has errors (reported as check reports them, on standard error), "
      "a picture that cannot be written, a usage error or a runtime tree that cannot be "
      "loaded.");

  ShowOptions show;
  CLI::App* showCommand = app.add_subcommand(
      "show",
      "Print a level as text for git's textconv: one brick per line in row-major order, "
      "'row R, column C: NAME' with its catalogue name.");
  showCommand->add_option("FILE", show.file, "Level file")->required();
  showCommand->footer(
      "A two-cell brick is one line, at its left half's cell; an empty level prints nothing. "
      "With '*.grid diff=quellon' in .gitattributes and 'git config diff.quellon.textconv "
      "\"quellon-grid show\"', git diff and git log -p name the bricks that changed.\n\n"
      "Exit status: 0 the level was shown, 2 a file the editor cannot open (reported as check "
      "reports it, on standard error) or a usage error.");

  ThumbnailOptions thumbnail;
  CLI::App* thumbnailCommand = app.add_subcommand(
      "thumbnail",
      "Write a small PNG picture of a level for file managers: the level as the grid panel "
      "draws it, its longer side at most SIZE pixels. A level with problems gets a picture of "
      "what can be read.");
  thumbnailCommand
      ->add_option("-s,--size", thumbnail.size, "Longer side in pixels, at most (1 to 4096)")
      ->required()
      ->check(CLI::Range(MinThumbnailSize, MaxThumbnailSize))
      ->option_text("SIZE");
  thumbnailCommand->add_option("INPUT", thumbnail.input, "Level file")->required();
  thumbnailCommand
      ->add_option("OUTPUT", thumbnail.output,
                   "PNG file to write ('-': standard "
                   "output)")
      ->required();
  thumbnailCommand->footer(
      "Exit status: 0 the picture was written, 2 a level that cannot be read, a picture that "
      "cannot be written, a usage error or a runtime tree that cannot be loaded.");

  GalleryOptions gallery;
  CLI::App* galleryCommand = app.add_subcommand(
      "gallery",
      "Write one self-contained HTML page of every level file (*.grid) below DIR, in path "
      "order: its name, its picture, its brick count and its problems, with a summary.");
  galleryCommand->add_option("DIR", gallery.folder, "Folder of level files")->required();
  galleryCommand
      ->add_option("-o,--output", gallery.output,
                   "HTML file to write ('-': standard "
                   "output)")
      ->required()
      ->option_text("OUT.html");
  galleryCommand->footer(
      "Exit status: 0 no level has errors, 1 a level has errors, 2 a folder that cannot be "
      "read, a page that cannot be written, a usage error or a runtime tree that cannot be "
      "loaded.");

  app.footer(exitStatus +
             " diff exits as diff does: 0 the same, 1 different, 2 trouble; show: 0 shown, 2 a "
             "file the editor cannot open.\n\n" +
             pictureColours + "\n\nRun 'quellon-grid COMMAND --help' for a command's options.");
  for (CLI::App* command : {checkCommand, renderCommand, infoCommand, fmtCommand})
    command->footer(exitStatus);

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

  if (infoCommand->parsed()) return runInfo(info, out, err);
  if (showCommand->parsed()) return runShow(show, out, err);
  const std::optional<BrickPacks> packs = loadPacks(dataDir, installation, err);
  if (!packs) return ExitUsage;
  if (checkCommand->parsed()) return runCheck(check, *packs, out);
  if (renderCommand->parsed()) return runRender(render, *packs, out, err);
  if (fmtCommand->parsed()) return runFmt(fmt, *packs, out, err);
  if (diffCommand->parsed()) return runDiff(diff, *packs, out, err);
  if (thumbnailCommand->parsed()) return runThumbnail(thumbnail, *packs, out, err);
  if (galleryCommand->parsed()) return runGallery(gallery, *packs, out, err);
  return ExitUsage;
}

}  // namespace gridtool
