// Every exit status of every quellon-grid command, each shown by a run of the built program, and
// the words users read for them: the "Status:" paragraph of each command in the manual the build
// made and the "Exit status:" paragraph of its --help must name exactly the statuses the command
// ends with.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;

// Levels of the fixtures.
const std::string Good = "0 0 1 0\n0 5 2 4\n0 6 2 5\n";  // as the editor saves it
const std::string Warned = "0 0 1 0\n0 0 1 1\n";         // a cell set twice
const std::string Unknown = "0 0 9 0\n";                 // a brick no pack holds
const std::string Broken = "0 3 2 6\n";                  // a two-cell brick's left half alone
const std::string Refused = "0 0 1 0\nbad\n";            // a line the editor cannot read
const std::string Messy = "3 3 1 0\n0 0 1 1\n";          // not in the order the editor saves
const std::string Annotated = "0 0 1 0 a note\n";        // text the editor ignores
// A fixture entry whose bytes begin so is a symbolic link to the rest; a name ending in '/' is a
// folder.
const std::string LinkTo = "symbolic link to ";

// Which runtime tree a case passes to the program with --data; runCase turns the value into a
// path.
enum class Tree {
  // The build's.
  Built,
  // A tree that does not exist.
  None,
  // The build's, with the image of brick 1:0 (the blue brick, Good's first) cut short: it does
  // not decode whole.
  CutShortImage,
};

// The rows of the table fill these fields by position, so their order matters. The tree comes last
// because it has a default, which lets rows that run with the build's tree leave it out.
struct StatusCase {
  // Also the key under which the second test gathers the statuses, so it must be spelled as --help
  // lists the command.
  const char* command;
  const char* why;
  // Made in an empty working folder: path and bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // After the command's name.
  std::vector<std::string> args;
  int status;
  // What standard error holds; empty: it is empty.
  std::string errHas;
  // The runtime tree it runs with.
  Tree tree = Tree::Built;
};

