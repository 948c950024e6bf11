// quellon-grid gallery: the page of the levels of files and folders, its exit statuses and
// summary, and the page as a real browser (headless chromium, when installed) lays it out at a
// desktop and a phone width.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "data/base64.h"
#include "data/displayName.h"
#include "gridToolProcess.h"
#include "level/levelRender.h"
#include "testFiles.h"

namespace {

using namespace gridtooltest;
using testfiles::readBytes;
using testfiles::writeBytes;

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The page's level articles in order, each as its markup.
std::vector<std::string> articles(const std::string& html) {
  std::vector<std::string> found;
  for (std::size_t at = html.find("<article"); at != std::string::npos;
       at = html.find("<article", at + 1)) {
    found.push_back(html.substr(at, html.find("</article>", at) - at));
  }
  return found;
}

// The text of markup with its tags removed (entities left as they are).
std::string textOf(const std::string& html) {
  std::string text;
  bool inTag = false;
  for (char c : html) {
    if (c == '<') inTag = true;
    if (!inTag) text += c;
    if (c == '>') inTag = false;
  }
  return text;
}

// The last line of the text, without its line end.
std::string lastLine(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text.substr(text.rfind('\n') + 1);
}

struct StatusCase {
  const char* name;
  // Files made in the folder, name then bytes; the bytes "|" make a named pipe instead.
  std::vector<std::pair<std::string, std::string>> files;
  std::string path;
  std::string output;
  int status;
  // The last line on standard error: the summary, or the line that says why there is no page.
  std::string lastLine;
};

TEST_F(GridTool, GalleryExitStatus) {
  const StatusCase cases[] = {
      {"sound levels, one with a warning",
       {{"a.grid", "0 0 1 0\n"}, {"b.grid", ""}},
       "levels",
       "page.html",
       0,
       "1 warning in 1 of 2 files"},
      {"a level with errors",
       {{"a.grid", "0 0 1 0\n"}, {"b.grid", "no level\n"}},
       "levels",
       "page.html",
       1,
       "1 error in 1 of 2 files"},
      {"a named pipe among the levels, never waited on",
       {{"a.grid", "0 0 1 0\n"}, {"b.grid", "|"}},
       "levels",
       "page.html",
       1,
       "1 error in 1 of 2 files"},
      {"no level files",
       {{"notes.txt", "0 0 1 0\n"}},
       "levels",
       "page.html",
       0,
       "no problems in 0 files"},
      {"a missing path, a level that cannot be opened",
       {},
       "missing.grid",
       "page.html",
       1,
       "1 error in 1 file"},
      {"a level file",
       {{"a.grid", "0 0 1 0\n"}},
       "levels/a.grid",
       "page.html",
       0,
       "no problems in 1 file"},
      {"a page that cannot be written",
       {{"a.grid", "0 0 1 0\n"}},
       "levels",
       "no/page.html",
       2,
       "quellon-grid: error: cannot write 'no/page.html': No such file or directory"},
      {"standard input, which the page would read twice",
       {{"a.grid", "0 0 1 0\n"}},
       "-",
       "page.html",
       2,
       "quellon-grid: error: the gallery reads no standard input ('-'): name level files or "
       "folders (see 'quellon-grid gallery --help')"},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work / "levels");
    fs::remove(work / "page.html");
    fs::create_directory(work / "levels");
    for (const auto& [name, bytes] : c.files) {
      if (bytes == "|") {
        ASSERT_EQ(mkfifo((work / "levels" / name).c_str(), 0600), 0);
      } else {
        writeBytes(work / "levels" / name, bytes);
      }
    }
    const Outcome outcome = run({"gallery", c.path, "-o", c.output});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(lastLine(outcome.err), c.lastLine) << outcome.err;
    if (c.status == 2) {
      EXPECT_FALSE(fs::exists(work / "page.html"));
    } else {
      const std::string page = readBytes(work / "page.html");
      EXPECT_EQ(articles(page).size(), countOf(page, ".grid</h2>"));
      EXPECT_EQ(countOf(page, "class=\"level has-errors\"") > 0, c.status == 1);
    }
  }
}

// The levels of a page, by the names its articles give them, in order.
std::vector<std::string> levelNames(const std::string& page) {
  std::vector<std::string> names;
  for (const std::string& article : articles(page)) {
    const std::size_t end = article.find("</h2>");
    const std::size_t start = article.rfind('>', end) + 1;
    names.push_back(article.substr(start, end - start));
  }
  return names;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
  const std::size_t start = text.find(open);
  if (start == std::string::npos) return "(no " + open + ")";
  const std::size_t from = start + open.size();
  return text.substr(from, text.find(close, from) - from);
}

struct PathsCase {
  const char* name;
  // The folder it runs in, below the test's.
  std::string cwd;
  // After "gallery".
  std::vector<std::string> args;
  int status;
  std::string summary;
  std::string title;
  std::vector<std::string> levels;
  // In the page, besides.
  std::vector<std::string> pageHas;
  // On standard error, besides check's lines; empty: nothing besides, standard error is
  // check's.
  std::string errHas = "";
};

