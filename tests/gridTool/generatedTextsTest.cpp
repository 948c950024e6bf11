// The texts the build writes with quellon-grid's hidden --generate option (the manual page's
// source, the bash and zsh completion, the package's paragraphs) held against the program: each
// built one is what the program writes now, every command of --help is in each, and the parts of
// the manual made from the command line are text scdoc reads as written, whatever the template
// holds for a command.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "gridTool/scdocText.h"
#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;

const fs::path Texts = QUELLON_GRID_TEXTS;

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> all;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) all.push_back(line);
  return all;
}

// The text with its white space made single spaces.
std::string words(const std::string& text) {
  std::istringstream in(text);
  std::string joined;
  for (std::string word; in >> word;) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

class GeneratedTexts : public GridTool {
 protected:
  // The commands the program's --help lists.
  std::vector<std::string> commands() {
    const Outcome help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    std::vector<std::string> listed;
    bool inList = false;
    for (const std::string& line : lines(help.out)) {
      if (line == "Subcommands:") {
        inList = true;
      } else if (inList && line.rfind("  ", 0) == 0) {
        listed.push_back(line.substr(2, line.find(' ', 2) - 2));
      } else if (inList) {
        break;
      }
    }
    EXPECT_FALSE(listed.empty()) << help.out;
    return listed;
  }

  // The manual page the program makes of `page`.
  Outcome manual(const std::string& page) {
    RunOptions options;
    options.input = file("page.scd.in", page);
    return run({"--generate", "manual"}, options);
  }
};

TEST_F(GeneratedTexts, TheBuildWroteEachTextAsTheProgramWritesItNow) {
  struct Built {
    const char* file;
    const char* text;
    // Read on standard input, in the build's texts; none: nothing.
    const char* input;
  };
  const Built built[] = {
      {"man/quellon-grid.1.scd", "manual", "man/quellon-grid.1.scd.in"},
      {"completion/quellon-grid", "complete-bash", nullptr},
      {"completion/_quellon-grid", "complete-zsh", nullptr},
      {"package-description.txt", "package-description", nullptr},
      {"metainfo-paragraph.xml", "metainfo", nullptr},
  };
  for (const Built& text : built) {
    SCOPED_TRACE(text.file);
    RunOptions options;
    if (text.input != nullptr) options.input = Texts / text.input;
    const Outcome fresh = run({"--generate", text.text}, options);
    EXPECT_TRUE(quietSuccess(fresh));
    EXPECT_FALSE(fresh.out.empty());
    EXPECT_EQ(testfiles::readBytes(Texts / text.file), fresh.out);
  }
}

TEST_F(GeneratedTexts, ThePackageDescriptionAndTheMetadataNameEveryCommand) {
  const std::string description = testfiles::readBytes(Texts / "package-description.txt");
  for (const std::string& line : lines(description))
    EXPECT_LE(line.size(), 79u) << "a line of the Debian description: " << line;
  std::string metainfo;
  for (const auto& entry : fs::directory_iterator(Texts)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 13 && name.compare(name.size() - 13, 13, ".metainfo.xml") == 0) {
      EXPECT_EQ(metainfo, "") << "two metadata files in " << Texts;
      metainfo = testfiles::readBytes(entry.path());
    }
  }
  const std::string paragraph = testfiles::readBytes(Texts / "metainfo-paragraph.xml");
  EXPECT_NE(metainfo.find(paragraph), std::string::npos) << metainfo;

  for (const std::string& text : {words(description), words(paragraph)}) {
    for (const std::string& command : commands()) {
      SCOPED_TRACE(command);
      // An item of the list of commands, the command first: "..., fmt tidies it, ...".
      bool named = false;
      for (const char* before : {": ", ", ", " and "})
        named = named || text.find(before + command + " ") != std::string::npos;
      EXPECT_TRUE(named) << text;
    }
  }
}

TEST_F(GeneratedTexts, EveryCommandGetsAManualEntryOfTextScdocReadsAsWritten) {
  // Placeholders only, and one command's paragraphs left empty: every line is the program's.
  const Outcome page = manual(
      "quellon-grid(1)\n\n# SYNOPSIS\n\n{{synopsis}}\n\n# COMMANDS\n\n{{command check}}\n\n"
      "# EXIT STATUS\n\n{{commands without status 1}} never end with 1, and "
      "{{commands without runtime tree}} need no runtime tree.\n");
  ASSERT_TRUE(quietSuccess(page));
  const std::vector<std::string> all = lines(page.out);
  for (const std::string& command : commands()) {
    SCOPED_TRACE(command);
    bool inSynopsis = false;
    for (const std::string& line : all)
      inSynopsis = inSynopsis || line.rfind("*quellon-grid* *" + command + "*", 0) == 0;
    EXPECT_TRUE(inSynopsis);
    // The entry: from its usage line to the next line that is not indented nor empty.
    std::size_t at = 0;
    while (at < all.size() && all[at].rfind("*" + command + "* ", 0) != 0 &&
           all[at] != "*" + command + "*") {
      ++at;
    }
    ASSERT_LT(at, all.size()) << "no entry for " << command << " in\n" << page.out;
    std::string entry;
    for (++at; at < all.size() && (all[at].empty() || all[at][0] == '\t'); ++at)
      entry += all[at] + "\n";
    // Its paragraph is its description, then come its options and its statuses.
    const Outcome help = run({command, "--help"});
    const std::string description = help.out.substr(0, help.out.find(' '));
    EXPECT_EQ(entry.rfind("\t" + description + " ", 0), 0u) << entry;
    EXPECT_NE(entry.find("\n\tStatus: 0 "), std::string::npos) << entry;
  }

  for (const std::string& line : all) {
    const std::size_t text = line.find_first_not_of('\t');
    if (text == 0 || text == std::string::npos) continue;
    SCOPED_TRACE(line);
    // A list entry, a table, a request or an ordered list to scdoc.
    EXPECT_EQ(std::string("-.[|").find(line[text]), std::string::npos);
    EXPECT_TRUE(line.size() - text <= 72 || line.find(' ', text) == std::string::npos);
  }
  const Outcome scdoc = runProgram("scdoc", {}, work.path(), {}, {file("page.scd", page.out)});
  if (scdoc.status == 127) GTEST_SKIP() << "scdoc is not installed";
  EXPECT_TRUE(quietSuccess(scdoc));
}