// Both tests read this table. The first runs each row and checks its status; the second takes the
// set of statuses in a command's rows as what the manual and the help must name. A command that
// gains or loses a status therefore needs its rows, its manual paragraph and its help text changed
// together.
const StatusCase Cases[] = {
    {"check", "a level as the editor saves it", {{"l.grid", Good}}, {"--quiet", "l.grid"}, 0, ""},
    {"check", "warnings only", {{"l.grid", Warned}}, {"--quiet", "l.grid"}, 0, ""},
    {"check", "an error", {{"l.grid", Unknown}}, {"l.grid"}, 1, "1 error in 1 file"},
    {"check",
     "warnings, strict",
     {{"l.grid", Warned}},
     {"--strict", "l.grid"},
     1,
     "1 warning in 1 file"},
    {"check", "a file that cannot be opened", {}, {"gone.grid"}, 1, "1 error in 1 file"},
    {"check",
     "no runtime tree",
     {{"l.grid", Good}},
     {"l.grid"},
     2,
     "cannot load the runtime tree",
     Tree::None},
    {"check", "a usage error", {}, {}, 2, "PATH is required"},
    {"check",
     "a brick whose image the tree cannot draw, as render cannot",
     {{"l.grid", Good}},
     {"l.grid"},
     2,
     "\nthe brick art cannot draw a brick of 1 file\n",
     Tree::CutShortImage},
    {"check",
     "a brick whose image the tree cannot draw, with warnings, strict or not",
     {{"l.grid", "0 0 1 1\n0 0 1 0\n"}},
     {"--strict", "l.grid"},
     2,
     "\n1 warning in 1 file; the brick art cannot draw a brick of 1 file\n",
     Tree::CutShortImage},
    {"check",
     "a tree that cannot draw a brick the level does not use",
     {{"l.grid", "0 5 2 4\n0 6 2 5\n"}},
     {"l.grid"},
     0,
     "no problems in 1 file\n",
     Tree::CutShortImage},

    {"render",
     "a level as the editor saves it",
     {{"l.grid", Good}},
     {"l.grid", "-o", "l.png"},
     0,
     ""},
    {"render",
     "a brick no pack holds",
     {{"l.grid", Unknown}},
     {"l.grid", "-o", "l.png"},
     1,
     "[unknown-brick]"},
    {"render",
     "a line the editor cannot read",
     {{"l.grid", Refused}},
     {"l.grid", "-o", "l.png"},
     1,
     "the editor cannot open"},
    {"render",
     "a file that cannot be opened",
     {},
     {"gone.grid", "-o", "l.png"},
     2,
     "[cannot-open]"},
    {"render",
     "a brick whose image the tree cannot draw",
     {{"l.grid", Good}},
     {"l.grid", "-o", "l.png"},
     2,
     "quellon-grid: error: cannot draw brick 1:0: ",
     Tree::CutShortImage},
    {"render",
     "a picture that cannot be written",
     {{"l.grid", Good}},
     {"l.grid", "-o", "no/such/l.png"},
     2,
     "cannot write"},
    {"render",
     "no runtime tree",
     {{"l.grid", Good}},
     {"l.grid", "-o", "l.png"},
     2,
     "cannot load the runtime tree",
     Tree::None},

    {"info", "a level as the editor saves it", {{"l.grid", Good}}, {"l.grid"}, 0, ""},
    {"info", "warnings only, which are check's", {{"l.grid", Warned}}, {"l.grid"}, 0, ""},
    {"info", "a brick no pack holds", {{"l.grid", Unknown}}, {"l.grid"}, 1, "[unknown-brick]"},
    {"info",
     "a broken two-cell brick",
     {{"l.grid", Broken}},
     {"l.grid"},
     1,
     "[broken-two-cell-brick]"},
    {"info",
     "a line the editor cannot read",
     {{"l.grid", Refused}},
     {"l.grid"},
     1,
     "[unreadable-line]"},
    {"info", "a file that cannot be opened", {}, {"gone.grid"}, 2, "[cannot-open]"},
    {"info",
     "no runtime tree",
     {{"l.grid", Good}},
     {"l.grid"},
     2,
     "cannot load the runtime tree",
     Tree::None},

    {"fmt", "a level in the saved form", {{"l.grid", Good}}, {"--check", "l.grid"}, 0, ""},
    {"fmt", "a level rewritten", {{"l.grid", Messy}}, {"l.grid"}, 0, ""},
    {"fmt", "a level not in the saved form", {{"l.grid", Messy}}, {"--check", "l.grid"}, 1, ""},
    {"fmt",
     "a level with errors",
     {{"l.grid", Unknown}},
     {"l.grid"},
     1,
     "has errors: not rewritten"},
    {"fmt",
     "text the editor ignores",
     {{"l.grid", Annotated}},
     {"l.grid"},
     1,
     "has text the editor ignores: not rewritten"},
    {"fmt", "a file that cannot be opened", {}, {"gone.grid"}, 2, "[cannot-open]"},

    {"diff", "the same levels", {{"a.grid", Good}, {"b.grid", Good}}, {"a.grid", "b.grid"}, 0, ""},
    {"diff",
     "levels that differ",
     {{"a.grid", Good}, {"b.grid", Warned}},
     {"a.grid", "b.grid"},
     1,
     ""},
    {"diff",
     "a level with errors",
     {{"a.grid", Good}, {"b.grid", Unknown}},
     {"a.grid", "b.grid"},
     2,
     "[unknown-brick]"},
    {"diff",
     "a file that cannot be opened",
     {{"a.grid", Good}},
     {"a.grid", "gone.grid"},
     2,
     "[cannot-open]"},
    {"diff",
     "a picture that cannot be written",
     {{"a.grid", Good}, {"b.grid", Warned}},
     {"a.grid", "b.grid", "-o", "no/such/d.png"},
     2,
     "cannot write"},

    {"merge",
     "edits of other cells",
     {{"base.grid", "0 0 1 0\n"},
      {"ours.grid", "0 0 1 0\n1 0 1 1\n"},
      {"theirs.grid", "0 0 1 0\n2 0 1 2\n"}},
     {"base.grid", "ours.grid", "theirs.grid"},
     0,
     ""},
    {"merge",
     "one cell changed two ways",
     {{"base.grid", "0 0 1 0\n"}, {"ours.grid", "0 0 1 1\n"}, {"theirs.grid", "0 0 1 2\n"}},
     {"base.grid", "ours.grid", "theirs.grid"},
     1,
     "conflict at row 0, column 0"},
    {"merge",
     "a version the editor cannot open",
     {{"base.grid", "0 0 1 0\n"}, {"ours.grid", Good}, {"theirs.grid", Refused}},
     {"base.grid", "ours.grid", "theirs.grid"},
     2,
     "[unreadable-line]"},
    {"merge",
     "no runtime tree for the picture",
     {{"base.grid", Good}, {"ours.grid", Good}, {"theirs.grid", Good}},
     {"base.grid", "ours.grid", "theirs.grid", "-p", "m.png"},
     2,
     "cannot load the runtime tree",
     Tree::None},
    {"merge",
     "no runtime tree, no picture",
     {{"base.grid", Good}, {"ours.grid", Good}, {"theirs.grid", Good}},
     {"base.grid", "ours.grid", "theirs.grid"},
     0,
     "",
     Tree::None},

    {"show", "a level as the editor saves it", {{"l.grid", Good}}, {"l.grid"}, 0, ""},
    {"show", "a line the editor cannot read, shown", {{"l.grid", Refused}}, {"l.grid"}, 0, ""},
    {"show", "a file that cannot be opened", {}, {"gone.grid"}, 2, "[cannot-open]"},
    {"show", "a usage error", {{"l.grid", Good}}, {"l.grid", "l.grid"}, 2, "unexpected argument"},

    {"bricks", "the catalogue", {}, {}, 0, ""},
    {"bricks", "a usage error", {}, {"l.grid"}, 2, "unexpected argument"},

    {"thumbnail",
     "a level as the editor saves it",
     {{"l.grid", Good}},
     {"-s", "64", "l.grid", "l.png"},
     0,
     ""},
    {"thumbnail",
     "a level with errors, drawn as it can be read",
     {{"l.grid", Refused}},
     {"-s", "64", "l.grid", "l.png"},
     0,
     ""},
    {"thumbnail",
     "a file that cannot be opened",
     {},
     {"-s", "64", "gone.grid", "l.png"},
     2,
     "no thumbnail of"},
    {"thumbnail",
     "a size out of range",
     {{"l.grid", Good}},
     {"-s", "0", "l.grid", "l.png"},
     2,
     "--size"},
    {"thumbnail",
     "no runtime tree",
     {{"l.grid", Good}},
     {"-s", "64", "l.grid", "l.png"},
     2,
     "cannot load the runtime tree",
     Tree::None},

    {"gallery",
     "levels without errors",
     {{"levels/a.grid", Good}, {"levels/b.grid", Warned}},
     {"levels", "-o", "page.html"},
     0,
     "1 warning in 1 of 2 files"},
    {"gallery",
     "a level with errors",
     {{"levels/a.grid", Good}, {"levels/b.grid", Unknown}},
     {"levels", "-o", "page.html"},
     1,
     "1 error in 1 of 2 files"},
    {"gallery",
     "a level file that cannot be read",
     {{"levels/a.grid", Good}, {"levels/gone.grid", LinkTo + "nowhere.grid"}},
     {"levels", "-o", "page.html"},
     1,
     "[cannot-open]"},
    {"gallery",
     "a path that does not exist",
     {},
     {"levels", "-o", "page.html"},
     1,
     "[cannot-open]"},
    {"gallery",
     "a page that cannot be written",
     {{"levels/a.grid", Good}},
     {"levels", "-o", "no/such/page.html"},
     2,
     "cannot write"},

    {"convert", "a level to a map", {{"l.grid", Good}}, {"l.grid", "l.tmj"}, 0, ""},
    {"convert",
     "a level printed as a map",
     {{"l.grid", Good}},
     {"l.grid", "-", "--to", "tmx"},
     0,
     ""},
    {"convert",
     "a brick the catalogue does not list",
     {{"l.grid", Unknown}},
     {"l.grid", "l.tmx"},
     1,
     "not in the catalogue"},
    {"convert",
     "a map that is no level's",
     {{"m.tmj",
       "{\"width\": 30, \"height\": 15, \"tilewidth\": 48, \"tileheight\": 48, "
       "\"orientation\": \"orthogonal\", \"layers\": []}"}},
     {"m.tmj", "l.grid"},
     1,
     "the map is 30 x 15 tiles"},
    {"convert", "a file that cannot be opened", {}, {"gone.tmx", "l.grid"}, 2, "cannot open it"},
    {"convert",
     "an output of no format",
     {{"l.grid", Good}},
     {"l.grid", "l.txt"},
     2,
     "cannot tell the format"},
    {"convert",
     "a map that cannot be written",
     {{"l.grid", Good}},
     {"l.grid", "no/such/l.tmj"},
     2,
     "cannot write"},
    {"convert",
     "no runtime tree",
     {{"l.grid", Good}},
     {"l.grid", "l.tmj"},
     2,
     "cannot load the runtime tree",
     Tree::None},

    {"tiled-setup", "a level folder", {{"levels/l.grid", Good}}, {"levels"}, 0, ""},
    {"tiled-setup",
     "a folder that cannot be made",
     {{"levels", Good}},
     {"levels"},
     2,
     "it is not a folder"},
    {"tiled-setup",
     "no runtime tree",
     {},
     {"levels"},
     2,
     "cannot load the runtime tree",
     Tree::None},
};