// The paths the gallery takes, as check takes them, and what it says of them: on standard error
// what check says of the same paths (the folder warnings, the summary last), in the page's title
// and in its levels. The folder "castle" holds a sound level, one with a warning and one with
// two errors, as check sees them.
TEST_F(GridTool, GalleryTakesPathsAsCheckDoesAndSummarisesThem) {
  fs::create_directories(work / "castle" / "sub");
  fs::create_directories(work / "empty");
  file("castle/a.grid", "0 0 1 0\n");
  file("castle/b.grid", "0 0 1 0\n0 0 1 1\n");
  file("castle/sub/c.grid", "0 0 9 0\n15 0 1 0\n");
  file("extra.grid", "3 3 1 0\n");
  file("empty/notes.txt", "0 0 1 0\n");
  const std::vector<std::string> castle{"a.grid", "b.grid", "sub/c.grid"};
  const std::string castleSummary = "2 errors and 1 warning in 2 of 3 files";
  const PathsCase cases[] = {
      {"the current folder",
       "castle",
       {"."},
       1,
       castleSummary,
       "Quellon levels in castle",
       castle,
       {}},
      {"the current folder, with a slash",
       "castle",
       {"./"},
       1,
       castleSummary,
       "Quellon levels in castle",
       castle,
       {}},
      {"a folder through its sub-folder",
       "castle",
       {"sub/.."},
       1,
       castleSummary,
       "Quellon levels in castle",
       castle,
       {}},
      {"the parent folder",
       "castle/sub",
       {".."},
       1,
       castleSummary,
       "Quellon levels in castle",
       castle,
       {}},
      {"a folder with a slash",
       "",
       {"castle/"},
       1,
       castleSummary,
       "Quellon levels in castle",
       castle,
       {}},
      {"a level file",
       "",
       {"castle/b.grid"},
       0,
       "1 warning in 1 file",
       "Quellon level castle/b.grid",
       {"castle/b.grid"},
       {}},
      {"level files beside a folder, in the order given",
       "",
       {"castle/sub", "extra.grid", "castle/a.grid"},
       1,
       "2 errors in 1 of 3 files",
       "Quellon levels from 3 paths: castle/sub, extra.grid and castle/a.grid",
       {"castle/sub/c.grid", "extra.grid", "castle/a.grid"},
       {}},
      {"more paths than the title names",
       "",
       {"castle/a.grid", "castle/b.grid", "extra.grid", "castle/sub"},
       1,
       "2 errors and 1 warning in 2 of 4 files",
       "Quellon levels from 4 paths: castle/a.grid, castle/b.grid and 2 more",
       {"castle/a.grid", "castle/b.grid", "extra.grid", "castle/sub/c.grid"},
       {}},
      {"an empty folder",
       "",
       {"empty"},
       0,
       "no problems in 0 files",
       "Quellon levels in empty",
       {},
       {"Folders without level files (*.grid):", "<li>empty</li>", "No level files (*.grid)"}},
      {"an empty folder beside a level",
       "",
       {"empty", "extra.grid"},
       0,
       "no problems in 1 file",
       "Quellon levels from 2 paths: empty and extra.grid",
       {"extra.grid"},
       {"<li>empty</li>"}},
      {"a level file that cannot be opened",
       "",
       {"gone.grid", "extra.grid"},
       1,
       "1 error in 1 of 2 files",
       "Quellon levels from 2 paths: gone.grid and extra.grid",
       {"gone.grid", "extra.grid"},
       {"No picture: the file cannot be read"},
       "gone.grid: error: "},
      {"only the levels with problems, all counted",
       "",
       {"--only-problems", "castle", "extra.grid"},
       1,
       "2 errors and 1 warning in 2 of 4 files",
       "Quellon levels from 2 paths: castle and extra.grid",
       {"castle/b.grid", "castle/sub/c.grid"},
       {"<dd id=\"levels\">4</dd>", "<dd id=\"shown\">2</dd>", "<dd id=\"errors\">2</dd>"}},
      {"only the levels with problems, of which there are none",
       "",
       {"--only-problems", "extra.grid", "castle/a.grid"},
       0,
       "no problems in 2 files",
       "Quellon levels from 2 paths: extra.grid and castle/a.grid",
       {},
       {"<dd id=\"levels\">2</dd>", "<dd id=\"shown\">0</dd>", "No level has errors or warnings"}},
  };
  for (const PathsCase& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path cwd = work / c.cwd;
    std::vector<std::string> args{"gallery"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.insert(args.end(), {"-o", (work / "page.html").string()});
    const Outcome outcome = runGridTool(cwd, args);
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(lastLine(outcome.err), c.summary) << outcome.err;
    std::vector<std::string> checkArgs{"check"};
    std::copy_if(c.args.begin(), c.args.end(), std::back_inserter(checkArgs),
                 [](const std::string& arg) { return arg != "--only-problems"; });
    const Outcome checked = runGridTool(cwd, checkArgs);
    EXPECT_EQ(lastLine(checked.err), c.summary) << checked.err;
    // Check's own lines (its warnings) are the gallery's too; the gallery adds the reasons of
    // the levels it has no picture of.
    std::size_t from = 0;
    for (std::size_t end; (end = checked.err.find('\n', from)) != std::string::npos;
         from = end + 1) {
      const std::string line = checked.err.substr(from, end - from + 1);
      EXPECT_NE(outcome.err.find(line), std::string::npos) << line;
    }
    if (c.errHas.empty()) {
      EXPECT_EQ(outcome.err, checked.err);
    } else {
      EXPECT_NE(outcome.err.find(c.errHas), std::string::npos) << outcome.err;
    }
    const std::string page = readBytes(work / "page.html");
    EXPECT_EQ(between(page, "<title>", "</title>"), c.title);
    EXPECT_EQ(between(page, "<h1>", "</h1>"), c.title);
    EXPECT_EQ(levelNames(page), c.levels);
    for (const std::string& part : c.pageHas) EXPECT_NE(page.find(part), std::string::npos) << part;
  }
}

// Every *.grid below the folder, in byte order of the paths; folders named *.grid are searched,
// not listed, and a link to a folder is not followed (here it would loop). A link named like a
// level is listed but not read through: a level that cannot be read.
TEST_F(GridTool, GalleryListsEveryLevelBelowTheFolderInPathOrder) {
  fs::create_directories(work / "levels" / "a");
  fs::create_directories(work / "levels" / "d.grid");
  for (const char* name : {"b.grid", "a/z.grid", "a.grid", "A.grid", "d.grid/e.grid"})
    writeBytes(work / "levels" / name, "0 0 1 0\n");
  writeBytes(work / "levels" / "c.txt", "0 0 1 0\n");
  fs::create_directory_symlink("..", work / "levels" / "a" / "loop");
  fs::create_symlink("a.grid", work / "levels" / "link.grid");
  const Outcome outcome = run({"gallery", "levels", "-o", "-"});
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  std::vector<std::string> names;
  for (const std::string& article : articles(outcome.out)) {
    const std::size_t end = article.find("</h2>");
    const std::size_t start = article.rfind('>', end) + 1;
    names.push_back(article.substr(start, end - start));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A.grid", "a.grid", "a/z.grid", "b.grid",
                                             "d.grid/e.grid", "link.grid"}));
  const std::string link = articles(outcome.out).back();
  EXPECT_NE(link.find("No picture: the file cannot be read"), std::string::npos);
  EXPECT_NE(link.find("it is a symbolic link"), std::string::npos);
}

