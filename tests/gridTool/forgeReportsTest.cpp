// quellon-grid check's reports for forges, byte for byte as their documentation lays them out:
// GitHub Actions' workflow commands (::error file=F,line=L,col=C,title=T::MESSAGE, with the
// runner's escapes) and GitLab's Code Quality report (a JSON array of issues with description,
// check_name, fingerprint, severity and location.path / location.lines.begin). SARIF and JUnit
// are read by their own consumers in tests/tooling. Every report streams, its memory not growing
// with the number of problems, but JUnit's, which holds a bounded part of each level.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "gridToolProcess.h"

namespace {

using namespace gridtooltest;

// A run's memory whatever the number of problems: the reports write each problem as it comes.
// Holding a quarter of a million problems would take more.
constexpr std::uint64_t PeakBoundKiB = peakBoundKiB(24 * 1024);
// A level of that many unreadable lines; under the sanitizers, whose bookkeeping of the memory
// freed grows with the allocations, a sixteenth as many.
#if defined(__SANITIZE_ADDRESS__)
constexpr int ManyProblems = 1 << 14;
#else
// 1 << 18 is 262144 lines; at two bytes a line the level is 512 KiB, so holding the level's bytes
// costs little and a peak over the bound comes from the problems.
constexpr int ManyProblems = 1 << 18;
#endif

// One run of the tool and all it must print. The cases fill it by position, so a new field goes at
// the end with a default, as input does, or each case has to change.
struct ReportCase {
  const char* name;
  // The levels made in the working folder: name and bytes.
  std::vector<std::pair<std::string, std::string>> files;
  // The whole command line, since options such as --color and --max-problems stand before the
  // command's name.
  std::vector<std::string> args;
  // 1 as soon as one level has an error; warnings alone, as for a level without bricks, leave it
  // 0.
  int status;
  // Compared as a whole, so an empty string demands that nothing is printed.
  std::string out;
  // Standard input's bytes.
  std::string input = {};
};

// Taking the array by reference lets N be deduced from the case list, so adding a case needs no
// count changed.
template <std::size_t N>
void expectReports(const ReportCase (&cases)[N]) {
  for (const ReportCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew for each case, so that a level of one case cannot turn up in the next.
    testfiles::TempDir work;
    for (const auto& [name, bytes] : c.files) testfiles::writeBytes(work / name, bytes);
    // Standard input's file has a folder of its own, which keeps the working folder to the files
    // the case lists.
    testfiles::TempDir io;
    // Written even when the case gives no input: the tool then reads an empty file instead of
    // whatever standard input the test itself was started with.
    testfiles::writeBytes(io / "input", c.input);
    RunOptions options;
    options.input = io / "input";
    const Outcome result = runGridTool(work.path(), c.args, options);
    // Standard error is not compared, only shown when the status is wrong. Being an EXPECT, it
    // lets the output be compared as well.
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(result.out, c.out);
  }
}

// The two halves of a command escape differently. In the file property ':' and ',' become %3A and
// %2C, as they would end the value or the properties; in the message after the second '::' they
// stay, as in "row 0, column 0". '%' becomes %25 in both.
TEST(ForgeReports, GithubWorkflowCommandsWithTheRunnersEscapes) {
  const ReportCase cases[] = {
      {"errors, warnings and a problem of the whole file; never coloured",
       {{"castle.grid", "0 0 1 0\n0 0 1 0\n15 0 1 0\n0 0 9 0\n"}, {"blank.grid", ""}},
       {"--color", "always", "check", "--format", "github", "castle.grid", "blank.grid"},
       1,
       "::warning file=castle.grid,line=2,col=1,title=duplicate-cell::row 0, column 0 is also "
       "set on line 1; this later line wins\n"
       "::error file=castle.grid,line=3,col=1,title=outside-grid::row 15 is outside the grid "
       "(rows 0 to 14)\n"
       "::warning file=castle.grid,line=4,col=1,title=duplicate-cell::row 0, column 0 is also "
       "set on line 2; this later line wins\n"
       "::error file=castle.grid,line=4,col=5,title=unknown-brick::category 9 does not exist; "
       "`quellon-grid bricks` lists the catalogue\n"
       "::warning file=blank.grid,title=empty-level::the level holds no brick\n"},
      {"'%' in a message; '%', ':' and ',' in a file name",
       {{"50%,a:b.grid", "x% 0 1 0\n"}},
       {"check", "--format", "github", "50%,a:b.grid"},
       1,
       "::error file=50%25%2Ca%3Ab.grid,line=1,col=1,title=unreadable-line::a number was "
       "expected, found 'x%25'\n"},
      {"CR and LF in a file name",
       {{"a\rb\nc.grid", ""}},
       {"check", "--format", "github", "a\rb\nc.grid"},
       0,
       "::warning file=a%0Db%0Ac.grid,title=empty-level::the level holds no brick\n"},
      {"a name a terminal would obey, or that is not UTF-8, as messages show it",
       {{"red\033[31m.grid", ""}, {"odd\377.grid", ""}},
       {"check", "--format", "github", "red\033[31m.grid", "odd\377.grid"},
       0,
       "::warning file=\"red\\033[31m.grid\",title=empty-level::the level holds no brick\n"
       "::warning file=\"odd\\377.grid\",title=empty-level::the level holds no brick\n"},
      {"problems left out: a notice",
       {{"many.grid", "x\nx\nx\n"}},
       {"--max-problems", "1", "check", "--format", "github", "many.grid"},
       1,
       "::error file=many.grid,line=1,col=1,title=unreadable-line::a number was expected, found "
       "'x'\n"
       "::notice file=many.grid,title=more-problems::2 more problems not shown "
       "(--max-problems)\n"},
      {"standard input",
       {},
       {"check", "--format", "github", "-"},
       0,
       "::warning file=<stdin>,line=2,col=1,title=duplicate-cell::row 0, column 0 is also set "
       "on line 1; this later line wins\n",
       "0 0 1 0\n0 0 1 0\n"},
      {"no problems",
       {{"sound.grid", "0 0 1 0\n"}},
       {"check", "--format", "github", "sound.grid"},
       0,
       ""},
  };
  expectReports(cases);
}

TEST(ForgeReports, GitlabCodeQualityIssues) {
  // The raw strings need their json delimiter: texts such as "(rows 0 to 14)" hold a parenthesis
  // followed by a quote, which would end a plain raw string. In the first case castle.grid has
  // five problems and the limit is 4, so one is counted as left out; blank.grid still lists its
  // own, as the limit holds for each level. The fingerprints are literals, so a change in how they
  // are made fails here.
  const ReportCase cases[] = {
      {"each severity, a problem of the whole file at line 1, problems left out",
       {{"castle.grid", "0 0 1 0\n0 0 1 0\n15 0 1 0\n0 0 9 0\nx\n"}, {"blank.grid", ""}},
       {"--max-problems", "4", "check", "--format", "gitlab", "castle.grid", "blank.grid"},
       1,
       R"json([
  {
    "description": "row 0, column 0 is also set on line 1; this later line wins",
    "check_name": "duplicate-cell",
    "fingerprint": "5a16c73ba692c10250d85e480f6918b1",
    "severity": "minor",
    "location": {
      "path": "castle.grid",
      "lines": {
        "begin": 2
      }
    }
  },
  {
    "description": "row 15 is outside the grid (rows 0 to 14)",
    "check_name": "outside-grid",
    "fingerprint": "9ab7a4da743d68a24705664e816b545c",
    "severity": "critical",
    "location": {
      "path": "castle.grid",
      "lines": {
        "begin": 3
      }
    }
  },
  {
    "description": "row 0, column 0 is also set on line 2; this later line wins",
    "check_name": "duplicate-cell",
    "fingerprint": "12c6d9227b8f4f306b3e12429fa38677",
    "severity": "minor",
    "location": {
      "path": "castle.grid",
      "lines": {
        "begin": 4
      }
    }
  },
  {
    "description": "category 9 does not exist; `quellon-grid bricks` lists the catalogue",
    "check_name": "unknown-brick",
    "fingerprint": "0667608a106a7e68a3bcf44f68ad6f44",
    "severity": "major",
    "location": {
      "path": "castle.grid",
      "lines": {
        "begin": 4
      }
    }
  },
  {
    "description": "1 more problem not shown (--max-problems)",
    "check_name": "more-problems",
    "fingerprint": "a174aae6ef395858a46b5de64d7d764b",
    "severity": "info",
    "location": {
      "path": "castle.grid",
      "lines": {
        "begin": 1
      }
    }
  },
  {
    "description": "the level holds no brick",
    "check_name": "empty-level",
    "fingerprint": "6e8a2bd3cf07fcc46427d3b800962a32",
    "severity": "minor",
    "location": {
      "path": "blank.grid",
      "lines": {
        "begin": 1
      }
    }
  }
]
)json"},
      {"a path that is not UTF-8, with its bytes",
       {{"odd\377.grid", ""}},
       {"check", "--format", "gitlab", "odd\377.grid"},
       0,
       R"json([
  {
    "description": "the level holds no brick",
    "check_name": "empty-level",
    "fingerprint": "3081ac713769c59f5791d3d37d0fc15b",
    "severity": "minor",
    "location": {
      "path": "\"odd\\377.grid\"",
      "pathBytes": "b2Rk/y5ncmlk",
      "lines": {
        "begin": 1
      }
    }
  }
]
)json"},
      {"no problems: an empty report",
       {{"sound.grid", "0 0 1 0\n"}},
       {"check", "--format", "gitlab", "sound.grid"},
       0,
       "[]\n"},
  };
  expectReports(cases);
}

