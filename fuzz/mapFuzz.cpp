/*
 * Runs quellon-grid's convert in-process on prepared files and reports an open in a folder no
 * conversion may read from. The map folder, the folder beside it and the inotify watch are made at
 * the first call of mapSpace() and shared by the functions here. A target writes its input with
 * writeMap, passes the path to convert, by name or as standard input, and then calls
 * checkNothingOutsideOpened, which reads the events queued since the previous call.
 * runFixedCasesOnce takes the same path with a table of inputs and expected statuses, and leaves
 * later calls nothing to do.
 */
#include "mapFuzz.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "gridTool/commands/convert.h"
#include "gridTool/tiledMap.h"

namespace mapfuzz {

using toolfuzz::check;
using toolfuzz::Outcome;

namespace {

// Makes the process's standard input the file, and its working folder the file's folder, while
// it lives.
class StandardInput {
 public:
  // The old input and folder are saved before either is replaced, and the file is opened before
  // chdir, so a relative path still resolves against the old folder. A folder can be opened
  // read-only too, so it passes here and fails only when the command reads it.
  explicit StandardInput(const fs::path& file)
      : savedInput_(::dup(STDIN_FILENO)), savedFolder_(::open(".", O_PATH | O_CLOEXEC)) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    check(savedInput_ >= 0 && savedFolder_ >= 0 && fd >= 0 &&
              ::dup2(fd, STDIN_FILENO) == STDIN_FILENO && ::chdir(file.parent_path().c_str()) == 0,
          "cannot read standard input from " + file.string());
    ::close(fd);
  }
  // Runs when convert returns, so a later run, or a read of a relative path, finds the process as
  // it was.
  ~StandardInput() {
    check(::dup2(savedInput_, STDIN_FILENO) == STDIN_FILENO && ::fchdir(savedFolder_) == 0,
          "cannot restore standard input and the working folder");
    ::close(savedInput_);
    ::close(savedFolder_);
  }
  StandardInput(const StandardInput&) = delete;
  StandardInput& operator=(const StandardInput&) = delete;

 private:
  int savedInput_;
  int savedFolder_;
};

// An empty read counts as a missing tileset, so a wrong QUELLON_FUZZ_TILESETS is reported during
// set-up and not as a refused conversion later.
void copyTileset(const char* name, const fs::path& to) {
  const std::string bytes = toolfuzz::readFile(fs::path(QUELLON_FUZZ_TILESETS) / name);
  check(!bytes.empty(), std::string("no tileset ") + name + " in " + QUELLON_FUZZ_TILESETS);
  toolfuzz::writeFile(to / name, bytes);
}

}  // namespace

MapSpace::MapSpace()
    : maps(toolfuzz::workspace().file("maps")), outside(toolfuzz::workspace().file("outside")) {
  fs::create_directories(maps / "folder.tsx");
  fs::create_directories(outside);
  for (const fs::path& folder : {maps, outside}) {
    copyTileset("quellon-bricks.tsx", folder);
    copyTileset("quellon-bricks.tsj", folder);
  }
  toolfuzz::writeFile(maps / "own.tsx", "");
  toolfuzz::writeFile(maps / "own.tsj", "");
  fs::create_symlink("own.tsj", maps / "own.json");
  fs::create_symlink("../outside/quellon-bricks.tsx", maps / "up.tsx");
  fs::create_symlink(outside / "quellon-bricks.tsx", maps / "absolute.tsx");
  // The watch comes after the last write to the outside folder, or the set-up's own opens would be
  // reported as a conversion's. IN_NONBLOCK makes a read of an empty queue return at once with
  // EAGAIN, which checkNothingOutsideOpened relies on.
  watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  check(watch >= 0 && ::inotify_add_watch(watch, outside.c_str(), IN_OPEN) >= 0,
        std::string("cannot watch the folder beside the maps: ") + std::strerror(errno));
}

MapSpace::~MapSpace() {
  if (watch >= 0) ::close(watch);
}

MapSpace& mapSpace() {
  static MapSpace space;
  return space;
}

