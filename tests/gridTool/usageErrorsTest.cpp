// Command lines quellon-grid refuses: one line on standard error that names the option and the
// value and says what to give, then the help to read; status 2 and nothing on standard output.
// And --help, which marks the options a command cannot run without.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gridToolProcess.h"

namespace {

using namespace gridtooltest;

// One row of the table. The test puts "quellon-grid: error: " before the message and a line feed
// after it and compares the result with the whole of standard error, so a second line, a changed
// quote mark or a lost hint fails the row.
struct UsageCase {
  std::vector<std::string> args;
  // The whole of standard error, after "quellon-grid: error: " and before the line's end.
  std::string message;
};

// Two hints, because the one printed depends on where the option is defined, not on where it was
// typed. These are std::string objects so that the table can join them to a literal with +, and
// they stand above the table because objects of one source file are initialized in the order they
// are defined.
const std::string CheckHelp = " (see 'quellon-grid check --help')";
// Ends the messages about --max-problems, --color and --data wherever they stand: "check
// --max-problems -1" names this help although the option follows the command.
const std::string ProgramHelp = " (see 'quellon-grid --help')";

// Messages use an option's long name even when the short one was typed: "-s 4097" is reported as
// "--size: '4097'". The values 0 and 4097 lie one step outside 1 to 4096, and 99999999999999999999
// is more than 64 bits hold, yet must be called out of range rather than not a number. The value
// holding a line feed and an escape byte must come back in double quotes as \n and \033, which
// keeps the error on one line. Where a message ends in +, the literals before it are joined by the
// compiler first.
const UsageCase UsageCases[] = {
    // Numbers.
    {{"--max-problems", "abc", "check", "l.grid"},
     "--max-problems: 'abc' is not a number; give 0 or more (0: all)" + ProgramHelp},
    {{"check", "--max-problems", "-1", "l.grid"},
     "--max-problems: '-1' is out of range; give 0 or more (0: all)" + ProgramHelp},
    {{"--max-problems", "99999999999999999999", "check", "l.grid"},
     "--max-problems: '99999999999999999999' is out of range; give 0 or more (0: all)" +
         ProgramHelp},
    {{"--max-problems", "0x10", "check", "l.grid"},
     "--max-problems: '0x10' is not a number; give 0 or more (0: all)" + ProgramHelp},
    {{"--max-problems", "", "check", "l.grid"},
     "--max-problems: '' is not a number; give 0 or more (0: all)" + ProgramHelp},
    {{"thumbnail", "-s", "0", "l.grid", "l.png"},
     "--size: '0' is out of range; give 1 to 4096 (pixels) (see 'quellon-grid thumbnail --help')"},
    {{"thumbnail", "-s", "4097", "l.grid", "l.png"},
     "--size: '4097' is out of range; give 1 to 4096 (pixels) (see 'quellon-grid thumbnail "
     "--help')"},
    {{"thumbnail", "--size", "abc", "l.grid", "l.png"},
     "--size: 'abc' is not a number; give 1 to 4096 (pixels) (see 'quellon-grid thumbnail "
     "--help')"},
    // Fixed sets of words, and a value that would break the line, quoted as names are.
    {{"--color", "red", "check", "l.grid"},
     "--color: 'red' is not a choice; give auto, always or never" + ProgramHelp},
    {{"check", "--format", "xml", "l.grid"},
     "--format: 'xml' is not a choice; give text, concise, json, github, gitlab, sarif or junit" +
         CheckHelp},
    {{"info", "--format", "concise", "l.grid"},
     "--format: 'concise' is not a choice; give text or json (see 'quellon-grid info --help')"},
    {{"check", "--format", "json\n\x1b[2J", "l.grid"},
     "--format: \"json\\n\\033[2J\" is not a choice; give text, concise, json, github, gitlab, "
     "sarif or junit" +
         CheckHelp},
    {{"convert", "--to", "png", "l.grid", "-"},
     "--to: 'png' is not a choice; give grid, tmj or tmx (see 'quellon-grid convert --help')"},
    {{"check", "--format"},
     "--format: the value is missing; give text, concise, json, github, gitlab, sarif or junit" +
         CheckHelp},
    {{"check", "l.grid", "--max-problems"},
     "--max-problems: the value is missing; give 0 or more (0: all)" + ProgramHelp},
    // Empty names, for every path a command takes.
    {{"check", ""}, "PATH: the name is empty; give a file or folder name" + CheckHelp},
    {{"check", "l.grid", ""}, "PATH: the name is empty; give a file or folder name" + CheckHelp},
    {{"info", ""},
     "PATH: the name is empty; give a file or folder name (see 'quellon-grid info --help')"},
    {{"fmt", "--check", ""},
     "PATH: the name is empty; give a file or folder name (see 'quellon-grid fmt --help')"},
    {{"render", "", "-o", "l.png"},
     "PATH: the name is empty; give a file name (see 'quellon-grid render --help')"},
    {{"render", "l.grid", "-o", ""},
     "--output: the name is empty; give a file name (see 'quellon-grid render --help')"},
    {{"diff", "", "l.grid"},
     "OLD: the name is empty; give a file name (see 'quellon-grid diff --help')"},
    {{"diff", "l.grid", ""},
     "NEW: the name is empty; give a file name (see 'quellon-grid diff --help')"},
    {{"diff", "l.grid", "l.grid", "--output="},
     "--output: the value is missing; give a file name (see 'quellon-grid diff --help')"},
    {{"show", ""}, "PATH: the name is empty; give a file name (see 'quellon-grid show --help')"},
    {{"thumbnail", "-s", "64", "", "l.png"},
     "INPUT: the name is empty; give a file name (see 'quellon-grid thumbnail --help')"},
    {{"thumbnail", "-s", "64", "l.grid", ""},
     "OUTPUT: the name is empty; give a file name (see 'quellon-grid thumbnail --help')"},
    {{"gallery", "", "-o", "page.html"},
     "PATH: the name is empty; give a file or folder name (see 'quellon-grid gallery --help')"},
    {{"gallery", ".", "-o", ""},
     "--output: the name is empty; give a file name (see 'quellon-grid gallery --help')"},
    {{"convert", "", "l.tmj"},
     "INPUT: the name is empty; give a file name (see 'quellon-grid convert --help')"},
    {{"convert", "l.grid", ""},
     "OUTPUT: the name is empty; give a file name (see 'quellon-grid convert --help')"},
    {{"tiled-setup", ""},
     "DIR: the name is empty; give a folder name (see 'quellon-grid tiled-setup --help')"},
    {{"--data", "", "check", "l.grid"},
     "--data: the name is empty; give a folder name" + ProgramHelp},
    // diff's labels: one for OLD, one for NEW, none empty.
    {{"diff", "-L", "a", "-L", "b", "-L", "c", "l.grid", "l.grid"},
     "--label: given 3 times; give a name for OLD, and one for NEW (see 'quellon-grid diff "
     "--help')"},
    {{"diff", "-L", "", "l.grid", "l.grid"},
     "--label: the name is empty; give a name (see 'quellon-grid diff --help')"},
    // A word that begins with '-' is an option; one that looks like a file's name says how to
    // give the file.
    {{"check", "-dash.grid"},
     "unknown option '-dash.grid'; a file whose name begins with '-' is given as "
     "'./-dash.grid' or after --" +
         CheckHelp},
    {{"check", "l.grid", "-dash.grid"},
     "unknown option '-dash.grid'; a file whose name begins with '-' is given as "
     "'./-dash.grid' or after --" +
         CheckHelp},
    {{"render", "-Level 1.grid", "-o", "l.png"},
     "unknown option '-Level 1.grid'; a file whose name begins with '-' is given as './-Level "
     "1.grid' or after -- (see 'quellon-grid render --help')"},
    {{"show", "-x"}, "unknown option '-x' (see 'quellon-grid show --help')"},
    {{"check", "--frob", "l.grid"}, "unknown option '--frob'" + CheckHelp},
    {{"--frob", "check", "l.grid"}, "unknown option '--frob'" + CheckHelp},
    // What was there before: commands, arguments, required options.
    {{},
     "a command is required: check, render, info, fmt, diff, merge, show, bricks, thumbnail, "
     "gallery, convert or tiled-setup" +
         ProgramHelp},
    {{"check"}, "PATH is required" + CheckHelp},
    {{"render", "l.grid"}, "--output is required (see 'quellon-grid render --help')"},
    {{"thumbnail", "l.grid", "l.png"}, "--size is required (see 'quellon-grid thumbnail --help')"},
    {{"show", "l.grid", "l.grid"}, "unexpected argument 'l.grid' (see 'quellon-grid show --help')"},
};

// Runs each row in the test's working folder and checks the three results apart, without stopping,
// so one run of the test shows every row that differs and in which respect.
TEST_F(GridTool, UsageErrorsNameTheOptionAndTheValue) {
  // Most rows name this file. It exists with the same text that passes the check in the next test,
  // so the command line is what is left to refuse.
  file("l.grid", "0 0 1 0\n");
  for (const UsageCase& c : UsageCases) {
    // Rows have no name, so the trace shows the arguments. PrintToString puts strings in quotes,
    // which keeps an empty argument visible.
    SCOPED_TRACE(testing::PrintToString(c.args));
    // No --data before the arguments: each case says what the program is given.
    const Outcome result = runProgram(QUELLON_GRID_EXE, c.args, work.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // Comparing the whole text also proves that there is exactly one line and that no raw control
    // byte of an argument gets through.
    EXPECT_EQ(result.err, "quellon-grid: error: " + c.message + "\n");
  }
}

// Holds the advice in the "unknown option '-dash.grid'" message to its word: both spellings it
// offers, "./-dash.grid" and the plain name after --, have to reach the file.
TEST_F(GridTool, AFileNamedLikeAnOptionIsReachedAsTheUsageErrorSays) {
  const std::string level = "0 0 1 0\n";
  file("-dash.grid", level);
  // The first list spells out its type because the loop deduces the element type from it; a bare
  // inner brace list has no type to deduce and is converted to that type.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"check", "--quiet", "./-dash.grid"},
        {"check", "--quiet", "--", "-dash.grid"}}) {
    // The last argument is the spelling of the file's name, which differs between the two runs.
    SCOPED_TRACE(args.back());
    EXPECT_TRUE(quietSuccess(run(args)));
  }
}