// Names and messages are text, never markup; a name that is not one plain line is quoted.
TEST_F(GridTool, GalleryPageIsSelfContainedAndEscapesEveryName) {
  fs::create_directory(work / "levels");
  const std::string markup = "<img src=x onerror=alert(1)>.grid";
  const std::string odd = "bad\n\xff\".grid";
  writeBytes(work / "levels" / markup, "0 0 1 0\n");
  writeBytes(work / "levels" / odd, "0 0 1 0\n");
  std::string many = "0 0 1 0\n";
  for (int line = 0; line < 60; ++line) many += "not a line\n";
  writeBytes(work / "levels" / "many.grid", many);
  const Outcome outcome = run({"gallery", "levels", "-o", "page.html"});
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  const std::string page = readBytes(work / "page.html");
  EXPECT_EQ(page.find("<img src=x"), std::string::npos);
  EXPECT_NE(page.find("&lt;img src=x onerror=alert(1)&gt;.grid</h2>"), std::string::npos);
  std::string quoted = displayName(odd);
  ASSERT_EQ(quoted.find('<'), std::string::npos);
  for (std::size_t at = quoted.find('"'); at != std::string::npos; at = quoted.find('"', at))
    quoted.replace(at, 1, "&quot;");
  EXPECT_NE(page.find(">" + quoted + "</h2>"), std::string::npos) << quoted;
  EXPECT_EQ(page.find('\xff'), std::string::npos);
  // Nothing fetched, nothing run.
  EXPECT_EQ(page.find("://"), std::string::npos);
  EXPECT_EQ(page.find("<script"), std::string::npos);
  EXPECT_EQ(page.find("url("), std::string::npos);
  // 50 problems a level, then how many more.
  const std::vector<std::string> levels = articles(page);
  const auto manyLevel = std::find_if(levels.begin(), levels.end(), [](const std::string& a) {
    return a.find(">many.grid</h2>") != std::string::npos;
  });
  ASSERT_NE(manyLevel, levels.end());
  EXPECT_EQ(countOf(*manyLevel, "<li class=\"error\">"), 50u);
  EXPECT_NE(manyLevel->find("line 51: "), std::string::npos);
  EXPECT_EQ(manyLevel->find("line 52: "), std::string::npos);
  EXPECT_NE(manyLevel->find("and 10 more problems"), std::string::npos);
  EXPECT_NE(page.find("<dd id=\"errors\">60</dd>"), std::string::npos);
}

// The page is written as it is made, and is the same page whichever way it goes: a new file,
// a file replaced by a new one, one written in place (it has a second link, which a new file
// would not keep) and standard output. The summary, counted before the levels are written,
// agrees with the levels written.
TEST_F(GridTool, GalleryPageIsTheSameWhereverItIsWritten) {
  fs::create_directories(work / "levels" / "sub");
  writeBytes(work / "levels" / "a.grid", "0 0 1 0\n5 5 8 3\n");
  writeBytes(work / "levels" / "b.grid", "15 0 1 0\n0 0 1 0\n");
  writeBytes(work / "levels" / "sub" / "c.grid", "0 0 99 0\n");
  const Outcome toOut = run({"gallery", "levels", "-o", "-"});
  ASSERT_EQ(toOut.status, 1) << toOut.err;
  const std::string& page = toOut.out;
  EXPECT_NE(page.find("<dd id=\"levels\">3</dd>"), std::string::npos);
  EXPECT_NE(page.find("<dd id=\"failing\">2</dd>"), std::string::npos);
  EXPECT_EQ(countOf(page, "class=\"level has-errors\""), 2u);
  EXPECT_EQ(articles(page).size(), 3u);

  writeBytes(work / "old.html", "an older page, longer than nothing");
  writeBytes(work / "linked.html", "an older page");
  fs::create_hard_link(work / "linked.html", work / "twin.html");
  for (const char* output : {"new.html", "old.html", "linked.html"}) {
    SCOPED_TRACE(output);
    const Outcome result = run({"gallery", "levels", "-o", output});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, toOut.err);
    EXPECT_EQ(readBytes(work / output), page);
  }
  EXPECT_EQ(fs::hard_link_count(work / "linked.html"), 2u);
  EXPECT_EQ(readBytes(work / "twin.html"), page);
}

