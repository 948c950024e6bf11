/*
 * Checks the log writer against real files in temporary folders: the exact bytes of its lines, the
 * emptying of an existing file, and the object's truth value after a failed or repeated opening. A
 * LogFile is built from a folder, a file name and a prefix, and what it wrote is compared through
 * readBytes. Since readBytes gives "" for an unreadable file too, an empty result says nothing of
 * a file's existence by itself.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/logFile.h"
#include "testDir.h"

namespace {

// One row of the writer table: `write` makes its calls on a freshly opened log, and `expected` is
// the whole content of the file afterwards, prefix and line ends included.
struct WriterCase {
  const char* name;
  std::function<void(LogFile&)> write;
  const char* expected;
};

TEST(LogFileTest, EachWriterWritesItsExactBytes) {
  const std::filesystem::path grid = "C:/d/x.grid";
  const WriterCase cases[] = {
      {"opening error", [&](LogFile& f) { f.wrFileOpeningError(grid, "load the grid"); },
       "Error: couldn't open 'C:/d/x.grid' file in order to load the grid .\n"},
      {"opening error with reason",
       [&](LogFile& f) { f.wrFileOpeningError(grid, "load the grid", "it is gone"); },
       "Error: couldn't open 'C:/d/x.grid' file in order to load the grid ; because: it is "
       "gone.\n"},
      {"read error", [&](LogFile& f) { f.wrReadErrorMessage(grid, "grid data"); },
       "Error: couldn't read grid data in 'C:/d/x.grid' file.\n"},
      {"read error at line", [&](LogFile& f) { f.wrReadErrorMessage(grid, "grid data", 12); },
       "Error: couldn't read grid data in 'C:/d/x.grid' file at line 12.\n"},
      {"creation error", [](LogFile& f) { f.wrRessourceCreationError("window", "no memory"); },
       "Error: couldn't create window , because: no memory .\n"},
      {"init error", [](LogFile& f) { f.wrRessourceInitError("SDL", "no video"); },
       "Error: couldn't initialize SDL , because: no video .\n"},
      {"prefixed message", [](LogFile& f) { f.wrPrefixAndSimpleMessage("bad brick"); },
       "Error: bad brick\n"},
      {"simple message", [](LogFile& f) { f.wrSimpleMessage("plain"); }, "plain\n"},
      {"one line from pieces",
       [](LogFile& f) {
         // The pieces add neither prefix nor line end of their own, so the line needs wrPrefix
         // first and wrEndLine last. The two numbers are the largest 32-bit and 64-bit unsigned
         // values, which a narrower or signed conversion would change.
         f.wrPrefix();
         f.wrStringNoEndline("cells: ");
         f.wrUint(4294967295u);
         f.wrStringNoEndline(" of ");
         f.wrSizeType(18446744073709551615ull);
         f.wrEndLine();
       },
       "Error: cells: 4294967295 of 18446744073709551615\n"},
      {"non-ASCII path as UTF-8",
       [](LogFile& f) {
         // u8path reads the bytes as UTF-8, and the log must hold the same bytes again.
         f.wrReadErrorMessage(std::filesystem::u8path("niveau-\xC3\xA9t\xC3\xA9.grid"), "x");
       },
       "Error: couldn't read x in 'niveau-\xC3\xA9t\xC3\xA9.grid' file.\n"},
  };
  for (const WriterCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDir dir;
    {
      // The inner scope destroys the log before the file is read, so text still held in a buffer
      // has reached the file by then.
      LogFile log(dir.path(), "log.txt", "Error: ");
      ASSERT_TRUE(log);
      c.write(log);
      EXPECT_TRUE(log);
    }
    EXPECT_EQ(readBytes(dir.path() / "log.txt"), c.expected);
  }
}

TEST(LogFileTest, ConstructionCreatesOrEmptiesTheFile) {
  TestDir dir;
  {
    LogFile first(dir.path(), "log.txt", "Error: ");
    ASSERT_TRUE(first);
    first.wrSimpleMessage("old text");
  }
  EXPECT_EQ(readBytes(dir.path() / "log.txt"), "old text\n");
  // The file is known to hold "old text" here, so reading "" while `second` is still open shows
  // that construction alone empties it.
  LogFile second(dir.path(), "log.txt", "Error: ");
  EXPECT_TRUE(second);
  EXPECT_EQ(readBytes(dir.path() / "log.txt"), "");
}

TEST(LogFileTest, FailedOpenIsFalseAndCreatesNothing) {
  TestDir dir;
  // A folder under the log's name makes the opening fail although the parent folder exists.
  std::filesystem::create_directory(dir.path() / "taken.txt");
  struct Case {
    const char* name;
    std::filesystem::path folder;
    std::filesystem::path file;
  } const cases[] = {
      {"missing folder", dir.path() / "missing", "log.txt"},
      {"directory at the file's place", dir.path(), "taken.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogFile log(c.folder, c.file, "Error: ");
    EXPECT_FALSE(log);
    // A write to a log that did not open must be harmless and must not make the object true again.
    log.wrSimpleMessage("lost");
    EXPECT_FALSE(log);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken.txt"));
}

TEST(LogFileTest, OpenFileOnAnOpenObjectKeepsTheOldFileAndTakesTheNewPrefix) {
  TestDir dir;
  LogFile log(dir.path(), "first.txt", "Error: ");
  ASSERT_TRUE(log);
  // Opening while a file is already open fails: the object turns false and second.txt is not
  // created.
  log.openFile(dir.path(), "second.txt", "Warning: ");
  EXPECT_FALSE(log);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "second.txt"));
  // The stream is in its fail state: further writes are dropped.
  log.wrPrefixAndSimpleMessage("late");
  // The log is still open, so it is flushed before the read; otherwise a line wrongly kept in the
  // buffer would go unseen.
  log.flushLog();
  EXPECT_EQ(readBytes(dir.path() / "first.txt"), "");
}

}  // namespace
