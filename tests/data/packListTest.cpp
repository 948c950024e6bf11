// The pack list reader: numbering, line reading and what it refuses, on trees made per case.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "data/packList.h"
#include "data/pngHeader.h"
#include "dataTestSupport.h"
#include "testFiles.h"

namespace {

namespace fs = std::filesystem;
using packlist::Issue;

// Ends in a slash, because file names are appended to it as plain text. The relative links and
// lines below also count on it lying exactly three folders below the root:
// "../../../../outside.txt" climbs three to the root and one more out of it.
const std::string Packs = packlist::PacksFolder;

// One problem as the reader reports it: issue, category, line.
using Said = std::tuple<Issue, std::size_t, std::size_t>;

// One tree and what the reader must make of it. The test lays the same base under every row
// (img/a.png, img/b.png and an empty folder sub beside the packs), writes the row's files over it,
// calls `extra`, then reads once and compares the whole result.
struct TreeCase {
  const char* name;
  // The pack list's bytes; every other file relative to the root, made before reading.
  std::string list;
  std::vector<std::pair<std::string, std::string>> files;
  // Makes what plain files cannot be (pipes, links, folders); `outside` is the root's folder.
  void (*extra)(const fs::path& root);
  // Handed to the reader as it is. When true, a line or link that leads out of the tree is refused
  // or marked; when false, it is followed.
  bool confined;
  // Per category, each sub-category's file as written in its pack.
  std::vector<std::vector<std::string>> images;
  std::vector<Said> problems;
  // Per category, whether each image is inside the tree (all are when left empty).
  std::vector<std::vector<bool>> inTree = {};
};

// Rows that need nothing more still name a function, since the test calls `extra` without a null
// check.
void noExtra(const fs::path&) {}

// Nothing ever writes to these pipes, so a plain blocking open for reading would hang the test
// instead of failing it. A failed assertion leaves only this function; the caller has to notice
// it.
void fifoPack(const fs::path& root) {
  ASSERT_EQ(::mkfifo((root / (Packs + "fifo.txt")).c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo((root / "img/fifo.png").c_str(), 0600), 0);
}

// Each link is named after its device, so /proc/self/pagemap becomes pagemap.txt, the name the
// row's pack list uses. The first two never reach an end of file, so reading until the end would
// not return.
void devicePacks(const fs::path& root) {
  for (const char* device : {"/dev/zero", "/dev/urandom", "/proc/self/pagemap"})
    fs::create_symlink(device, root / (Packs + fs::path(device).filename().string() + ".txt"));
}

// The first line is 10 bytes long, so big.txt is 10 bytes over the bound and full.txt exactly at
// it. The filler of full.txt is then its second line, far too long for a file name, which is why
// the row expects ImageUnchecked there.
void oversizedPack(const fs::path& root) {
  testfiles::writeBytes(root / (Packs + "big.txt"),
                        "img/a.png\n" + std::string(packlist::MaxListBytes, 'x'));
  testfiles::writeBytes(root / (Packs + "full.txt"),
                        "img/a.png\n" + std::string(packlist::MaxListBytes - 10, 'x'));
}

// outside.txt names an image that does exist in the tree. Whether it was read therefore shows in
// the result: img/a.png when it was followed, an empty category when it was refused.
void outsideFiles(const fs::path& root) {
  testfiles::writeBytes(root.parent_path() / "outside.png", "");
  testfiles::writeBytes(root.parent_path() / "outside.txt", "img/a.png\n");
}

// Links beside the files: out.txt and img/out.png lead out of the tree, in.txt and img/in.png
// stay inside.
void linkedFiles(const fs::path& root) {
  // A link's relative target is resolved from the folder the link lies in, hence four steps up
  // from the packs folder but only two from img.
  outsideFiles(root);
  fs::create_symlink("../../../../outside.txt", root / (Packs + "out.txt"));
  fs::create_symlink("one.txt", root / (Packs + "in.txt"));
  fs::create_symlink("../../outside.png", root / "img/out.png");
  fs::create_symlink("a.png", root / "img/in.png");
}

// Makes two of the three names the row lists. The one with the bell character stays absent, so its
// line is reported twice, for the character and as missing.
void controlNames(const fs::path& root) {
  testfiles::writeBytes(root / "img/tab\t.png", "");
  testfiles::writeBytes(root / "img/esc\x1b.png", "");
}

// Has to exceed both the quoting bound and the longest file name the system takes: the tests
// expect such a line to be unchecked with ENAMETOOLONG, not merely missing. It must stay defined
// above the table, which copies it during start-up.
const std::string LongLine(packlist::MaxQuotedBytes + 5, 'y');

// Strings holding a NUL carry their byte count, which must change with the text:
// "one.txt\none.txt\0x\ntwo.txt\n" is 8 + 10 + 8 = 26 bytes. A final line feed ends a line and
// starts none, so "\none.txt\n\n" makes three categories. In the confined rows a file outside the
// tree keeps its number while a missing one takes none, so five lines can give four images. Those
// rows need /etc/hostname to exist on the machine, or its image line would count as missing.
const TreeCase TreeCases[] = {
    {"numbering: a missing image takes no number, a missing pack empties its category",
     "one.txt\n\ntwo.txt\nmissing.txt\n",
     {{Packs + "one.txt", "img/a.png\nimg/gone.png\nimg/b.png\n"},
      {Packs + "two.txt", "img/b.png"}},
     noExtra,
     false,
     {{"img/a.png", "img/b.png"}, {}, {"img/b.png"}, {}},
     {{Issue::ImageMissing, 1, 2}, {Issue::PackUnreadable, 4, 0}}},
    {"carriage returns before line feeds and at the end are dropped, others kept",
     "one.txt\r\ntwo.txt\r",
     {{Packs + "one.txt", "img/a.png\r\nimg/b.png\r\r\n"}, {Packs + "two.txt", "img/b.png\r"}},
     noExtra,
     false,
     {{"img/a.png"}, {"img/b.png"}},
     {{Issue::ControlCharacter, 1, 2}, {Issue::ImageMissing, 1, 2}}},
    {"empty lines: an empty pack list line is the packs folder, an empty image line no file",
     "\none.txt\n\n",
     {{Packs + "one.txt", "img/a.png\n\nimg/b.png\n"}},
     noExtra,
     false,
     {{}, {"img/a.png", "img/b.png"}, {}},
     {{Issue::ImageMissing, 2, 2}}},
    {"a folder named as an image keeps its number",
     "one.txt\n",
     {{Packs + "one.txt", "img\nimg/a.png\n"}},
     noExtra,
     false,
     {{"img", "img/a.png"}},
     {}},
    {"a NUL names no file, though the name before it exists",
     std::string("one.txt\none.txt\0x\ntwo.txt\n", 26),
     {{Packs + "one.txt", std::string("img/a.png\0junk\nimg/b.png\n", 25)},
      {Packs + "two.txt", "img/a.png\n"}},
     noExtra,
     false,
     {{"img/b.png"}, {}, {"img/a.png"}},
     {{Issue::ImageNameHasNul, 1, 1}, {Issue::PackNameHasNul, 2, 0}}},
    {"other control characters are said and the line used as written",
     "one.txt\n",
     {{Packs + "one.txt", "img/tab\t.png\nimg/esc\x1b.png\nimg/bell\a.png\n"}},
     controlNames,
     false,
     {{"img/tab\t.png", "img/esc\x1b.png"}},
     {{Issue::ControlCharacter, 1, 1},
      {Issue::ControlCharacter, 1, 2},
      {Issue::ControlCharacter, 1, 3},
      {Issue::ImageMissing, 1, 3}}},
    {"confined: pack list lines leaving the tree make empty categories",
     "../../../../outside.txt\n/etc/hostname\nsub/../one.txt\none.txt\n",
     {{Packs + "one.txt", "img/a.png\n"}},
     outsideFiles,
     true,
     {{}, {}, {}, {"img/a.png"}},
     {{Issue::PackOutsideTree, 1, 0},
      {Issue::PackOutsideTree, 2, 0},
      {Issue::PackOutsideTree, 3, 0}}},
    {"confined: images leaving the tree keep their number but are not to be read",
     "one.txt\n",
     {{Packs + "one.txt", "../outside.png\nimg/a.png\n../gone.png\n/etc/hostname\nimg/b.png\n"}},
     outsideFiles,
     true,
     {{"../outside.png", "img/a.png", "/etc/hostname", "img/b.png"}},
     {{Issue::ImageOutsideTree, 1, 1},
      {Issue::ImageMissing, 1, 3},
      {Issue::ImageOutsideTree, 1, 4}},
     {{false, true, false, true}}},
    {"confined: links leading out are refused as lines leaving the tree, links inside followed",
     "out.txt\nin.txt\n",
     {{Packs + "one.txt", "img/out.png\nimg/in.png\nimg/a.png\n"}},
     linkedFiles,
     true,
     {{}, {"img/out.png", "img/in.png", "img/a.png"}},
     {{Issue::PackOutsideTree, 1, 0}, {Issue::ImageOutsideTree, 2, 1}},
     {{}, {false, true, true}}},
    {"not confined: the editor follows every link",
     "out.txt\nin.txt\n",
     {{Packs + "one.txt", "img/out.png\n"}},
     linkedFiles,
     false,
     {{"img/a.png"}, {"img/out.png"}},
     {}},
    {"not confined: the editor reads them as they are",
     "../../../../outside.txt\n",
     {},
     outsideFiles,
     false,
     {{"img/a.png"}},
     {}},
    {"a pipe as pack file is refused without waiting; as an image it is numbered, not opened",
     "fifo.txt\none.txt\n",
     {{Packs + "one.txt", "img/fifo.png\n"}},
     fifoPack,
     false,
     {{}, {"img/fifo.png"}},
     {{Issue::PackUnreadable, 1, 0}}},
    {"devices as pack files are refused",
     "zero.txt\nurandom.txt\npagemap.txt\n",
     {},
     devicePacks,
     false,
     {{}, {}, {}},
     {{Issue::PackUnreadable, 1, 0}, {Issue::PackUnreadable, 2, 0}, {Issue::PackUnreadable, 3, 0}}},
    {"a pack file beyond the bound is refused, one at it is read",
     "big.txt\nfull.txt\n",
     {},
     oversizedPack,
     false,
     {{}, {"img/a.png"}},
     {{Issue::PackUnreadable, 1, 0}, {Issue::ImageUnchecked, 2, 2}}},
    {"a long line is quoted cut",
     "one.txt\n",
     {{Packs + "one.txt", LongLine + "\n"}},
     noExtra,
     false,
     {{}},
     {{Issue::ImageUnchecked, 1, 1}}},
};

TEST(PackList, ReadsAndNumbersAsTheEditor) {
  for (const TreeCase& c : TreeCases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir dir;
    // One level below the temporary folder, so that files outside the tree still lie within this
    // row's own folder.
    const fs::path root = dir / "tree";
    fs::create_directories(root / fs::path(packlist::PackListPath).parent_path());
    // Lets "sub/../one.txt" resolve to a real pack, so its refusal in the confined row comes from
    // the way it is written and not from a missing file.
    fs::create_directories(root / Packs / "sub");
    fs::create_directories(root / "img");
    testfiles::writeBytes(root / "img/a.png", "");
    testfiles::writeBytes(root / "img/b.png", "");
    testfiles::writeBytes(root / packlist::PackListPath, c.list);
    for (const auto& [name, bytes] : c.files) testfiles::writeBytes(root / name, bytes);
    // A fatal assertion inside `extra` returns only from that function; without this check the row
    // would go on with a half-made tree.
    ASSERT_NO_FATAL_FAILURE(c.extra(root));

    std::vector<packlist::Problem> problems;
    const std::vector<packlist::Category> categories = packlist::read(
        {root, c.confined}, [&](const packlist::Problem& p) { problems.push_back(p); });

    std::vector<std::vector<std::string>> images;
    std::vector<std::vector<bool>> inTree;
    bool allInTree = true;
    for (const packlist::Category& category : categories) {
      images.emplace_back();
      inTree.emplace_back();
      for (const packlist::Image& image : category.images) {
        const std::string path = image.path.string();
        const std::string prefix = root.string() + "/";
        // Cuts the root off only where the path starts with it: root/img/a.png becomes img/a.png,
        // and root/../outside.png becomes ../outside.png because the path is not normalised. An
        // absolute line such as /etc/hostname is left whole.
        images.back().push_back(path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path);
        inTree.back().push_back(image.inTree);
        allInTree = allInTree && image.inTree;
      }
    }
    EXPECT_EQ(images, c.images);
    // Unconfined rows take this branch even where a link leads out of the tree: without
    // confinement such an image still counts as inside.
    if (c.inTree.empty()) {
      EXPECT_TRUE(allInTree);
    } else {
      EXPECT_EQ(inTree, c.inTree);
    }
    std::vector<Said> said;
    for (const packlist::Problem& p : problems) said.emplace_back(p.issue, p.category, p.line);
    EXPECT_EQ(said, c.problems);
  }
}

// The table compares only issue, category and line; this test checks the remaining fields.
// Problems come in reading order: both lines of the first pack, then the second line of the pack
// list.
TEST(PackList, ProblemsCarryTheirLinesCutAndTheirPack) {
  testfiles::TempDir dir;
  fs::create_directories(dir / Packs);
  fs::create_directories(dir / "img");
  fs::create_directories(fs::path(dir / packlist::PackListPath).parent_path());
  testfiles::writeBytes(dir / packlist::PackListPath, "one.txt\n" + LongLine + "\n");
  testfiles::writeBytes(dir / (Packs + "one.txt"), "gone\nimg/" + LongLine + "\n");
  std::vector<packlist::Problem> problems;
  packlist::read({dir.path(), false}, [&](const packlist::Problem& p) { problems.push_back(p); });
  // Fatal, since the lines below index the vector.
  ASSERT_EQ(problems.size(), 3u);
  EXPECT_EQ(problems[0].issue, Issue::ImageMissing);
  EXPECT_EQ(problems[0].text, "gone");
  EXPECT_FALSE(problems[0].cut);
  EXPECT_EQ(problems[0].pack, "one.txt");
  EXPECT_EQ(problems[1].issue, Issue::ImageUnchecked);
  // The bound applies to the whole line, so the folder name uses up four bytes of it and nine are
  // cut from the end.
  EXPECT_EQ(problems[1].text, ("img/" + LongLine).substr(0, packlist::MaxQuotedBytes));
  EXPECT_TRUE(problems[1].cut);
  EXPECT_EQ(problems[1].refusal.error, ENAMETOOLONG);
  EXPECT_EQ(problems[2].issue, Issue::PackUnreadable);
  // The long line is a pack's name here, not a line within a pack, so the line is 0 and the quoted
  // text is the name itself.
  EXPECT_EQ(problems[2].line, 0u);
  EXPECT_TRUE(problems[2].cut);
}

TEST(PackList, LinesBeyondTheBoundsAreLeftOutAndSaidOnce) {
  testfiles::TempDir dir;
  fs::create_directories(dir / Packs);
  fs::create_directories(fs::path(dir / packlist::PackListPath).parent_path());
  // Every category reads the same pack; together they hold more lines than the bound.
  const std::size_t perPack = packlist::MaxImageLines / 4 + 1;
  std::string pack;
  // A folder counts as an image and takes a number, so no image files are needed; but img has to
  // exist before the read, or every line would be missing. At four bytes a line the pack must also
  // stay within MaxListBytes.
  for (std::size_t i = 0; i < perPack; ++i) pack += "img\n";
  fs::create_directories(dir / "img");
  testfiles::writeBytes(dir / (Packs + "one.txt"), pack);
  std::string list;
  for (std::size_t i = 0; i < packlist::MaxCategories + 3; ++i) list += "one.txt\n";
  testfiles::writeBytes(dir / packlist::PackListPath, list);

  std::vector<Said> said;
  const std::vector<packlist::Category> categories = packlist::read(
      {dir.path(), false},
      [&](const packlist::Problem& p) { said.emplace_back(p.issue, p.category, p.line); });

  ASSERT_EQ(categories.size(), packlist::MaxCategories);
  std::size_t numbered = 0;
  for (const packlist::Category& category : categories) numbered += category.images.size();
  EXPECT_EQ(numbered, packlist::MaxImageLines);
  EXPECT_EQ(categories[3].images.size(), packlist::MaxImageLines - 3 * perPack);
  // The categories after the fourth name the same pack but get no images and add no report of
  // their own.
  const std::vector<Said> expected = {
      {Issue::TooManyLines, 4, packlist::MaxImageLines - 3 * perPack + 1},
      {Issue::TooManyLines, packlist::MaxCategories + 1, 0}};
  EXPECT_EQ(said, expected);
}

TEST(PackList, APackListThatCannotBeReadThrows) {
  const struct {
    const char* name;
    void (*make)(const fs::path& list);
  } cases[] = {
      {"missing", [](const fs::path&) {}},
      {"folder", [](const fs::path& list) { fs::create_directory(list); }},
      {"pipe", [](const fs::path& list) { ASSERT_EQ(::mkfifo(list.c_str(), 0600), 0); }},
      {"/dev/zero", [](const fs::path& list) { fs::create_symlink("/dev/zero", list); }},
      {"beyond the bound",
       [](const fs::path& list) {
         // One byte over the bound, and made of valid empty lines, so only the size can be the
         // reason to refuse it.
         testfiles::writeBytes(list, std::string(packlist::MaxListBytes + 1, '\n'));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testfiles::TempDir dir;
    const fs::path list = dir / packlist::PackListPath;
    fs::create_directories(list.parent_path());
    ASSERT_NO_FATAL_FAILURE(c.make(list));
    try {
      // Without a pack list there is nothing to number, so the failure is an exception and not a
      // reported problem. An exception of another type is not caught here and fails the test.
      packlist::read({dir.path(), true}, nullptr);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.rfind("cannot read the pack list ", 0), 0u) << message;
      // The message has to stay on one line.
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
  }
}

TEST(PackList, DevicesEverywhereNeitherBlockNorGrowMemory) {
  testfiles::TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / Packs);
  fs::create_directories(fs::path(root / packlist::PackListPath).parent_path());
  testfiles::writeBytes(root / packlist::PackListPath, "zero.txt\none.txt\n");
  fs::create_symlink("/dev/zero", root / (Packs + "zero.txt"));
  testfiles::writeBytes(root / (Packs + "one.txt"), "zero.png\n");
  fs::create_symlink("/dev/zero", root / "zero.png");
  // Runs in a child process, so a read that never ends or keeps allocating is held apart from the
  // test run, and the outcome comes back as text.
  const datatest::ChildResult result = datatest::runInChild([&root] {
    return datatest::withinMemoryBound([&root] {
      // No callback is given although the first pack is refused, so the reader must also cope with
      // having nobody to report to.
      const std::vector<packlist::Category> categories = packlist::read({root, true}, nullptr);
      return std::to_string(categories.size()) + " " + std::to_string(categories[1].images.size());
    });
  });
  EXPECT_TRUE(result.finished) << result.signal << " " << result.text;
  // Two categories, the refused pack keeping its place as an empty one, and one image in the
  // second: the link to the device is numbered though it leads out of the tree.
  EXPECT_EQ(result.text, "2 1");
}

TEST(PngHeader, ReadsTheSizeFromTheHeaderOnly) {
  // The length is given because these byte strings may hold NULs, at which a plain literal would
  // end; the signature has none, but the chunk header starts with three.
  const std::string signature("\x89PNG\r\n\x1a\n", 8);
  const std::string ihdr = std::string("\0\0\0\x0dIHDR", 8);
  // Eight bytes of signature, eight of chunk length and type, then width and height, four bytes
  // each with the highest first: "\0\0\x40\0" is 0x4000 = 16384. So 24 bytes are enough and
  // "short" has 20. The other refused rows hold at least 24, so they fail for their content and
  // not their length.
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
    std::uint32_t width, height;
  } cases[] = {
      {"brick", signature + ihdr + std::string("\0\0\0\x30\0\0\0\x30", 8), true, 48, 48},
      {"huge, rest of the file missing",
       signature + ihdr + std::string("\0\0\x40\0\x7f\xff\xff\xff", 8), true, 16384, 0x7fffffff},
      {"short", signature + ihdr + std::string("\0\0\0\x30", 4), false, 0, 0},
      {"no signature", "GIF89a" + std::string(20, '\0'), false, 0, 0},
      {"another first chunk", signature + std::string("\0\0\0\x0dIDAT", 8) + std::string(8, '\1'),
       false, 0, 0},
      {"wrong IHDR length", signature + std::string("\0\0\0\x0eIHDR", 8) + std::string(8, '\1'),
       false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<pngheader::PngSize> size = pngheader::readSize(c.bytes);
    ASSERT_EQ(size.has_value(), c.valid);
    // Refused rows have no size to compare; the zeros in their width and height are only fillers.
    if (!size) continue;
    EXPECT_EQ(size->width, c.width);
    EXPECT_EQ(size->height, c.height);
  }
}

}  // namespace
