// libFuzzer target for quellon-grid's commands.
//
// Arbitrary bytes become a level file, and every command runs on it as the program would: check,
// show, info, diff, fmt --check, fmt, render -o, each in text and JSON where it has both. A crash,
// a sanitizer report, an escaping exception or a broken promise of the commands is a finding:
//   - every exit status is 0, 1 or 2;
//   - a level compared with itself is never different;
//   - a level that fmt rewrote is in the saved form and is the same level as before;
//   - a picture that render or diff says it wrote is a PNG file.
// The runtime tree is made once at start-up: two categories, one brick image each drawn with
// cairo (the second category a two-cell brick), a file that is no image and a missing one.
#include <cairo.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "data/brickCatalogue.h"
#include "gridTool/commandLine.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "gridToolFuzz: %s\n", what.c_str());
  std::abort();
}

void check(bool condition, const std::string& what) {
  if (!condition) fail(what);
}

void writeFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  check(!out.fail(), "cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void drawBrick(const fs::path& path, double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, red, green, blue, 0.8);
  cairo_rectangle(cr, 2, 2, 44, 44);
  cairo_fill(cr);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  check(status == CAIRO_STATUS_SUCCESS, "cannot draw " + path.string());
}

// The fuzzer's own folder, in memory-backed /dev/shm where it exists, with a runtime tree in
// "tree"; removed at exit. Only this process writes in it.
struct Workspace {
  fs::path folder;
  fs::path tree;
  fs::path level;
  fs::path copy;
  fs::path old;
  fs::path picture;

  Workspace() {
    const fs::path base =
        ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "quellon-gridtoolfuzz-XXXXXX").string();
    check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
    folder = pattern;
    tree = folder / "tree";
    level = folder / "level.grid";
    copy = folder / "copy.grid";
    old = folder / "old.grid";
    picture = folder / "picture.png";

    fs::create_directories(tree / fs::path(catalogue::PackListPath).parent_path());
    fs::create_directories(tree / catalogue::PacksFolder);
    fs::create_directories(tree / "bricks");
    writeFile(tree / catalogue::PackListPath, "plain.txt\nwide.txt\nmissing.txt\n");
    writeFile(tree / catalogue::PacksFolder / "plain.txt",
              "bricks/blue.png\nbricks/notAnImage.png\nbricks/gone.png\n");
    writeFile(tree / catalogue::PacksFolder / "wide.txt",
              "bricks/left.png\r\nbricks/right.png\r\n");
    drawBrick(tree / "bricks/blue.png", 0.1, 0.3, 0.9);
    drawBrick(tree / "bricks/left.png", 0.9, 0.8, 0.1);
    drawBrick(tree / "bricks/right.png", 0.8, 0.7, 0.1);
    writeFile(tree / "bricks/notAnImage.png", "not a picture\n");
    writeFile(old, "0 0 1 0\n0 5 2 0\n0 6 2 1\n3 19 2 0\n14 19 1 1\n");
  }
  ~Workspace() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;
};

Workspace& workspace() {
  static Workspace space;
  return space;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(std::initializer_list<std::string> arguments) {
  std::vector<std::string> words{"quellon-grid", "--data", workspace().tree.string()};
  words.insert(words.end(), arguments);
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  argv.push_back(nullptr);
  std::ostringstream out;
  std::ostringstream err;
  const gridtool::Installation installation{"/proc/self/exe", "share/none"};
  const int status =
      gridtool::runGridTool(static_cast<int>(words.size()), argv.data(), installation, out, err);
  std::string command;
  for (const std::string& word : arguments) command += " " + word;
  check(status == 0 || status == 1 || status == 2,
        "exit status " + std::to_string(status) + " from" + command);
  return {status, out.str(), err.str()};
}

bool isPng(const fs::path& path) {
  return readFile(path).rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Workspace& space = workspace();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  writeFile(space.level, bytes);
  const std::string level = space.level.string();
  const std::string copy = space.copy.string();
  const std::string old = space.old.string();
  const std::string picture = space.picture.string();

  run({"check", level});
  run({"check", "--strict", "--format", "json", level, old});
  run({"show", level});
  run({"info", level});
  run({"info", "--format", "json", level});
  run({"fmt", "--check", level});

  const Outcome same = run({"diff", level, level});
  check(same.status != 1 && same.out.empty(), "a level differs from itself");
  run({"diff", "--format", "json", old, level});

  std::error_code ignored;
  fs::remove(space.picture, ignored);
  if (run({"diff", level, old, "-o", picture}).status != 2)
    check(isPng(space.picture), "diff -o wrote no PNG file");
  fs::remove(space.picture, ignored);
  if (run({"render", level, "-o", picture}).status == 0)
    check(isPng(space.picture), "render wrote no PNG file");

  writeFile(space.copy, bytes);
  if (run({"fmt", copy}).status == 0) {
    check(run({"fmt", "--check", copy}).status == 0, "fmt's output is not in the saved form");
    const Outcome change = run({"diff", level, copy});
    check(change.status == 0, "fmt changed the level:\n" + change.out + change.err);
  } else {
    check(readFile(space.copy) == bytes, "a failed fmt changed the file");
  }
  return 0;
}