void makeFixture(const fs::path& folder, const StatusCase& c) {
  // Made even for a row without files, since the program still runs in this folder.
  fs::create_directories(folder);
  for (const auto& [name, bytes] : c.files) {
    const fs::path path = folder / name;
    // The last character is read without a check, so an entry's name must not be empty.
    if (name.back() == '/') {
      fs::create_directories(path);
      continue;
    }
    // An entry such as levels/a.grid needs its folder first; for a plain l.grid the parent is the
    // working folder, which is already there.
    fs::create_directories(path.parent_path());
    if (bytes.rfind(LinkTo, 0) == 0) {
      // The target is written as it stands and need not exist: the bytes "symbolic link to
      // nowhere.grid" make a dangling link to nowhere.grid, a file that is found in the folder but
      // cannot be opened. A relative target is resolved from the link's own folder.
      fs::create_symlink(bytes.substr(LinkTo.size()), path);
    } else {
      testfiles::writeBytes(path, bytes);
    }
  }
}

// The build's runtime tree copied into the folder, the first image of the first pack cut to
// half its bytes.
fs::path cutShortTree(const fs::path& folder) {
  // The copy is what gets damaged; the build's tree is shared by the other cases and must stay
  // whole.
  const fs::path tree = folder / "tree";
  fs::copy(QUELLON_RUNTIME_DIR, tree, fs::copy_options::recursive);
  // Without a line break, find gives npos and the whole text is the line.
  const auto firstLine = [](const fs::path& file) {
    const std::string text = testfiles::readBytes(file);
    return text.substr(0, text.find('\n'));
  };
  // The image is reached in two hops: the first line of the pack list names a pack file under
  // data/textures/editor, and the first line of that file names an image relative to the root of
  // the tree. Changing the order of either list changes which brick is damaged, and the cases that
  // expect brick 1:0 to fail would no longer hold.
  const std::string pack =
      firstLine(tree / "data/textures/texturesPacksConfigurations/editorPackList.txt");
  const fs::path image = tree / firstLine(tree / "data/textures/editor" / pack);
  const std::string bytes = testfiles::readBytes(image);
  // The file keeps its beginning and loses the rest, so it can still be found and opened, and the
  // failure comes only when the image is decoded.
  testfiles::writeBytes(image, bytes.substr(0, bytes.size() / 2));
  return tree;
}