// Checks the mark in both directions: missing on a required option and present on an optional one
// both fail. The same --output is required for render and gallery but not for diff, so the mark
// has to follow the command, not the option's name.
TEST_F(GridTool, HelpMarksTheRequiredOptions) {
  const struct {
    const char* command;
    // The start of the option's line in the command's --help, and whether it is marked.
    std::string option;
    bool required;
  } cases[] = {
      {"render", "  -o,--output OUT.png", true},
      {"thumbnail", "  -s,--size SIZE", true},
      {"gallery", "  -o,--output OUT.html", true},
      {"diff", "  -o,--output PICTURE.png", false},
      {"diff", "  -L,--label NAME", false},
      {"check", "  --format text|concise|json|github|gitlab|sarif|junit", false},
      {"convert", "  --to grid|tmj|tmx", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const Outcome help = run({c.command, "--help"});
    // Fatal, since the searches below mean nothing without the help text.
    ASSERT_TRUE(quietSuccess(help));
    // The option's line: its description after it, or on the next line when it is long.
    std::size_t at = help.out.find("\n" + c.option + " ");
    // The leading line feed ties the match to the start of a line, and the space or line feed
    // after it keeps the text from matching the beginning of a longer one. This second form is for
    // an option with nothing else on its line.
    if (at == std::string::npos) at = help.out.find("\n" + c.option + "\n");
    ASSERT_NE(at, std::string::npos) << help.out;
    // `at` is the line feed before the option. With line feeds at 10 and 40 this takes 29
    // characters from 11, that is 11 to 39. On a last line without a line feed, find gives npos
    // and the huge length is cut at the end of the text.
    const std::string line = help.out.substr(at + 1, help.out.find('\n', at + 1) - at - 1);
    // rfind with position 0 can match only at the start, so this is a prefix test that does not
    // search the rest of the line. REQUIRED in a description therefore does not count as the mark.
    EXPECT_EQ(line.rfind(c.option + " REQUIRED", 0) == 0, c.required) << line;
  }
}

// Hidden must not mean gone: the option is absent from the program's help, yet both shells'
// scripts still have to be printed.
TEST_F(GridTool, TheCompletionOptionIsHiddenFromHelp) {
  const Outcome help = run({"--help"});
  ASSERT_TRUE(quietSuccess(help));
  EXPECT_EQ(help.out.find("--generate"), std::string::npos);
  for (const char* shell : {"complete-bash", "complete-zsh"}) {
    SCOPED_TRACE(shell);
    const Outcome script = run({"--generate", shell});
    EXPECT_TRUE(quietSuccess(script));
    // Only the program's name is looked for, so the script's wording is free to change.
    EXPECT_NE(script.out.find("quellon-grid"), std::string::npos);
  }
}

}  // namespace
