// The table of problem codes every text is taken from, and the list that keeps the first items
// and counts the rest.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "level/levelRead.h"
#include "level/limitedList.h"
#include "level/problemCodes.h"

namespace {

using level::Code;
using level::CodeInfo;
using level::Severity;

bool endsWith(const std::string& text, const std::string& end) {
  // The length is compared first because the subtraction is unsigned: with a text shorter than the
  // ending it would wrap to a huge position and compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Each example is the concise line check prints for its code, of its code's severity.
void expectExample(const std::string& example, const char* name, Severity severity) {
  SCOPED_TRACE(example);
  EXPECT_EQ(example.rfind("levels/", 0), 0u);
  EXPECT_TRUE(endsWith(example, std::string(" [") + name + "]"));
  EXPECT_NE(example.find(std::string(": ") + level::severityName(severity) + ": "),
            std::string::npos);
}

TEST(ProblemCodes, EveryCodeHasOneRowWithItsNameSeverityAndTexts) {
  const std::vector<CodeInfo>& table = level::codeTable();
  // The number of codes is taken from the last one's value, so MergeConflict must stay last in the
  // enumeration; a code added after it would not be counted here.
  const auto codes = static_cast<std::size_t>(Code::MergeConflict) + 1;
  ASSERT_EQ(table.size(), codes);
  std::set<std::string> names;
  bool warningsBegun = false;
  std::uint32_t warnings = 0;
  for (const CodeInfo& info : table) {
    SCOPED_TRACE(info.name);
    // The insertion reports false for a name already seen, so two rows cannot share one.
    EXPECT_TRUE(names.insert(info.name).second);
    // Addresses are compared, not contents: the lookup must return the table's own row, not a copy
    // or another row.
    EXPECT_EQ(&level::codeInfo(info.code), &info);
    EXPECT_STREQ(level::codeName(info.code), info.name);
    EXPECT_EQ(level::codeNamed(info.name), info.code);
    // The manual lists the errors, then the warnings.
    if (info.severity == Severity::Warning) {
      warningsBegun = true;
      // Collects one bit per warning row. The comparison with WarningCodes after the loop is
      // exact, so it fails for a warning missing from that mask as well as for an error included
      // in it.
      warnings |= level::codeBit(info.code);
    }
    // Once a warning has been seen, an error row fails.
    EXPECT_TRUE(info.severity == Severity::Warning || !warningsBegun);
    EXPECT_NE(*info.summary, '\0');
    EXPECT_NE(*info.help, '\0');
    expectExample(info.example, info.name, info.severity);
    if (info.hasWarningForm()) {
      EXPECT_EQ(info.severity, Severity::Error);
      expectExample(info.warningExample, info.name, Severity::Warning);
    }
    const std::string manual = info.manual;
    EXPECT_TRUE(manual.empty() || (manual.front() == '\t' && manual.back() == '\n'));
  }
  EXPECT_EQ(warnings, level::WarningCodes);
  // The note that stands for further problems has a name but no code, so looking it up by name
  // must find nothing.
  EXPECT_EQ(level::codeNamed("more-problems"), std::nullopt);
  EXPECT_EQ(level::codeNamed(""), std::nullopt);
  EXPECT_STREQ(level::moreProblemsInfo().name, "more-problems");
  EXPECT_STREQ(level::moreProblemsInfo().severity, "note");
}

TEST(LimitedList, KeepsTheFirstItemsAndCountsTheRest) {
  struct Case {
    std::size_t limit;
    int offered;
    std::vector<int> kept;
  };
  // Each row is the limit, the number of items offered and the items kept. A limit of 0 means no
  // limit: all 4 items offered are kept.
  const Case cases[] = {
      {0, 0, {}},  {0, 4, {0, 1, 2, 3}}, {1, 0, {}},        {1, 1, {0}},
      {1, 3, {0}}, {3, 2, {0, 1}},       {3, 3, {0, 1, 2}}, {3, 5, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("limit " + std::to_string(c.limit) + ", " + std::to_string(c.offered));
    level::LimitedList<int> list(c.limit);
    for (int i = 0; i < c.offered; ++i) {
      // Asked before each item: with limit 3 the answer is true for items 0 to 2 and false from
      // item 3 on.
      EXPECT_EQ(list.wanted(), c.limit == 0 || static_cast<std::size_t>(i) < c.limit);
      if (list.wanted()) {
        list.add(i);
      } else {
        list.skip();
      }
    }
    EXPECT_EQ(list.items(), c.kept);
    EXPECT_EQ(list.count(), static_cast<std::uint64_t>(c.offered));
    // Skipped items count too: 5 offered at limit 3 give a count of 5, 3 kept and 2 left.
    EXPECT_EQ(list.left(), c.offered - c.kept.size());
  }
}

}  // namespace