TEST(ForgeReports, EveryReportIsWholeWithoutLevels) {
  testfiles::TempDir work;
  // The path exists but holds no files, so the run succeeds with zero levels and each format has
  // to open and close its report around nothing.
  fs::create_directory(work / "empty");
  for (const char* format : {"github", "gitlab", "sarif", "junit"}) {
    SCOPED_TRACE(format);
    const Outcome result = runGridTool(work.path(), {"check", "--format", format, "empty"});
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string& out = result.out;
    if (std::string(format) == "github") {
      EXPECT_EQ(out, "");
    } else if (std::string(format) == "gitlab") {
      EXPECT_EQ(out, "[]\n");
    } else if (std::string(format) == "sarif") {
      // back() on an empty string is undefined, so the test stops here if nothing was printed.
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), '\n');
      const nlohmann::json log = nlohmann::json::parse(out);
      // The results must be an empty array; a null does not compare equal to one.
      EXPECT_EQ(log["runs"][0]["results"], nlohmann::json::array());
    } else {
      // The text stops before the tag's end, so further attributes may follow the counts.
      EXPECT_NE(out.find("<testsuite name=\"quellon-grid check\" tests=\"0\" failures=\"0\""),
                std::string::npos)
          << out;
      // 14 is the length of the closing tag with its line feed; nothing may come after it.
      EXPECT_EQ(out.substr(out.size() - 14), "</testsuites>\n");
    }
  }
}