Outcome runCase(const fs::path& folder, const StatusCase& c) {
  // Only the chosen branch is evaluated, so the tree is copied just for the cases that need a
  // damaged one. The name no-tree works as a missing tree because no fixture creates an entry of
  // that name.
  const std::string tree = c.tree == Tree::None            ? std::string("no-tree")
                           : c.tree == Tree::CutShortImage ? cutShortTree(folder).string()
                                                           : std::string(QUELLON_RUNTIME_DIR);
  // The option for the tree goes before the command's name, and the case's own arguments follow
  // it.
  std::vector<std::string> args = {"--data", tree, c.command};
  args.insert(args.end(), c.args.begin(), c.args.end());
  return runProgram(QUELLON_GRID_EXE, args, folder);
}

// The statuses a status paragraph names: what follows `lead`, clauses separated by ';', each
// beginning with its status. A clause that does not is a failure, so that the words stay
// readable by this test.
std::set<int> namedStatuses(const std::string& paragraph, const std::string& lead) {
  // With the lead "Status:", the paragraph "Status: 0 when equal; 1 when they differ" splits into
  // " 0 when equal" and " 1 when they differ" and gives {0, 1}.
  std::set<int> statuses;
  // An empty paragraph ends here too, so a missing one is reported as a failure and yields no
  // statuses.
  if (paragraph.rfind(lead, 0) != 0) {
    ADD_FAILURE() << "does not begin with '" << lead << "': " << paragraph;
    return statuses;
  }
  std::istringstream clauses(paragraph.substr(lead.size()));
  for (std::string clause; std::getline(clauses, clause, ';');) {
    std::size_t at = clause.find_first_not_of(' ');
    std::size_t end = at;
    while (end < clause.size() && std::isdigit(static_cast<unsigned char>(clause[end]))) ++end;
    // The order of these tests matters. A blank clause leaves both positions at npos, and a clause
    // of digits alone leaves the end at its size; both are caught before clause[end] is read. The
    // character after the number must be a space, so "0, when" is refused as well.
    if (at == std::string::npos || end == at || end == clause.size() || clause[end] != ' ') {
      ADD_FAILURE() << "a clause that does not begin with a status: '" << clause << "' in "
                    << paragraph;
      // Goes on after a bad clause, so one run reports all the bad clauses of a paragraph.
      continue;
    }
    // A set, so two clauses that begin with the same status count as one.
    statuses.insert(std::stoi(clause.substr(at, end - at)));
  }
  return statuses;
}