// The width and height a PNG file's header gives, from the start of its base64 form: the
// signature, then the IHDR chunk's length, type, width and height, 24 bytes in all.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& base64) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  for (std::size_t i = 0; i + 4 <= 32 && i + 4 <= base64.size(); i += 4) {
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) group = group << 6 | digits.find(base64[i + j]);
    for (int shift : {16, 8, 0}) bytes += static_cast<char>(group >> shift & 0xff);
  }
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto number = [&bytes](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {number(16), number(20)};
}

// Each picture is embedded at the size the page shows it (its img's width and height; the
// browser test measures it on the screen), whatever the level holds, errors the editor still
// opens included.
TEST_F(GridTool, GalleryEmbedsEachPictureAtTheSizeItIsShown) {
  const struct {
    const char* name;
    std::string bytes;
  } levels[] = {
      {"corners.grid", "0 0 1 0\n14 19 1 0\n"},
      {"empty.grid", ""},
      {"errors.grid", "5 5 9 0\n6 3 2 6\n"},
  };
  std::string full;
  for (int row = 0; row < 15; ++row)
    for (int column = 0; column < 20; ++column)
      full += std::to_string(row) + " " + std::to_string(column) + " 5 " +
              std::to_string((row + column) % 8) + "\n";
  fs::create_directory(work / "levels");
  file("levels/full.grid", full);
  for (const auto& level : levels) file(std::string("levels/") + level.name, level.bytes);
  const Outcome outcome = run({"gallery", "levels", "-o", "-"});
  ASSERT_EQ(outcome.status, 1) << outcome.err;
  const std::vector<std::string> found = articles(outcome.out);
  ASSERT_EQ(found.size(), std::size(levels) + 1);
  for (const std::string& article : found) {
    SCOPED_TRACE(between(article, "<h2", "</h2>"));
    EXPECT_EQ(between(article, "<img width=\"", "\""), "320");
    EXPECT_EQ(between(article, "height=\"", "\""), "240");
    EXPECT_EQ(pngSize(between(article, "src=\"data:image/png;base64,", "\"")),
              (std::pair<std::uint32_t, std::uint32_t>{320, 240}));
  }
}

// A brick image of `width` x `height` pixels as a PNG file with alpha, `colour` giving each
// pixel as 0xAARRGGBB, not premultiplied.
std::string imageBytes(int width, int height,
                       const std::function<std::uint32_t(int x, int y)>& colour) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t argb = colour(x, y);
      const std::uint32_t alpha = argb >> 24;
      std::uint32_t pixel = alpha << 24;
      for (int shift : {16, 8, 0}) pixel |= ((argb >> shift & 0xff) * alpha + 127) / 255 << shift;
      std::memcpy(data + y * stride + 4 * x, &pixel, sizeof pixel);
    }
  }
  cairo_surface_mark_dirty(surface);
  std::string bytes;
  cairo_surface_write_to_png_stream(
      surface,
      [](void* closure, const unsigned char* from, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(from), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &bytes);
  cairo_surface_destroy(surface);
  return bytes;
}

// How far one picture is from another of the same size: the largest difference of a colour
// channel, and the mean of them all.
struct Distance {
  int largest = 0;
  double mean = 0;
};

Distance distance(const level::Picture& a, const level::Picture& b) {
  Distance found;
  std::uint64_t sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      for (int shift : {16, 8, 0}) {
        const int difference = std::abs(static_cast<int>(a.pixel(x, y) >> shift & 0xff) -
                                        static_cast<int>(b.pixel(x, y) >> shift & 0xff));
        found.largest = std::max(found.largest, difference);
        sum += static_cast<std::uint64_t>(difference);
      }
    }
  }
  found.mean = static_cast<double>(sum) / (3.0 * a.width() * a.height());
  return found;
}

