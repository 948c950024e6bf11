// File names in quellon-grid's JSON, run as processes on files with unusual names: a JSON parser
// gets each name back as the very bytes that open the file, whether it is UTF-8 (the name as it
// is) or not (its bytes in base64 beside a display form).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using nlohmann::json;
using testfiles::readBytes;

// The file name object[key] stands for: its bytes from object[key + "Bytes"] when there is one,
// which only a name that is not UTF-8 may have.
std::string nameIn(const json& object, const std::string& key, bool utf8) {
  if (!object.contains(key) || !object[key].is_string()) {
    ADD_FAILURE() << "no \"" << key << "\" in " << object.dump();
    return {};
  }
  const std::string bytesKey = key + "Bytes";
  if (utf8) {
    EXPECT_FALSE(object.contains(bytesKey)) << object.dump();
    return object[key].get<std::string>();
  }
  if (!object.contains(bytesKey) || !object[bytesKey].is_string()) {
    ADD_FAILURE() << "no \"" << bytesKey << "\" in " << object.dump();
    return {};
  }
  return fromBase64(object[bytesKey].get<std::string>());
}

json parsed(const Outcome& result) {
  try {
    return json::parse(result.out);
  } catch (const json::exception& error) {
    ADD_FAILURE() << error.what() << " in: " << result.out << "\nstandard error: " << result.err;
    return json::array();
  }
}

struct NameCase {
  const char* what;
  std::string name;
  bool utf8;
};

const NameCase Names[] = {
    {"plain", "plain.grid", true},
    {"spaces", " two  words .grid", true},
    {"a newline", "new\nline.grid", true},
    {"a double quote", "say \"hi\".grid", true},
    {"a backslash", "back\\slash.grid", true},
    {"UTF-8 accents", "ch\xc3\xa2teau d'\xc3\xa9t\xc3\xa9.grid", true},
    {"a right-to-left override",
     "evil\xe2\x80\xae"
     "dirg.grid",
     true},
    {"a control character", "bell\a.grid", true},
    {"Latin-1 bytes", "caf\xe9 \xff.grid", false},
    {"a cut UTF-8 sequence", "cut\xe2\x80.grid", false},
    {"an overlong slash", "over\xc0\xaflong.grid", false},
};

// Each level differs from the others and holds a warning (text after the fourth number), so
// that check lists it and diff compares it.
std::string levelFor(std::size_t index) {
  return "0 0 1 0 noted\n1 " + std::to_string(index) + " 5 2\n";
}

class JsonNames : public GridTool {
 protected:
  void SetUp() override {
    fs::create_directory(work / "levels");
    for (std::size_t i = 0; i < std::size(Names); ++i) file("levels/" + Names[i].name, levelFor(i));
    file("base.grid", "");
  }

  // The name read back from the JSON opens the very file.
  void expectOpens(const std::string& name, std::size_t index) {
    EXPECT_EQ(readBytes(work / name), levelFor(index)) << "opened by the name from JSON";
  }
};

TEST_F(JsonNames, EachCommandGivesBackTheNameThatOpensTheFile) {
  for (std::size_t i = 0; i < std::size(Names); ++i) {
    const NameCase& c = Names[i];
    SCOPED_TRACE(c.what);
    const std::string path = "levels/" + c.name;

    const json checked = parsed(run({"check", "--format", "json", path}));
    ASSERT_EQ(checked.size(), 1u) << checked.dump();
    EXPECT_EQ(nameIn(checked[0], "file", c.utf8), path);
    expectOpens(nameIn(checked[0], "file", c.utf8), i);

    const Outcome info = run({"info", "--format", "json", path});
    EXPECT_TRUE(quietSuccess(info));
    const json described = parsed(info);
    ASSERT_EQ(described.size(), 1u) << described.dump();
    EXPECT_EQ(nameIn(described[0], "file", c.utf8), path);
    expectOpens(nameIn(described[0], "file", c.utf8), i);

    // The level as OLD, as NEW, and by a label that is that name.
    const struct {
      std::vector<std::string> args;
      const char* key;
    } diffs[] = {
        {{path, "base.grid"}, "oldFile"},
        {{"base.grid", path}, "newFile"},
        {{"-L", path, "-L", "x", "base.grid", "levels/plain.grid"}, "oldFile"},
    };
    for (const auto& d : diffs) {
      std::vector<std::string> args = {"diff", "--format", "json"};
      args.insert(args.end(), d.args.begin(), d.args.end());
      SCOPED_TRACE(testing::PrintToString(args));
      const Outcome diff = run(args);
      EXPECT_EQ(diff.status, 1) << diff.err;
      const json changes = parsed(diff);
      ASSERT_EQ(changes.size(), 2u) << changes.dump();
      for (const json& change : changes) {
        EXPECT_EQ(nameIn(change, d.key, c.utf8), path);
        expectOpens(nameIn(change, d.key, c.utf8), i);
      }
    }
  }
}

