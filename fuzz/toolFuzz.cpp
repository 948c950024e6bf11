/*
 * Keeps one temporary workspace per process and runs the tool's commands inside the fuzzer against
 * it. The first call of workspace() makes the folder, writes a small runtime tree, loads its packs
 * and builds the renderer, and later inputs reuse them all. run() lends packs and renderer to a
 * command through a Context and gives back its status and captured output, which checkJsonArray
 * can then test. A check that does not hold ends in fail(), so callers need no error path.
 */
#include "toolFuzz.h"

#include <cairo.h>
#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "data/brickCatalogue.h"

namespace toolfuzz {

void fail(const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, what.c_str());
  // Abort raises a signal that libFuzzer reports as a crash, keeping the input; a normal return
  // would let the run go on.
  std::abort();
}

void check(bool condition, const std::string& what) {
  if (!condition) fail(what);
}

void writeFile(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing before the test pushes out buffered bytes, so a write that fails only at that point is
  // caught too.
  out.close();
  check(!out.fail(), "cannot write " + path.string());
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

namespace {

void drawBrick(const fs::path& path, double red, double green, double blue) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 48, 48);
  cairo_t* cr = cairo_create(surface);
  // The new surface is fully transparent, so the 44-pixel square leaves a clear border 2 pixels
  // wide around a translucent fill.
  cairo_set_source_rgba(cr, red, green, blue, 0.8);
  cairo_rectangle(cr, 2, 2, 44, 44);
  cairo_fill(cr);
  cairo_destroy(cr);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  check(status == CAIRO_STATUS_SUCCESS, "cannot draw " + path.string());
}

fs::path makeFolder() {
  const fs::path base =
      ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::string pattern = (base / "quellon-toolfuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the string then holds the new folder's path.
  check(::mkdtemp(pattern.data()) != nullptr, "cannot make a temporary folder");
  return pattern;
}

// Writes the runtime tree and gives its root.
fs::path makeTree(const fs::path& folder) {
  const fs::path tree = folder / "tree";
  fs::create_directories(tree / fs::path(catalogue::PackListPath).parent_path());
  fs::create_directories(tree / catalogue::PacksFolder);
  fs::create_directories(tree / "bricks");
  writeFile(tree / catalogue::PackListPath, "plain.txt\nwide.txt\nmissing.txt\n");
  writeFile(tree / catalogue::PacksFolder / "plain.txt",
            "bricks/blue.png\nbricks/notAnImage.png\nbricks/gone.png\n");
  // Lines end in CR LF here and in LF alone in plain.txt, so the loader meets both.
  writeFile(tree / catalogue::PacksFolder / "wide.txt", "bricks/left.png\r\nbricks/right.png\r\n");
  drawBrick(tree / "bricks/blue.png", 0.1, 0.3, 0.9);
  drawBrick(tree / "bricks/left.png", 0.9, 0.8, 0.1);
  drawBrick(tree / "bricks/right.png", 0.8, 0.7, 0.1);
  writeFile(tree / "bricks/notAnImage.png", "not a picture\n");
  return tree;
}

}  // namespace

Workspace::Workspace()
    : folder(makeFolder()),
      tree(makeTree(folder)),
      old(folder / "old.grid"),
      packs(level::loadBrickPacks(tree)) {
  // Packs count from 1 and their images from 0: "1 0" is blue.png, "2 0" and "2 1" are the halves
  // from wide.txt.
  writeFile(old, "0 0 1 0\n0 5 2 0\n0 6 2 1\n3 19 2 0\n14 19 1 1\n");
  renderer.emplace(packs);
}

Workspace::~Workspace() {
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

Workspace& workspace() {
  static Workspace space;
  return space;
}

TwoLevels splitLevels(std::string_view input) {
  // An input ending in the separator gives an empty second level, not nullopt. Both views point
  // into the input, which must outlive them.
  const std::size_t at = input.find(LevelSeparator);
  if (at == std::string_view::npos) return {input, std::nullopt};
  return {input.substr(0, at), input.substr(at + LevelSeparator.size())};
}

Outcome run(const std::string& what, const std::function<int(const gridtool::Context&)>& command,
            std::size_t problemLimit) {
  Workspace& space = workspace();
  std::ostringstream out;
  std::ostringstream err;
  gridtool::Context context{out, err, problemLimit};
  context.packs = &space.packs;
  context.renderer = &*space.renderer;
  // Stays the result when the command throws std::runtime_error, whose handler must come before
  // that of its base, std::exception.
  int status = gridtool::ExitTrouble;
  try {
    status = command(context);
  } catch (const std::runtime_error& error) {
    err << error.what() << '\n';
  } catch (const std::exception& error) {
    fail(what + " threw " + error.what());
  }
  check(status == gridtool::ExitSuccess || status == gridtool::ExitFound ||
            status == gridtool::ExitTrouble,
        "exit status " + std::to_string(status) + " from " + what);
  return {status, out.str(), err.str()};
}

void checkJsonArray(const Outcome& outcome, const std::string& what) {
  if (outcome.status == gridtool::ExitTrouble) return;
  // With exceptions off, bad JSON gives a discarded value, which is no array; text after the
  // array, as in "[] []", fails too.
  const nlohmann::json document = nlohmann::json::parse(outcome.out, nullptr, false);
  check(document.is_array(), what + " wrote no JSON array:\n" + outcome.out);
}

}  // namespace toolfuzz
