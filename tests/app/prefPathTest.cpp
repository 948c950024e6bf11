/*
 * Checks which folder wxPrefPathFinder finds and creates, and the error it gives when it cannot.
 * The tests steer SDL through XDG_DATA_HOME and HOME, pointed into a temporary folder by
 * ScopedEnv. That object is declared after the TestDir and before the finder: the finder must see
 * the changed environment, and the old values come back before the folder is removed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/pathsFunctions.h"
#include "app/wxPrefPath.h"
#include "testDir.h"

namespace {

// Sets an environment variable for the object's life; SDL reads the environment at every call.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied before the change, since setting the variable may invalidate the
    // pointer getenv returned. A variable that was not set leaves `old_` empty, and the destructor
    // then unsets it again.
    if (const char* old = std::getenv(name)) old_ = old;
    testfiles::setOrUnset(name, value);
  }
  ~ScopedEnv() { testfiles::setOrUnset(name_, old_); }
  // A copy would restore the variable a second time, perhaps in the middle of another test's use
  // of it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  // Only the pointer is kept, so the name must outlive the object; the string literals passed here
  // do.
  const char* name_;
  std::optional<std::string> old_;
};

// Converts to UTF-8 whatever the locale, so that comparisons and failure messages work on plain
// bytes.
std::string utf8(const wxString& text) {
  return std::string(text.utf8_str());
}

TEST(PrefPathTest, FindsAndCreatesTheFolderForEachSquareSize) {
  struct Case {
    std::uint32_t squareSize;
    // The square size becomes part of the folder name in decimal; 0 and the largest 32-bit value
    // are its two ends.
    const char* folderName;
  } const cases[] = {
      {0, "Quellon sqr0"}, {48, "Quellon sqr48"}, {4294967295u, "Quellon sqr4294967295"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folderName);
    TestDir dir;
    ScopedEnv data("XDG_DATA_HOME", dir.path().string());
    const wxPrefPathFinder finder("Ostrafen", "Quellon", c.squareSize);
    ASSERT_TRUE(finder) << utf8(finder.getError());
    const std::filesystem::path expected = dir.path() / "Ostrafen" / c.folderName;
    EXPECT_TRUE(std::filesystem::is_directory(expected));
    EXPECT_EQ(utf8(finder.getPath()), expected.string() + "/");
    // Compares the file system entries rather than the spelling, so a trailing separator in either
    // path does not matter.
    EXPECT_TRUE(std::filesystem::equivalent(finder.getFsPath(), expected));
    EXPECT_EQ(utf8(finder.getError()), "Everything went fine.");
    EXPECT_EQ(utf8(pathStr::getPrefPath(finder, "a.txt")), expected.string() + "/a.txt");
  }
}

// What SDL gives for each environment, in a fresh temporary folder D that holds a plain file
// "file": the folder, made with its whole chain, or no folder and SDL's reason.
TEST(PrefPathTest, FolderOrSdlsReasonForEachEnvironment) {
  struct Case {
    const char* name;
    std::optional<std::string> dataHome;  // relative to D
    std::optional<std::string> home;      // relative to D
    const char* organization;
    std::string folder;  // relative to D; empty for a failure
    std::string reason;  // "D/" stands for D
  } const cases[] = {
      {"XDG_DATA_HOME wins over HOME", "data", "home", "Ostrafen", "data/Ostrafen/Quellon sqr48/",
       ""},
      {"XDG_DATA_HOME with a trailing separator", "data/", std::nullopt, "Ostrafen",
       "data/Ostrafen/Quellon sqr48/", ""},
      {"XDG_DATA_HOME not made yet", "a/b", std::nullopt, "Ostrafen", "a/b/Ostrafen/Quellon sqr48/",
       ""},
      {"only HOME set", std::nullopt, "home", "Ostrafen",
       "home/.local/share/Ostrafen/Quellon sqr48/", ""},
      {"HOME with a trailing separator", std::nullopt, "home/", "Ostrafen",
       "home/.local/share/Ostrafen/Quellon sqr48/", ""},
      {"no organisation", "data", std::nullopt, "", "data/Quellon sqr48/", ""},
      {"neither set", std::nullopt, std::nullopt, "Ostrafen", "",
       "neither XDG_DATA_HOME nor HOME environment is set"},
      {"XDG_DATA_HOME is a file", "file", "home", "Ostrafen", "",
       "Couldn't create directory 'D/file/Ostrafen': 'Not a directory'"},
      {"HOME is a file", std::nullopt, "file", "Ostrafen", "",
       "Couldn't create directory 'D/file/.local': 'Not a directory'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    const std::string root = dir.path().string() + "/";
    testfiles::writeBytes(root + "file", "not a folder");
    // Both variables are set or unset for each row, so the environment of whoever runs the tests
    // has no influence. A missing value unsets the variable, which differs from setting it to an
    // empty one.
    ScopedEnv data("XDG_DATA_HOME",
                   c.dataHome ? std::optional<std::string>(root + *c.dataHome) : std::nullopt);
    ScopedEnv home("HOME", c.home ? std::optional<std::string>(root + *c.home) : std::nullopt);
    const wxPrefPathFinder finder(c.organization, "Quellon", 48);
    if (!c.folder.empty()) {
      ASSERT_TRUE(finder) << utf8(finder.getError());
      EXPECT_EQ(utf8(finder.getPath()), root + c.folder);
      EXPECT_TRUE(std::filesystem::is_directory(root + c.folder));
      continue;
    }
    // With D at /tmp/x, 'D/file/.local' becomes '/tmp/x/file/.local'; a reason without "D/" stays
    // as it is.
    const std::string reason = testfiles::withFolder(c.reason, dir.path());
    EXPECT_FALSE(finder);
    EXPECT_TRUE(finder.getPath().empty());
    EXPECT_TRUE(finder.getFsPath().empty());
    EXPECT_EQ(utf8(finder.getError()), reason);
  }
}

TEST(PrefPathTest, NonAsciiFolderKeepsItsUtf8Name) {
  TestDir dir;
  // The literal is split after \xA9 because a hex escape takes every hex digit that follows: the
  // "e" of "es" would otherwise become part of it.
  const std::string home = (dir.path() /
                            "donn\xC3\xA9"
                            "es")
                               .string();
  std::filesystem::create_directory(std::filesystem::u8path(home));
  ScopedEnv data("XDG_DATA_HOME", home);
  // No square size is passed here, and the expected folder name carries no " sqr" ending.
  const wxPrefPathFinder finder(wxString::FromUTF8("Ostrafen"),
                                wxString::FromUTF8("Qu\xC3\xA9llon"));
  ASSERT_TRUE(finder);
  const std::filesystem::path expected = std::filesystem::u8path(home + "/Ostrafen/Qu\xC3\xA9llon");
  EXPECT_TRUE(std::filesystem::is_directory(expected));
  EXPECT_EQ(utf8(finder.getPath()), home + "/Ostrafen/Qu\xC3\xA9llon/");
  EXPECT_TRUE(std::filesystem::equivalent(finder.getFsPath(), expected));
}

}  // namespace