// The page draws each picture at the size it shows it, and it looks as the level's full-size
// picture (render's) scaled down to that size: each brick drawn where the full picture has it,
// at its scale, over the background as the panel draws it, with the error marker for a brick
// the art lacks. With the build's art, and with images of other sizes than a cell's: translucent,
// smaller than a cell, larger (covering the cells after it), an odd size.
TEST_F(GridTool, GalleryPicturesLookAsTheFullPicturesScaledDown) {
  std::string cycling;
  for (int row = 0; row < 15; ++row)
    for (int column = 0; column < 20; ++column)
      cycling += std::to_string(row) + " " + std::to_string(column) + " 1 " +
                 std::to_string((row + 2 * column) % 5) + "\n";
  const std::string showcase =
      readBytes(fs::path(QUELLON_SOURCE_DIR) / "tests" / "e2e" / "showcase.grid");
  const std::string odd = "odd";
  const struct {
    const char* name;
    // The runtime tree: the build's when empty.
    std::string tree;
    std::vector<std::pair<std::string, std::string>> levels;
  } cases[] = {
      {"the build's art",
       "",
       {{"showcase.grid", showcase},
        {"unknown.grid", "0 0 9 0\n7 10 1 77\n14 19 2 6\n"},
        {"empty.grid", ""}}},
      {"images of other sizes",
       odd,
       {{"apart.grid", "1 1 1 0\n3 3 1 1\n6 6 1 2\n10 10 1 3\n12 15 1 4\n0 19 1 2\n"},
        {"cycling.grid", cycling}}},
  };
  const std::string packs = odd + "/data/textures/editor/";
  fs::create_directories(work / packs / "img");
  fs::create_directories(work / odd / "data/textures/texturesPacksConfigurations");
  file(odd + "/data/textures/texturesPacksConfigurations/editorPackList.txt", "odd.txt\n");
  // A missing image takes no number: brick 1:4 is one the art lacks.
  std::string pack;
  for (const char* image : {"translucent", "small", "large", "odd", "missing"})
    pack += "data/textures/editor/img/" + std::string(image) + ".png\n";
  file(packs + "odd.txt", pack);
  file(packs + "img/translucent.png", imageBytes(48, 48, [](int x, int y) {
         return static_cast<std::uint32_t>(x * 5) << 24 | 0x2080c0u |
                static_cast<std::uint32_t>(y * 4);
       }));
  file(packs + "img/small.png", imageBytes(31, 29, [](int x, int y) {
         return (x - 15) * (x - 15) + (y - 14) * (y - 14) < 40 ? 0u : 0xff20dc28u;
       }));
  file(packs + "img/large.png", imageBytes(100, 70, [](int x, int y) {
         return 0xa0e60000u | static_cast<std::uint32_t>(30 + x) << 8 |
                static_cast<std::uint32_t>(30 + y);
       }));
  file(packs + "img/odd.png", imageBytes(50, 47, [](int x, int y) {
         return (x / 5 + y / 5) % 2 != 0 ? 0xfff0f0f0u : 0xff101010u;
       }));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = work / (std::string("levels-") + c.name);
    fs::create_directory(folder);
    for (const auto& [name, bytes] : c.levels) writeBytes(folder / name, bytes);
    const std::string tree = c.tree.empty() ? QUELLON_RUNTIME_DIR : (work / c.tree).string();
    const auto withTree = [&](std::vector<std::string> args) {
      args.insert(args.begin(), {"--data", tree});
      return runProgram(QUELLON_GRID_EXE, args, work.path());
    };
    const Outcome page = withTree({"gallery", folder.string(), "-o", "-"});
    ASSERT_LE(page.status, 1) << page.err;
    const std::vector<std::string> found = articles(page.out);
    const std::vector<std::string> names = levelNames(page.out);
    ASSERT_EQ(found.size(), c.levels.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
      const std::string& name = names[i];
      SCOPED_TRACE(name);
      std::string png;
      ASSERT_EQ(base64::decode(between(found[i], "src=\"data:image/png;base64,", "\""), png),
                base64::Fault::None);
      const level::Picture shown = level::decodePng(png);
      const Outcome rendered = withTree({"render", (folder / name).string(), "-o", "full.png"});
      ASSERT_LE(rendered.status, 1) << rendered.err;
      const level::Picture full =
          level::scalePicture(level::decodePng(readBytes(work / "full.png")), 320);
      ASSERT_EQ(shown.width(), full.width());
      ASSERT_EQ(shown.height(), full.height());
      // Rounding apart: the scaling of a whole picture blends a cell's edge a little with the
      // next cell, and a translucent image with the one it overlaps. A brick misplaced, or
      // scaled otherwise than the full picture is, differs by tens.
      const Distance apart = distance(shown, full);
      EXPECT_LE(apart.largest, 4);
      EXPECT_LE(apart.mean, 0.25);
    }
  }
}

// The pictures of many levels are drawn while the next levels are read: the page lists them
// all in order, each with its own picture, and a brick image that cannot be drawn, used by one
// level among many, fails the page as it does alone: its message, status 2, no page written.
TEST_F(GridTool, GalleryOfManyLevelsKeepsTheirOrderAndFailsAtABrickItCannotDraw) {
  const std::string packs = "art/data/textures/editor/";
  fs::create_directories(work / packs);
  fs::create_directories(work / "art/data/textures/texturesPacksConfigurations");
  file("art/data/textures/texturesPacksConfigurations/editorPackList.txt", "one.txt\n");
  file(packs + "one.txt", "data/textures/editor/good.png\ndata/textures/editor/cut.png\n");
  file(packs + "good.png", imageBytes(48, 48, [](int x, int y) {
         return 0xff000000u | static_cast<std::uint32_t>(x * 5) << 16 |
                static_cast<std::uint32_t>(y * 5);
       }));
  const std::string whole = imageBytes(48, 48, [](int, int) { return 0xffc02020u; });
  file(packs + "cut.png", whole.substr(0, whole.size() - 30));
  fs::create_directory(work / "levels");
  constexpr int Levels = 60;
  for (int i = 0; i < Levels; ++i) {
    // Level i has a brick in row i % 15, column i % 20 alone, so that each picture is its own.
    file("levels/level" + std::to_string(100 + i) + ".grid",
         std::to_string(i % 15) + " " + std::to_string(i % 20) + " 1 0\n");
  }
  const auto gallery = [&](const std::string& output) {
    return runProgram(QUELLON_GRID_EXE,
                      {"--data", (work / "art").string(), "gallery", "levels", "-o", output},
                      work.path());
  };
  const Outcome page = gallery("-");
  ASSERT_EQ(page.status, 0) << page.err;
  EXPECT_EQ(page.err, "no problems in 60 files\n");
  const std::vector<std::string> names = levelNames(page.out);
  const std::vector<std::string> found = articles(page.out);
  ASSERT_EQ(names.size(), static_cast<std::size_t>(Levels));
  for (int i = 0; i < Levels; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(names[i], "level" + std::to_string(100 + i) + ".grid");
    std::string png;
    ASSERT_EQ(base64::decode(between(found[i], "src=\"data:image/png;base64,", "\""), png),
              base64::Fault::None);
    const level::Picture picture = level::decodePng(png);
    ASSERT_EQ(picture.width(), 320);
    // The brick's cell holds it, the cell before it the background.
    const int x = i % 20 * 16, y = i % 15 * 16;
    EXPECT_NE(picture.pixel(x + 8, y + 8), level::PanelBackground);
    EXPECT_EQ(picture.pixel(x == 0 ? 300 : x - 8, y + 8), level::PanelBackground);
  }

  file("levels/level137.grid", "3 3 1 0\n7 8 1 1\n");
  const Outcome failed = gallery("page.html");
  EXPECT_EQ(failed.status, 2);
  EXPECT_EQ(lastLine(failed.err),
            "quellon-grid: error: cannot make the gallery: cannot draw brick 1:1: image "
            "data/textures/editor/cut.png of category 1 does not decode whole: the file ends "
            "before the image does");
  EXPECT_FALSE(fs::exists(work / "page.html"));
}