// The "Status:" paragraph of each command under the manual's COMMANDS, its lines joined by
// spaces; "" for a command without one.
std::map<std::string, std::string> manualStatusParagraphs(const fs::path& manual) {
  // A manual that cannot be opened gives no lines and so an empty map, which the caller's
  // comparison with the listed commands turns into a failure.
  std::ifstream in(manual);
  std::map<std::string, std::string> paragraphs;
  bool inCommands = false;
  std::string command;
  std::string* paragraph = nullptr;
  for (std::string line; std::getline(in, line);) {
    // A top-level heading opens or closes the section of commands. A deeper heading, "## " for
    // one, does not match, because its second character is not a space.
    if (line.rfind("# ", 0) == 0) {
      inCommands = line == "# COMMANDS";
      paragraph = nullptr;
      continue;
    }
    if (!inCommands) continue;
    if (line.size() > 2 && line[0] == '*') {
      // Takes the text between the first two asterisks: in "*check* PATH" the second is at
      // position 6, so 5 characters from position 1 give "check".
      command = line.substr(1, line.find('*', 1) - 1);
      // The bare lookup is deliberate work, not a leftover: it creates an empty entry, so a
      // command without a Status paragraph still appears in the map and can be reported.
      paragraphs[command];
      paragraph = nullptr;
    } else if (line.empty() || line[0] != '\t') {
      // A blank line or one without a leading tab ends the paragraph, so later indented text is
      // not joined to it.
      paragraph = nullptr;
    } else if (line.rfind("\tStatus:", 0) == 0) {
      std::string& text = paragraphs[command];
      EXPECT_EQ(text, "") << "two Status paragraphs for " << command;
      // Drops the tab, so that the text begins with "Status:", the lead namedStatuses looks for.
      text = line.substr(1);
      // Later indented lines are appended through this pointer. It stays valid while other
      // commands are added, since a std::map does not move its elements.
      paragraph = &text;
    } else if (paragraph != nullptr) {
      *paragraph += ' ' + line.substr(1);
    }
  }
  return paragraphs;
}

// The line of a --help output that begins "Exit status:"; "" when none does.
std::string helpStatusParagraph(const std::string& help) {
  std::istringstream lines(help);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    // The match is at the start of the line and only that line is taken, so the help must print
    // the whole paragraph unindented and unwrapped.
    if (line.rfind("Exit status:", 0) != 0) continue;
    EXPECT_EQ(found, "") << "two Exit status paragraphs in\n" << help;
    found = line;
  }
  return found;
}