// A folder's walk makes each path of its own: each still opens its file.
TEST_F(JsonNames, EveryLevelOfAFolderIsNamedSoThatItOpens) {
  for (const char* command : {"check", "info"}) {
    SCOPED_TRACE(command);
    const json all = parsed(run({command, "--format", "json", "levels"}));
    std::vector<bool> seen(std::size(Names), false);
    for (const json& entry : all) {
      const bool utf8 = !entry.contains("fileBytes");
      const std::string name = nameIn(entry, "file", utf8);
      bool found = false;
      for (std::size_t i = 0; i < std::size(Names); ++i) {
        if (name != "levels/" + Names[i].name) continue;
        EXPECT_EQ(utf8, Names[i].utf8) << Names[i].what;
        expectOpens(name, i);
        seen[i] = found = true;
      }
      EXPECT_TRUE(found) << "a name that is no level's: " << entry.dump();
    }
    for (std::size_t i = 0; i < std::size(Names); ++i)
      EXPECT_TRUE(seen[i]) << Names[i].what << " is missing from " << all.dump();
  }
}

// Text keeps one line per name: the unusual one quoted with C escapes.
TEST_F(JsonNames, TextQuotesTheNameOnOneLine) {
  const Outcome info = run({"info", "levels/new\nline.grid"});
  EXPECT_TRUE(quietSuccess(info));
  EXPECT_EQ(info.out.substr(0, info.out.find('\n')), "\"levels/new\\nline.grid\"");
}

// Characters a terminal shown the JSON would obey or hide (DEL, C1 controls, format characters,
// separators) are \u escapes in every string, names and quoted lines alike; a parser gives the
// same strings back, and the bytes of the character never reach the output.
struct HiddenCase {
  const char* what;
  std::string character;  // its UTF-8 bytes
  const char* escape;     // as the JSON writes it; nullptr for a character written as it is
};

const HiddenCase HiddenCharacters[] = {
    {"DEL", "\x7f", "\\u007f"},
    {"the first C1 control", "\xc2\x80", "\\u0080"},
    {"CSI, the C1 control that starts terminal sequences", "\xc2\x9b", "\\u009b"},
    {"the last C1 control", "\xc2\x9f", "\\u009f"},
    {"a soft hyphen", "\xc2\xad", "\\u00ad"},
    {"the Arabic letter mark", "\xd8\x9c", "\\u061c"},
    {"a zero-width space", "\xe2\x80\x8b", "\\u200b"},
    {"a right-to-left mark", "\xe2\x80\x8f", "\\u200f"},
    {"a left-to-right embedding", "\xe2\x80\xaa", "\\u202a"},
    {"a right-to-left override", "\xe2\x80\xae", "\\u202e"},
    {"a line separator", "\xe2\x80\xa8", "\\u2028"},
    {"a paragraph separator", "\xe2\x80\xa9", "\\u2029"},
    {"a word joiner", "\xe2\x81\xa0", "\\u2060"},
    {"a left-to-right isolate", "\xe2\x81\xa6", "\\u2066"},
    {"a pop directional isolate", "\xe2\x81\xa9", "\\u2069"},
    {"a byte order mark", "\xef\xbb\xbf", "\\ufeff"},
    {"an interlinear annotation anchor", "\xef\xbf\xb9", "\\ufff9"},
    {"the language tag, above U+FFFF", "\xf3\xa0\x80\x81", "\\udb40\\udc01"},
    {"the tag of a small a", "\xf3\xa0\x81\xa1", "\\udb40\\udc61"},
    {"an accent, which stays", "\xc3\xa9", nullptr},
    {"a CJK character, which stays", "\xe6\xbc\xa2", nullptr},
};

TEST_F(GridTool, HiddenCharactersAreEscapedInEveryJsonString) {
  for (const HiddenCase& c : HiddenCharacters) {
    SCOPED_TRACE(c.what);
    const std::string name = "a" + c.character + "b.grid";
    // Text after the fourth number: a warning that quotes the line.
    const std::string line = "0 0 1 0 " + c.character;
    file(name, line + "\n");
    const Outcome checked = run({"check", "--format", "json", name});
    const Outcome described = run({"info", "--format", "json", name});
    for (const Outcome* result : {&checked, &described}) {
      if (c.escape != nullptr) {
        EXPECT_EQ(result->out.find(c.character), std::string::npos) << result->out;
        EXPECT_NE(result->out.find(c.escape), std::string::npos) << result->out;
      } else {
        EXPECT_NE(result->out.find(c.character), std::string::npos) << result->out;
      }
    }
    const json problems = parsed(checked);
    ASSERT_FALSE(problems.empty());
    EXPECT_EQ(nameIn(problems[0], "file", true), name);
    EXPECT_EQ(nameIn(problems[0], "text", true), line);
    const json information = parsed(described);
    ASSERT_EQ(information.size(), 1u);
    EXPECT_EQ(nameIn(information[0], "file", true), name);
  }
}

}  // namespace