TEST(ForgeReports, NeverColoured) {
  testfiles::TempDir work;
  testfiles::writeBytes(work / "castle.grid", "0 0 1 0\n0 0 1 0\n15 0 1 0\n");
  for (const char* format : {"github", "gitlab", "sarif", "junit"}) {
    SCOPED_TRACE(format);
    const Outcome result =
        runGridTool(work.path(), {"--color", "always", "check", "--format", format, "castle.grid"});
    EXPECT_EQ(result.status, 1) << result.err;
    // Neither the level nor its name holds an escape character, so a single one in the output
    // could only come from colouring.
    EXPECT_EQ(result.out.find('\033'), std::string::npos) << result.out;
  }
}

TEST(ForgeReports, ManyProblemsStreamInBoundedMemory) {
  testfiles::TempDir work;
  std::string lines;
  for (int line = 0; line < ManyProblems; ++line) lines += "x\n";
  testfiles::writeBytes(work / "bad.grid", lines);
  RunOptions options;
  // The reports are thrown away as they are written: this test looks at the status, the summary
  // and the memory, and capturing every format's output would cost far more than the level.
  options.output = "/dev/null";
  for (const char* format : {"text", "concise", "json", "github", "gitlab", "sarif", "junit"}) {
    SCOPED_TRACE(format);
    const Outcome result = runGridTool(
        work.path(), {"--max-problems", "0", "check", "--format", format, "bad.grid"}, options);
    EXPECT_EQ(result.status, 1) << result.err;
    // The whole of standard error: whatever the format, it holds the summary alone, and the
    // summary counts every problem, even those that the JUnit report does not list.
    EXPECT_EQ(result.err, std::to_string(ManyProblems) + " errors in 1 file\n");
    EXPECT_LT(result.peakKiB, PeakBoundKiB);
  }
}

// The JUnit report is written once its counts are known: a test case holds a level's first
// problems, the others counted on one line.
TEST(ForgeReports, AJunitCaseListsAThousandProblemsAndCountsTheRest) {
  testfiles::TempDir work;
  std::string lines;
  // 1500 is above both the 1000 problems a test case lists and the 1200 of the second limit below.
  for (int line = 0; line < 1500; ++line) lines += "x\n";
  testfiles::writeBytes(work / "bad.grid", lines);
  const struct {
    std::vector<std::string> limit;
    std::string note;
  } cases[] = {
      {{"--max-problems", "0"},
       "bad.grid: note: 500 more problems not shown (a test case lists "
       "at most 1000)\n</failure>"},
      {{"--max-problems", "1200"},
       "bad.grid: note: 500 more problems not shown (a test case "
       "lists at most 1000)\n</failure>"},
      {{"--max-problems", "10"},
       "bad.grid: note: 1490 more problems not shown (--max-problems)\n</failure>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit[1]);
    std::vector<std::string> arguments = c.limit;
    for (const char* argument : {"check", "--format", "junit", "bad.grid"})
      arguments.push_back(argument);
    const Outcome result = runGridTool(work.path(), arguments);
    EXPECT_EQ(result.status, 1) << result.err;
    // The note is searched for together with the closing tag, so it has to be the last line of the
    // failure. Only the first 400 characters are shown on failure, as the report can run to over a
    // thousand lines.
    EXPECT_NE(result.out.find(c.note), std::string::npos) << result.out.substr(0, 400);
    const std::size_t lines =
        static_cast<std::size_t>(std::count(result.out.begin(), result.out.end(), '\n'));
    // A thousand problems of one line each, with room for the note and the markup around them;
    // listing 1200 or all 1500 would go past it.
    EXPECT_LT(lines, 1100u);
  }
}

}  // namespace