// A level the editor cannot open gets no picture, as render gives it none, and the page says
// why: its bricks are not what the editor would show. Its errors are listed, without the
// empty-level warning a level of refused lines would otherwise get, and it counts as a level with
// errors. A message's code span is code on the page.
TEST_F(GridTool, GalleryDrawsNoLevelTheEditorCannotOpenAndSaysWhy) {
  // Read lines, then one the tool stops reading within.
  const std::string tooLarge = "0 0 1 0\n0 1 1 0 " + std::string((std::size_t{64} << 20) + 1, 'x');
  const struct {
    const char* name;
    std::string bytes;
    // The reason in the page's place for the picture; empty: it is drawn.
    std::string noPicture;
    // In the level's markup, besides.
    std::vector<std::string> has;
  } levels[] = {
      {"typo.grid",
       "0 0 1 0\n0 1 1 0\n3 x 1 0\n",
       "the editor cannot open the level",
       {"line 3: <span class=\"severity\">error</span>: a number was expected, found &#39;x&#39; "
        "<code>[unreadable-line]</code>"}},
      {"outside.grid", "15 0 1 0\n", "the editor cannot open the level", {"[outside-grid]"}},
      {"bom.grid",
       "\xEF\xBB\xBF"
       "0 0 1 0\n",
       "the editor cannot open the level",
       {"byte-order mark"}},
      {"huge.grid", tooLarge, "the file is larger than this tool reads", {"[too-large]"}},
      {"unknown.grid",
       "0 0 9 0\n",
       "",
       {"category 9 does not exist; <code>quellon-grid bricks</code> lists the catalogue "
        "<code>[unknown-brick]</code>",
        "<p class=\"count\">1 brick</p>"}},
      {"quoted.grid",
       "`<b>` 0 1 0\n",
       "the editor cannot open the level",
       {"found &#39;`&lt;b&gt;`&#39; <code>[unreadable-line]</code>"}},
  };
  fs::create_directory(work / "levels");
  for (const auto& level : levels) writeBytes(work / "levels" / level.name, level.bytes);
  const Outcome outcome = run({"gallery", "levels", "-o", "page.html"});
  EXPECT_EQ(outcome.status, 1) << outcome.err;
  // The reasons of the levels the editor cannot open are on the page, as check's are in its
  // output: standard error is check's.
  EXPECT_EQ(outcome.err, run({"check", "levels"}).err);
  const std::string page = readBytes(work / "page.html");
  EXPECT_NE(page.find("<dd id=\"failing\">6</dd>"), std::string::npos);
  for (const std::string& article : articles(page)) {
    const auto level = std::find_if(std::begin(levels), std::end(levels), [&](const auto& l) {
      return article.find(std::string(">") + l.name + "</h2>") != std::string::npos;
    });
    ASSERT_NE(level, std::end(levels)) << article.substr(0, 300);
    SCOPED_TRACE(level->name);
    EXPECT_NE(article.find("class=\"level has-errors\""), std::string::npos);
    EXPECT_EQ(article.find("[empty-level]"), std::string::npos);
    if (level->noPicture.empty()) {
      EXPECT_NE(article.find("<img "), std::string::npos);
      EXPECT_EQ(article.find("No picture"), std::string::npos);
    } else {
      EXPECT_EQ(article.find("<img "), std::string::npos);
      EXPECT_NE(
          article.find("<div class=\"no-picture\">No picture: " + level->noPicture + "</div>"),
          std::string::npos)
          << article;
      EXPECT_EQ(article.find("class=\"count\""), std::string::npos);
    }
    for (const std::string& part : level->has)
      EXPECT_NE(article.find(part), std::string::npos) << part << "\n" << article;
  }
  EXPECT_EQ(articles(page).size(), std::size(levels));
}

// ---------------------------------------------------------------------------------------------
// In a real browser

struct Box {
  int x0, y0, x1, y1;
  int width() const { return x1 - x0 + 1; }
  int height() const { return y1 - y0 + 1; }
  bool surrounds(const Box& inner) const {
    return x0 < inner.x0 && y0 < inner.y0 && x1 > inner.x1 && y1 > inner.y1;
  }
};