// The commands the top-level --help lists.
std::vector<std::string> listedCommands(const std::string& help) {
  std::istringstream lines(help);
  std::vector<std::string> commands;
  bool inList = false;
  for (std::string line; std::getline(lines, line);) {
    // Nothing is collected before this exact heading; if the help lacks it the result is empty,
    // which the caller asserts against.
    if (line == "Subcommands:") {
      inList = true;
    } else if (inList && line.rfind("  ", 0) == 0) {
      // The name runs from the third character to the next space: in "  check  text" that space is
      // at position 7, and 7 - 2 gives the 5 characters of "check".
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    } else if (inList) {
      // The first line not indented by two spaces ends the list, which keeps indented lines of any
      // later section out of it.
      break;
    }
  }
  return commands;
}

TEST_F(GridTool, EveryStatusOfEveryCommandIsReached) {
  for (std::size_t i = 0; i < std::size(Cases); ++i) {
    const StatusCase& c = Cases[i];
    SCOPED_TRACE(std::string(c.command) + ": " + c.why);
    // A folder per row, named by its index, keeps files written by one case from being found by
    // another that uses the same names, such as l.grid and l.png.
    const fs::path folder = work / std::to_string(i);
    makeFixture(folder, c);
    const Outcome result = runCase(folder, c);
    EXPECT_EQ(result.status, c.status) << result.err;
    // Empty needs its own branch: searching for an empty string succeeds in any text, so
    // unexpected messages would go unnoticed.
    if (c.errHas.empty()) {
      EXPECT_EQ(result.err, "");
    } else {
      EXPECT_NE(result.err.find(c.errHas), std::string::npos) << result.err;
    }
  }
}

TEST_F(GridTool, TheManualAndTheHelpNameTheStatusesEachCommandEndsWith) {
  // Filled from the table's expected statuses, not from runs; the test above is what shows that
  // the program really ends with them.
  std::map<std::string, std::set<int>> reached;
  std::set<int> all;
  for (const StatusCase& c : Cases) {
    reached[c.command].insert(c.status);
    all.insert(c.status);
  }
  const Outcome help = run({"--help"});
  // The rest of the test depends on this output, so a failure here stops it.
  ASSERT_EQ(help.status, 0);
  const std::vector<std::string> commands = listedCommands(help.out);
  ASSERT_FALSE(commands.empty()) << help.out;
  // The top-level help speaks for all the commands, so it must name the union of their statuses.
  EXPECT_EQ(namedStatuses(helpStatusParagraph(help.out), "Exit status:"), all);

  const std::map<std::string, std::string> manual =
      manualStatusParagraphs(fs::path(QUELLON_GRID_TEXTS) / "man/quellon-grid.1.scd");
  std::set<std::string> inManual;
  for (const auto& [command, paragraph] : manual) inManual.insert(command);
  // Compared as sets, so order does not matter, but a command only in the manual fails just like
  // one only in the help.
  EXPECT_EQ(inManual, std::set<std::string>(commands.begin(), commands.end()));

  for (const std::string& command : commands) {
    SCOPED_TRACE(command);
    // A command that is listed but has no row gets an empty set from this lookup and fails here,
    // so a new command cannot be added without cases.
    EXPECT_FALSE(reached[command].empty()) << "no case of the table runs it";
    const auto paragraph = manual.find(command);
    // A command missing from the manual and one whose entry has no paragraph are reported alike,
    // before the text is parsed.
    if (paragraph == manual.end() || paragraph->second.empty()) {
      ADD_FAILURE() << "no Status paragraph in the manual";
    } else {
      // Equality works both ways: a status that is reached but not named fails, and so does one
      // named but not reached. The rows of show end with 0 and 2, so its paragraph must not name
      // 1.
      EXPECT_EQ(namedStatuses(paragraph->second, "Status:"), reached[command]) << paragraph->second;
    }
    const Outcome commandHelp = run({command, "--help"});
    EXPECT_EQ(commandHelp.status, 0);
    const std::string helpParagraph = helpStatusParagraph(commandHelp.out);
    // The same rule for the command's own help, which keeps it in step with the manual, as both
    // are held to the same set.
    EXPECT_EQ(namedStatuses(helpParagraph, "Exit status:"), reached[command]) << helpParagraph;
  }
}

}  // namespace