TEST_F(GeneratedTexts, ACommandsOptionsAndStatusesGoWhereItsParagraphsSay) {
  const Outcome page =
      manual("# COMMANDS\n\n{{command show}}\n\tBefore.\n\n\t{{status}}\n\n\tAfter.\n");
  ASSERT_TRUE(quietSuccess(page));
  const std::string text = page.out.substr(page.out.find("\n*show* "));
  const std::size_t before = text.find("\tBefore.\n");
  const std::size_t status = text.find("\tStatus: ");
  const std::size_t after = text.find("\tAfter.\n");
  const std::size_t argument = text.find("\t_PATH_\n");
  EXPECT_LT(before, status) << text;
  EXPECT_LT(status, after) << text;
  EXPECT_LT(after, argument) << text;
  EXPECT_NE(argument, std::string::npos) << text;
  EXPECT_EQ(text.find("{{"), std::string::npos) << text;
}

TEST_F(GeneratedTexts, ATemplateTheProgramCannotFillIsRefusedWithNothingWritten) {
  struct Refusal {
    const char* why;
    std::string page;
    const char* message;
  };
  const Refusal refusals[] = {
      {"a placeholder it does not know", "x\n{{sinopsis}}\n", "unknown placeholder: {{sinopsis}}"},
      {"paragraphs of no command", "# COMMANDS\n\n{{command frob}}\n\tFrobs.\n",
       "paragraphs for frob, which is no command"},
      {"two blocks of one command", "# COMMANDS\n\n{{command show}}\n\tA.\n{{command show}}\n",
       "two blocks for show"},
      {"a usage line written by hand",
       "# COMMANDS\n\n{{command show}}\n\tShows.\n\n*bricks* [*--format* text|json]\n\tLists.\n",
       "not indented among the paragraphs of commands: *bricks* [*--format* text|json]"},
      {"commands in two places", "{{command show}}\n# OTHER\n\n{{command bricks}}\n",
       "in two places"},
      {"more than it reads", std::string(1024 * 1024 + 1, 'x'), "larger than 1 MiB"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.why);
    const Outcome page = manual(refusal.page);
    EXPECT_EQ(page.status, 2);
    EXPECT_EQ(page.out, "");
    EXPECT_EQ(page.err.rfind("quellon-grid: error: ", 0), 0u) << page.err;
    EXPECT_NE(page.err.find(refusal.message), std::string::npos) << page.err;
  }
}

TEST(ScdocText, PlainTextIsMarkedAsTheManualSetsIt) {
  struct Case {
    const char* text;
    const char* marked;
  };
  const Case cases[] = {
      {"warnings fail too, with --strict", "warnings fail too, with *--strict*"},
      {"(-o \"$MERGED\") and -L", "(*-o* \"$MERGED\") and *-L*"},
      // Not an option of the program, and no option at all.
      {"as diff -u does, --max", "as diff -u does, --max"},
      {"'-' and '--- OLD'", "'-' and '--- OLD'"},
      {"every *.grid file, my_level and a \\", "every \\*.grid file, my\\_level and a \\\\"},
      {"`quellon-grid bricks` lists them",
       "*quellon-grid\x01"
       "bricks* lists them"},
      {"a lone ` quote", "a lone \\` quote"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(gridtool::scdocMarked(c.text, {"--strict", "-o", "-L", "--max-problems"}), c.marked);
  }
}

TEST(ScdocText, NoLineBeginsWithWhatScdocWouldReadAsMarkup) {
  // 70 characters, "nnnnn" last: any word after it begins the second line.
  const std::string head = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm";
  const std::string line = head + " nnnnn";
  struct Case {
    const char* why;
    std::string text;
    std::string wrapped;
  };
  const Case cases[] = {
      {"a word that fits", head + " ok", "\t" + head + " ok\n"},
      {"a plain word", line + " plain", "\t" + line + "\n\tplain\n"},
      {"an option", line + " -o that", "\t" + head + "\n\tnnnnn -o that\n"},
      {"a file name extension", line + " .grid files", "\t" + head + "\n\tnnnnn .grid files\n"},
      {"a problem code", line + " [unknown-brick]", "\t" + head + "\n\tnnnnn [unknown-brick]\n"},
      {"a bar", line + " |a|", "\t" + head + "\n\tnnnnn |a|\n"},
      {"words joined", head + " xx" + gridtool::NoBreak + "yyyyyy",
       "\t" + head + "\n\txx yyyyyy\n"},
      {"a word longer than a line", std::string(80, 'w') + " next",
       "\t" + std::string(80, 'w') + "\n\tnext\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(gridtool::scdocWrapped(c.text, "\t"), c.wrapped);
  }
}

}  // namespace