// The bounding boxes of the 4-connected regions of pixels within `tolerance` of `colour` that
// are at least `minWidth` wide.
std::vector<Box> regions(const level::Picture& shot, std::uint32_t colour, int tolerance,
                         int minWidth) {
  const int width = shot.width(), height = shot.height();
  cairo_surface_flush(shot.surface());
  const unsigned char* data = cairo_image_surface_get_data(shot.surface());
  const int stride = cairo_image_surface_get_stride(shot.surface());
  const auto matches = [&](int x, int y) {
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, data + y * stride + 4 * x, sizeof pixel);
    for (int shift : {0, 8, 16}) {
      if (std::abs(static_cast<int>(pixel >> shift & 0xff) -
                   static_cast<int>(colour >> shift & 0xff)) > tolerance) {
        return false;
      }
    }
    return true;
  };
  std::vector<bool> seen(static_cast<std::size_t>(width) * height, false);
  std::vector<Box> found;
  std::deque<std::pair<int, int>> queue;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (seen[static_cast<std::size_t>(y) * width + x] || !matches(x, y)) continue;
      Box box{x, y, x, y};
      seen[static_cast<std::size_t>(y) * width + x] = true;
      queue.emplace_back(x, y);
      while (!queue.empty()) {
        const auto [px, py] = queue.front();
        queue.pop_front();
        box = {std::min(box.x0, px), std::min(box.y0, py), std::max(box.x1, px),
               std::max(box.y1, py)};
        for (const auto& [nx, ny] : {std::pair{px + 1, py}, std::pair{px - 1, py},
                                     std::pair{px, py + 1}, std::pair{px, py - 1}}) {
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const std::size_t index = static_cast<std::size_t>(ny) * width + nx;
          if (seen[index] || !matches(nx, ny)) continue;
          seen[index] = true;
          queue.emplace_back(nx, ny);
        }
      }
      if (box.width() >= minWidth) found.push_back(box);
    }
  }
  return found;
}

struct GalleryLevel {
  std::string path;
  std::string bytes;
  // How the name reads in the browser's serialized page.
  std::string shownName;
  bool errors;
  // Each in the level's text, tags removed.
  std::vector<std::string> problems;
  // Whether it has a picture: the editor opens it.
  bool drawn = true;
};

// The levels of the page, in path order; none has a brick at the edge of the grid, so that each
// picture's background reaches its four sides.
const std::vector<GalleryLevel>& galleryLevels() {
  static const std::vector<GalleryLevel> levels{
      {"<b>&amp; odd.grid",
       "",
       "&lt;b&gt;&amp;amp; odd.grid",
       false,
       {"warning: ", "[empty-level]"}},
      {"castle.grid", "3 4 1 0\n3 5 2 4\n3 6 2 5\n", "castle.grid", false, {"2 bricks"}},
      {"errors.grid",
       "5 5 1 0\n5 7 9 0\n6 3 2 6\n",
       "errors.grid",
       true,
       {"3 bricks", "line 2: error: ", "[unknown-brick]",
        "line 3: error: ", "[broken-two-cell-brick]"}},
      {"sub/deep.grid",
       "6 6 1 1\n6 6 1 2\n",
       "sub/deep.grid",
       false,
       {"line 2: warning: ", "[duplicate-cell]"}},
      {"sub/unknown.grid",
       "8 8 9 0\n",
       "sub/unknown.grid",
       true,
       {"line 1: error: ",
        "category 9 does not exist; quellon-grid bricks lists the catalogue [unknown-brick]"}},
      {"typo.grid",
       "4 4 1 0\n4 x 1 0\n",
       "typo.grid",
       true,
       {"No picture: the editor cannot open the level", "line 2: error: ", "[unreadable-line]"},
       false},
  };
  return levels;
}