fs::path writeMap(std::string_view map, std::optional<std::string_view> tileset) {
  const MapSpace& space = mapSpace();
  const std::size_t first = map.find_first_not_of(" \t\r\n");
  const bool json = first != std::string_view::npos && map[first] == '{';
  const fs::path path = space.maps / (json ? "map.tmj" : "map.tmx");
  toolfuzz::writeFile(path, map);
  // Both files are rewritten on each call, with nothing when there is no tileset, so one input
  // never sees the tileset of the one before. The link own.json follows own.tsj.
  toolfuzz::writeFile(space.maps / "own.tsx", tileset.value_or(""));
  toolfuzz::writeFile(space.maps / "own.tsj", tileset.value_or(""));
  return path;
}

Outcome convert(const std::string& input, const std::string& output, const std::string& to,
                std::size_t problemLimit, const fs::path& standardInput) {
  gridtool::ConvertOptions options;
  options.input = input;
  options.output = output;
  options.to = to;
  // Declared outside the if so that the redirection lasts until run has returned. With an empty
  // path the process keeps its own standard input and folder.
  std::optional<StandardInput> redirected;
  if (!standardInput.empty()) redirected.emplace(standardInput);
  return toolfuzz::run(
      "convert " + input + " " + output + (to.empty() ? "" : " --to " + to),
      [&options](const gridtool::Context& c) { return gridtool::runConvert(options, c); },
      problemLimit);
}

// IN_OPEN also reports a file reached through a link in the map folder, since the watch is on the
// folder that holds it. Only the first queued event is named. Its len is 0 when the folder itself
// was opened, and then there is no name to read.
void checkNothingOutsideOpened(const std::string& what) {
  alignas(inotify_event) char events[4096];
  const ssize_t length = ::read(mapSpace().watch, events, sizeof events);
  if (length > 0) {
    const auto* event = reinterpret_cast<const inotify_event*>(events);
    toolfuzz::fail(what + " opened " +
                   (mapSpace().outside / (event->len != 0 ? event->name : "")).string() +
                   ", outside the map's folder");
  }
  check(
      length < 0 && errno == EAGAIN,
      std::string("cannot read the watch of the folder beside the maps: ") + std::strerror(errno));
}

void runFixedCasesOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const MapSpace& space = mapSpace();
  const fs::path level = toolfuzz::workspace().old;
  const fs::path written = toolfuzz::workspace().file("written");
  fs::create_directories(written / "folder.tmj");
  fs::create_directories(written / "folder.grid");
  const std::string map = (written / "level.tmj").string();
  const fs::path hugeMap = space.maps / "huge.tmj";
  // Two braces around 1048576 spaces, 1048578 bytes in all. The table expects another status for
  // it as a file than on standard input.
  toolfuzz::writeFile(hugeMap, "{" + std::string(std::size_t{1} << 20, ' ') + "}");
  const fs::path hugeLevel = space.maps / "huge.grid";
  toolfuzz::writeFile(hugeLevel, "0 0 1 0" + std::string(std::size_t{3} << 19, ' ') + "\n");
  // A map whose external tileset is own.json, the link to own.tsj, which a conversion to
  // own.json would write over.
  const fs::path ownMap = space.maps / "fixed-own.tmx";
  // Replaces the empty own.tsj from the set-up, so that own.json leads to a usable tileset. It
  // stays until the next writeMap.
  toolfuzz::writeFile(space.maps / "own.tsj",
                      toolfuzz::readFile(fs::path(QUELLON_FUZZ_TILESETS) / "quellon-bricks.tsj"));
  // One tile and 299 empty cells make the 300 that a 20 by 15 layer needs. With firstgid 1, the 1
  // is the tileset's first tile.
  std::string tiles = "1";
  for (int cell = 1; cell < 300; ++cell) tiles += ",0";
  toolfuzz::writeFile(ownMap,
                      "<map orientation=\"orthogonal\" width=\"20\" height=\"15\" tilewidth=\"48\" "
                      "tileheight=\"48\"><tileset firstgid=\"1\" source=\"own.json\"/><layer "
                      "name=\"Bricks\" width=\"20\" height=\"15\"><data encoding=\"csv\">" +
                          tiles + "</data></layer></map>");
  // Beside a map written, the tileset's image as a link, as other bytes, and as the level read.
  for (const char* folder : {"linked", "other", "read"}) fs::create_directories(written / folder);
  // The link leads into the watched folder, so following it would show up in the check at the end
  // as well as in the status.
  fs::create_symlink(space.outside / "quellon-bricks.tsx",
                     written / "linked" / gridtool::tiled::AtlasFile);
  toolfuzz::writeFile(written / "other" / gridtool::tiled::AtlasFile, "other bytes");
  toolfuzz::writeFile(written / "read" / gridtool::tiled::AtlasFile, toolfuzz::readFile(level));

  // In order: the first writes the map the others read. Status -1: any the command may end with.
  const struct {
    std::string input;
    std::string output;
    // Empty leaves --to out. The rows then expect success for outputs such as level.tmx and
    // level.grid, and trouble for "-" and level.png.
    std::string to;
    fs::path standardInput;
    int status;
  } cases[] = {
      {level.string(), map, "", {}, gridtool::ExitSuccess},
      {level.string(), (written / "level.tmx").string(), "", {}, gridtool::ExitSuccess},
      {level.string(), (written / "level.json").string(), "", {}, gridtool::ExitSuccess},
      {map, (written / "level.grid").string(), "", {}, gridtool::ExitSuccess},
      {map, "-", "png", {}, gridtool::ExitTrouble},
      {map, "-", "", {}, gridtool::ExitTrouble},
      {map, (written / "level.png").string(), "", {}, gridtool::ExitTrouble},
      {(written / "level.png").string(), "-", "grid", {}, gridtool::ExitTrouble},
      {map, map, "", {}, gridtool::ExitTrouble},
      {(written / "missing.tmj").string(), "-", "grid", {}, gridtool::ExitTrouble},
      {(written / "folder.tmj").string(), "-", "grid", {}, gridtool::ExitTrouble},
      {(written / "missing.grid").string(), "-", "tmj", {}, gridtool::ExitTrouble},
      {(written / "folder.grid").string(), "-", "tmx", {}, gridtool::ExitTrouble},
      {level.string(), (written / "missing/level.tmj").string(), "", {}, gridtool::ExitTrouble},
      {"-", "-", "grid", written, gridtool::ExitTrouble},
      {hugeMap.string(), "-", "grid", {}, gridtool::ExitFound},
      {"-", "-", "grid", hugeMap, gridtool::ExitTrouble},
      {"-", "-", "tmj", hugeLevel, -1},
      {"-", "-", "tmx", level, gridtool::ExitSuccess},
      {"-", "-", "grid", map, gridtool::ExitSuccess},
      {ownMap.string(), "-", "grid", {}, gridtool::ExitSuccess},
      {ownMap.string(), (space.maps / "own.json").string(), "", {}, gridtool::ExitTrouble},
      {level.string(), (written / "linked/level.tmj").string(), "", {}, gridtool::ExitTrouble},
      {level.string(), (written / "other/level.tmj").string(), "", {}, gridtool::ExitSuccess},
      {"-", (written / "read/level.tmx").string(), "",
       written / "read" / gridtool::tiled::AtlasFile, gridtool::ExitTrouble},
  };
  for (const auto& c : cases) {
    const Outcome outcome =
        convert(c.input, c.output, c.to, level::DefaultProblemLimit, c.standardInput);
    check(c.status < 0 || outcome.status == c.status,
          "convert " + c.input + " " + c.output + " --to " + c.to + " ended with " +
              std::to_string(outcome.status) + ":\n" + outcome.err);
  }
  // Compared with convert's own output for the level, not with the file's bytes, so the level read
  // need not be in the saved form itself.
  check(toolfuzz::readFile(written / "level.grid") == convert(level.string(), "-", "grid").out,
        "the level converted to a map file and back is not the level");
  std::error_code ignored;
  fs::remove(hugeMap, ignored);
  fs::remove(hugeLevel, ignored);
  checkNothingOutsideOpened("the fixed conversions");
}

}  // namespace mapfuzz