class GalleryInBrowser : public GridTool {
 protected:
  void SetUp() override {
    if (std::system("command -v chromium >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "chromium is not installed";
    fs::create_directories(work / "levels" / "sub");
    for (const GalleryLevel& level : galleryLevels())
      writeBytes(work / "levels" / level.path, level.bytes);
    const Outcome outcome = run({"gallery", "levels", "-o", "gallery.html"});
    ASSERT_EQ(outcome.status, 1) << outcome.err;
  }

  // Chromium run headless on the page, offline, with a profile of its own; its output.
  Outcome browse(const std::vector<std::string>& what) {
    std::vector<std::string> args{"120",
                                  "chromium",
                                  "--headless",
                                  "--no-sandbox",
                                  "--disable-gpu",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--no-first-run",
                                  "--user-data-dir=" + (work / "profile").string()};
    args.insert(args.end(), what.begin(), what.end());
    args.push_back("file://" + (work / "gallery.html").string());
    return runProgram("timeout", args, work.path(), {"HOME=" + work.path().string()});
  }
};

TEST_F(GalleryInBrowser, PageNamesEveryLevelAndItsProblems) {
  const Outcome outcome = browse({"--dump-dom"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const std::string& dom = outcome.out;
  EXPECT_EQ(dom.find("<b>"), std::string::npos);
  EXPECT_NE(dom.find("<dd id=\"levels\">6</dd>"), std::string::npos);
  EXPECT_NE(dom.find("<dd id=\"failing\">3</dd>"), std::string::npos);
  EXPECT_NE(dom.find("<dd id=\"errors\">4</dd>"), std::string::npos);
  EXPECT_NE(dom.find("<dd id=\"warnings\">2</dd>"), std::string::npos);
  // A message's code span is code, its backticks gone.
  EXPECT_NE(dom.find("<code>quellon-grid bricks</code> lists the catalogue"), std::string::npos);
  EXPECT_EQ(dom.find('`'), std::string::npos);
  const std::vector<std::string> found = articles(dom);
  ASSERT_EQ(found.size(), galleryLevels().size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    const GalleryLevel& level = galleryLevels()[i];
    SCOPED_TRACE(level.path);
    const std::string text = textOf(found[i]);
    EXPECT_LE(text.find(level.shownName), 1u) << text;
    for (const std::string& problem : level.problems)
      EXPECT_NE(text.find(problem), std::string::npos) << problem << "\n" << text;
    EXPECT_EQ(found[i].find("has-errors") != std::string::npos, level.errors);
    EXPECT_EQ(found[i].find("<img") != std::string::npos, level.drawn);
    EXPECT_EQ(found[i].find("class=\"count\"") != std::string::npos, level.drawn);
    // Reachable from the keyboard: focusable, and a link to it in the contents.
    EXPECT_NE(found[i].find("tabindex=\"0\""), std::string::npos);
    const std::size_t id = found[i].find("id=\"") + 4;
    const std::string anchor = found[i].substr(id, found[i].find('"', id) - id);
    EXPECT_NE(dom.find("<a href=\"#" + anchor + "\">" + level.shownName + "</a>"),
              std::string::npos);
  }
}

TEST_F(GalleryInBrowser, ScreenshotsShowEveryPictureAndFrameTheLevelsWithErrors) {
  struct Width {
    int width, height;
  };
  for (const Width size : {Width{1280, 1800}, Width{390, 3600}}) {
    SCOPED_TRACE(size.width);
    const fs::path shot = work / ("shot" + std::to_string(size.width) + ".png");
    const Outcome outcome =
        browse({"--window-size=" + std::to_string(size.width) + "," + std::to_string(size.height),
                "--screenshot=" + shot.string()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const level::Picture picture = level::decodePng(readBytes(shot));
    ASSERT_EQ(picture.width(), size.width);
    // Each level's picture: a region of the grid panel's background as wide as the picture, in
    // its 4:3 shape, and side by side at the desktop width (one column on the phone).
    std::vector<const GalleryLevel*> drawn;
    for (const GalleryLevel& level : galleryLevels())
      if (level.drawn) drawn.push_back(&level);
    std::vector<Box> pictures = regions(picture, 0x4f5049, 3, 100);
    ASSERT_EQ(pictures.size(), drawn.size());
    // Shown at the size it is embedded at where the window allows, smaller only on the phone.
    for (const Box& box : pictures) {
      EXPECT_NEAR(static_cast<double>(box.width()) / box.height(), 4.0 / 3.0, 0.04);
      EXPECT_LE(box.x1, size.width);
      if (size.width == 1280) {
        EXPECT_EQ(box.width(), 320);
        EXPECT_EQ(box.height(), 240);
      } else {
        EXPECT_LE(box.width(), 320);
        EXPECT_GE(box.width(), 300);
      }
    }
    std::sort(pictures.begin(), pictures.end(), [](const Box& a, const Box& b) {
      return std::abs(a.y0 - b.y0) > 8 ? a.y0 < b.y0 : a.x0 < b.x0;
    });
    if (size.width == 1280) {
      EXPECT_NEAR(pictures[0].y0, pictures[2].y0, 8);
      EXPECT_LT(pictures[0].x1, pictures[1].x0);
    } else {
      for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_GT(pictures[i].y0, pictures[i - 1].y1);
    }
    // The error mark's colour frames exactly the pictures of the levels with errors.
    const std::vector<Box> frames = regions(picture, 0xd55e00, 3, 100);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      SCOPED_TRACE(drawn[i]->path);
      const bool framed = std::any_of(frames.begin(), frames.end(), [&](const Box& frame) {
        return frame.surrounds(pictures[i]) && frame.x0 >= pictures[i].x0 - 20;
      });
      EXPECT_EQ(framed, drawn[i]->errors);
    }
  }
}

// On a phone the first picture is on the first screen, however many levels the page lists: the
// list of levels is folded when long.
TEST_F(GalleryInBrowser, OnAPhoneALongListOfLevelsLeavesTheFirstPictureOnTheFirstScreen) {
  constexpr int Width = 390, Height = 844;
  fs::create_directory(work / "many");
  for (int i = 0; i < 40; ++i) file("many/level" + std::to_string(100 + i) + ".grid", "5 5 1 0\n");
  const Outcome made = run({"gallery", "many", "-o", "gallery.html"});
  ASSERT_EQ(made.status, 0) << made.err;
  const fs::path shot = work / "phone.png";
  const Outcome outcome =
      browse({"--window-size=" + std::to_string(Width) + "," + std::to_string(Height),
              "--screenshot=" + shot.string()});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const level::Picture picture = level::decodePng(readBytes(shot));
  ASSERT_EQ(picture.height(), Height);
  const std::vector<Box> pictures = regions(picture, 0x4f5049, 3, 100);
  ASSERT_FALSE(pictures.empty());
  const Box first = *std::min_element(pictures.begin(), pictures.end(),
                                      [](const Box& a, const Box& b) { return a.y0 < b.y0; });
  // Whole: its bottom edge is not the screen's.
  EXPECT_LT(first.y1, Height - 1);
  EXPECT_NEAR(static_cast<double>(first.width()) / first.height(), 4.0 / 3.0, 0.04);
}

}  // namespace
