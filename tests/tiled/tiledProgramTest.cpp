// The real Tiled of Debian, headless, on the maps convert writes: Tiled reads them, its own
// maps convert back to the same level, tmxrasterizer draws them as render draws the level, and
// with the extension tiled-setup installs Tiled opens and saves level files itself (maps whose
// tilesets are files of their own too), leaving alone whatever a level's folder holds at the
// names of its temporaries.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "gridToolProcess.h"
#include "level/picture.h"
#include "testFiles.h"
#include "tiledLevels.h"

namespace {

using namespace gridtooltest;
using namespace tiledtest;

constexpr std::uint32_t Background = 0x4f5049;

// Tiled run as a build pipeline runs it: no display (Qt's offscreen platform), a home of its own
// whose extensions folder holds what the test puts there, a temporary folder of its own, and the
// built quellon-grid first on the PATH.
class TiledProgram : public TiledWork {
 protected:
  void SetUp() override {
    if (!fs::exists("/usr/bin/tiled") || !fs::exists("/usr/bin/tmxrasterizer"))
      GTEST_SKIP() << "Tiled is not installed (Debian package tiled)";
    fs::create_directories(home / ".config/tiled/extensions");
    fs::create_directories(home / "runtime");
    ::chmod((home / "runtime").c_str(), 0700);
    fs::create_directories(temporaryFolder());
  }

  fs::path temporaryFolder() const { return home / "tmp"; }

  // `program` run in `cwd`; each of `environment` ("NAME=VALUE") is set after Tiled's own.
  Outcome tiledIn(const fs::path& cwd, const std::string& program,
                  const std::vector<std::string>& args,
                  const std::vector<std::string>& environment = {}) {
    const char* path = std::getenv("PATH");
    std::vector<std::string> settings{"HOME=" + home.path().string(),
                                      "XDG_RUNTIME_DIR=" + (home / "runtime").string(),
                                      "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                      "QT_QPA_PLATFORM=offscreen",
                                      "TMPDIR=" + temporaryFolder().string(),
                                      "PATH=" + fs::path(QUELLON_GRID_EXE).parent_path().string() +
                                          ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    settings.insert(settings.end(), environment.begin(), environment.end());
    return runProgram(program, args, cwd, settings);
  }

  Outcome tiled(const std::string& program, const std::vector<std::string>& args) {
    return tiledIn(work.path(), program, args);
  }

  // The extension as tiled-setup writes it, installed for the test's user.
  void installExtension() {
    ASSERT_TRUE(quietSuccess(run({"tiled-setup", "project"})));
    fs::copy_file(work / "project/extensions/quellon.js",
                  home / ".config/tiled/extensions/quellon.js",
                  fs::copy_options::overwrite_existing);
  }

  // What runs of Tiled left in the temporary folder, but for Tiled's own single-instance lock.
  std::vector<std::string> leftInTemporaryFolder() const {
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(temporaryFolder())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("qtsingleapp-tiled-", 0) != 0) left.push_back(name);
    }
    return left;
  }

  testfiles::TempDir home;
};

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(entry.path().filename().string());
  return names;
}

level::Picture picture(const fs::path& png) {
  level::Picture decoded = level::decodePng(testfiles::readBytes(png));
  EXPECT_FALSE(decoded.empty()) << png;
  return decoded;
}

// tmxrasterizer leaves the map's background colour out: a cell without a tile is transparent.
// Drawn over that colour, as Tiled shows the map, its picture must be render's, pixel for pixel.
void expectDrawnAsRenderDraws(const fs::path& rasterized, const fs::path& rendered) {
  const level::Picture tiled = picture(rasterized);
  const level::Picture quellon = picture(rendered);
  if (tiled.empty() || quellon.empty()) return;
  ASSERT_EQ(tiled.width(), quellon.width());
  ASSERT_EQ(tiled.height(), quellon.height());
  cairo_surface_t* surface = tiled.surface();
  const bool withAlpha = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  int differing = 0;
  for (int y = 0; y < tiled.height(); ++y) {
    for (int x = 0; x < tiled.width(); ++x) {
      const std::uint32_t argb = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
      const std::uint32_t alpha = withAlpha ? argb >> 24 : 0xff;
      std::uint32_t shown = tiled.pixel(x, y);
      if (alpha == 0) shown = Background;
      if ((alpha != 0 && alpha != 0xff) || shown != quellon.pixel(x, y)) {
        if (++differing <= 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): tmxrasterizer " << std::hex << argb
                        << ", render " << quellon.pixel(x, y);
      }
    }
  }
  EXPECT_EQ(differing, 0);
}

TEST_F(TiledProgram, ReadsTheMapsWritesThemBackAndDrawsThemAsRenderDoes) {
  for (const LevelCase& level : levelCases()) {
    SCOPED_TRACE(level.name);
    file("l.grid", level.grid);
    ASSERT_TRUE(quietSuccess(run({"render", "l.grid", "-o", "render.png"})));
    for (const auto& [format, other] : {std::pair{"tmj", "tmx"}, std::pair{"tmx", "tmj"}}) {
      SCOPED_TRACE(format);
      const std::string map = std::string("l.") + format;
      const std::string byTiled = std::string("tiled.") + other;
      ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", map})));
      const Outcome exported = tiled("tiled", {"--export-map", map, byTiled});
      ASSERT_EQ(exported.status, 0) << exported.err;
      // The map as Tiled itself writes it is the same level.
      ASSERT_TRUE(quietSuccess(run({"convert", byTiled, "back.grid"})));
      EXPECT_EQ(testfiles::readBytes(work / "back.grid"), savedForm(level.grid));

      const Outcome drawn = tiled("tmxrasterizer", {map, "tiled.png"});
      ASSERT_EQ(drawn.status, 0) << drawn.err;
      expectDrawnAsRenderDraws(work / "tiled.png", work / "render.png");
    }
  }
}

TEST_F(TiledProgram, TheExtensionOpensAndSavesLevelFiles) {
  // The project's extension, where Tiled's own command line looks for extensions.
  installExtension();
  const nlohmann::json project =
      nlohmann::json::parse(testfiles::readBytes(work / "project/quellon.tiled-project"));
  EXPECT_EQ(project["extensionsPath"], "extensions");
  EXPECT_TRUE(fs::is_regular_file(work / "project/quellon-bricks.png"));

  for (const LevelCase& level : levelCases()) {
    SCOPED_TRACE(level.name);
    file("l.grid", level.grid);
    const Outcome opened = tiled("tiled", {"--export-map", "l.grid", "opened.tmx"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    ASSERT_TRUE(quietSuccess(run({"convert", "opened.tmx", "opened.grid"})));
    EXPECT_EQ(testfiles::readBytes(work / "opened.grid"), savedForm(level.grid));
    // A map saved from Tiled names the tileset image beside the level, not a removed temporary.
    EXPECT_NE(
        testfiles::readBytes(work / "opened.tmx").find("<image source=\"quellon-bricks.png\""),
        std::string::npos);
    const Outcome saved = tiled("tiled", {"--export-map", "opened.tmx", "saved.grid"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(testfiles::readBytes(work / "saved.grid"), savedForm(level.grid));
    // Opened and saved by one Tiled.
    const Outcome both = tiled("tiled", {"--export-map", "l.grid", "both.grid"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_EQ(testfiles::readBytes(work / "both.grid"), savedForm(level.grid));
  }
  for (const auto& entry : fs::directory_iterator(work.path()))
    EXPECT_NE(entry.path().filename().string().front(), '.') << "left behind: " << entry.path();
  EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});

  // quellon-grid's own message in its concise form, each line as quellon-grid begins it (no
  // "Error: " before it) and without the quoted line and caret, and nothing written.
  file("refused.grid", "0 0 1 0\nnot a cell\n");
  const Outcome refused = tiled("tiled", {"--export-map", "refused.grid", "refused.tmj"});
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("\nrefused.grid:2:1: error: a number was expected, found 'not'"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(refused.err.find("not a cell"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("^~~"), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("Error: "), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(work / "refused.tmj"));
  const Outcome nowhere = tiled("tiled", {"--export-map", "opened.tmx", "missing/l.grid"});
  EXPECT_NE(nowhere.status, 0);
  EXPECT_NE(nowhere.err.find("cannot write 'missing/l.grid': its folder cannot be found"),
            std::string::npos)
      << nowhere.err;
  EXPECT_FALSE(fs::exists(work / "missing"));

  ASSERT_TRUE(quietSuccess(run({"convert", "l.grid", "layers.tmj"})));
  nlohmann::json map = nlohmann::json::parse(testfiles::readBytes(work / "layers.tmj"));
  map["layers"].push_back({{"type", "objectgroup"},
                           {"name", "Enemies"},
                           {"id", 2},
                           {"objects", nlohmann::json::array()},
                           {"opacity", 1},
                           {"visible", true},
                           {"x", 0},
                           {"y", 0}});
  file("layers.tmj", map.dump());
  const Outcome notLevel = tiled("tiled", {"--export-map", "layers.tmj", "layers.grid"});
  EXPECT_NE(notLevel.status, 0);
  // Named by the level being saved, not by the extension's temporary map.
  EXPECT_NE(notLevel.err.find("layers.grid: error: layer 'Enemies' is an object layer"),
            std::string::npos)
      << notLevel.err;
  EXPECT_EQ(notLevel.err.find(temporaryFolder().string()), std::string::npos) << notLevel.err;
  EXPECT_EQ(notLevel.err.find("<stdin>"), std::string::npos) << notLevel.err;
  EXPECT_FALSE(fs::exists(work / "layers.grid"));
}

// A tileset a designer keeps in a file of its own, named by a map saved as a level.
struct ExternalTilesetCase {
  const char* what;
  // From the work folder: the tileset file, and the folder of the map naming it.
  const char* tileset;
  const char* mapFolder;
  // How the map names the tileset; when `link` is set, a link there leads to the tileset.
  const char* source;
  bool link;
  // Empty: the level is saved; else quellon-grid's message, after "LEVEL: error: ".
  const char* refused;
};

// Tiled names the tilesets of the map it writes from wherever it writes it: saved through the
// extension, a map's tileset is read where the map would find it beside the level, and one
// outside the level's folder is refused as quellon-grid refuses it there.
TEST_F(TiledProgram, TheExtensionSavesMapsWithTheirTilesetsInFilesOfTheirOwn) {
  installExtension();
  const std::string level = levelCases()[0].grid;
  const std::string before = "0 0 2 0\n";
  // The tileset convert embeds, as a file of its own in JSON, and that file as Tiled writes it
  // in XML.
  fs::create_directories(work / "made");
  file("made/level.grid", level);
  ASSERT_TRUE(quietSuccess(run({"convert", "made/level.grid", "made/level.tmj"})));
  nlohmann::json map = nlohmann::json::parse(testfiles::readBytes(work / "made/level.tmj"));
  nlohmann::json tileset = map["tilesets"][0];
  tileset.erase("firstgid");
  tileset["type"] = "tileset";
  tileset["version"] = "1.8";
  tileset["tiledversion"] = "1.8.2";
  file("made/bricks.tsj", tileset.dump(1));
  const Outcome exported =
      tiled("tiled", {"--export-tileset", "made/bricks.tsj", "made/bricks.tsx"});
  ASSERT_EQ(exported.status, 0) << exported.err;
  ASSERT_NE(testfiles::readBytes(work / "made/bricks.tsx").find("<tileset "), std::string::npos);

  const ExternalTilesetCase cases[] = {
      {"a .tsj beside the level", "levels/bricks.tsj", "levels", "bricks.tsj", false, ""},
      {"a .tsx beside the level", "levels/bricks.tsx", "levels", "bricks.tsx", false, ""},
      {"a .tsx in a folder beneath the level's", "levels/tilesets/bricks.tsx", "levels",
       "tilesets/bricks.tsx", false, ""},
      {"a .tsj outside the level's folder", "shared/bricks.tsj", "levels", "../shared/bricks.tsj",
       false,
       "cannot read the external tileset '../shared/bricks.tsj': it leads outside the map's "
       "folder"},
      {"a link beside the level to a tileset outside", "shared/bricks.tsx", "levels", "linked.tsx",
       true, "cannot read the external tileset 'linked.tsx': it leads outside the map's folder"},
      // Beside the map, not beside the level.
      {"a .tsj beside a map in another folder", "maps/bricks.tsj", "maps", "bricks.tsj", false,
       "cannot read the external tileset '../maps/bricks.tsj': it leads outside the map's "
       "folder"},
  };
  const fs::path levels = work / "levels";
  // The level named from its own folder, from another, and by its absolute path (as Tiled's
  // window names it).
  const std::pair<fs::path, std::string> namings[] = {
      {levels, "castle.grid"},
      {work.path(), "levels/castle.grid"},
      {work.path(), (levels / "castle.grid").string()},
  };
  for (const ExternalTilesetCase& external : cases) {
    SCOPED_TRACE(external.what);
    for (const char* folder : {"levels", "shared", "maps"}) fs::remove_all(work / folder);
    fs::create_directories(levels);
    testfiles::writeBytes(levels / "castle.grid", before);
    const fs::path tilesetFile = work / external.tileset;
    const fs::path mapFolder = work / external.mapFolder;
    fs::create_directories(tilesetFile.parent_path());
    fs::create_directories(mapFolder);
    fs::copy_file(work / "made" / tilesetFile.filename(), tilesetFile);
    fs::copy_file(work / "made/quellon-bricks.png",
                  tilesetFile.parent_path() / "quellon-bricks.png",
                  fs::copy_options::skip_existing);
    if (external.link)
      fs::create_symlink(fs::relative(tilesetFile, mapFolder), mapFolder / external.source);
    map["tilesets"] = nlohmann::json::array({{{"firstgid", 1}, {"source", external.source}}});
    testfiles::writeBytes(mapFolder / "map.tmj", map.dump(1));
    // The same map as Tiled writes it in XML, naming the same tileset file.
    const Outcome xml = tiled("tiled", {"--export-map", (mapFolder / "map.tmj").string(),
                                        (mapFolder / "map.tmx").string()});
    ASSERT_EQ(xml.status, 0) << xml.err;
    ASSERT_NE(testfiles::readBytes(mapFolder / "map.tmx")
                  .find("source=\"" + std::string(external.source) + "\""),
              std::string::npos);
    const std::set<std::string> held = namesIn(levels);

    for (const char* format : {"map.tmj", "map.tmx"}) {
      SCOPED_TRACE(format);
      for (const auto& [cwd, name] : namings) {
        SCOPED_TRACE(name);
        testfiles::writeBytes(levels / "castle.grid", before);
        const Outcome saved = tiledIn(
            cwd, "tiled", {"--export-map", fs::relative(mapFolder / format, cwd).string(), name});
        if (std::string(external.refused).empty()) {
          ASSERT_EQ(saved.status, 0) << saved.err;
          EXPECT_EQ(testfiles::readBytes(levels / "castle.grid"), savedForm(level));
        } else {
          EXPECT_NE(saved.status, 0);
          EXPECT_NE(saved.err.find(name + ": error: " + external.refused), std::string::npos)
              << saved.err;
          EXPECT_EQ(saved.err.find("<stdin>"), std::string::npos) << saved.err;
          EXPECT_EQ(saved.err.find(temporaryFolder().string()), std::string::npos) << saved.err;
          EXPECT_EQ(testfiles::readBytes(levels / "castle.grid"), before);
        }
        EXPECT_EQ(namesIn(levels), held);
        EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
      }
    }
  }
}

// What a cloned repository of levels may hold where an extension keeps its temporaries.
enum class Planted { LinkToAFile, LinkToNothing, FolderHoldingAFile };

struct PlantedCase {
  const char* what;
  const char* name;
  Planted planted;
};

TEST_F(TiledProgram, TheExtensionNeverWritesFollowsOrRemovesWhatALevelFolderHolds) {
  installExtension();
  const std::string victimBytes = "the user's own file\n";
  const fs::path victim = home / "victim";
  const fs::path missing = home / "made-through-a-link";
  const fs::path levels = work / "levels";
  // The map saved, made apart from the level folder.
  const std::string other = "3 4 4 2\n";
  fs::create_directories(work / "maps");
  ASSERT_TRUE(quietSuccess(
      run({"convert", file("maps/other.grid", other).string(), (work / "maps/map.tmj").string()})));
  const std::string level = levelCases()[1].grid;

  const PlantedCase cases[] = {
      // The map the extension kept beside the level, named after it.
      {"map beside the level, a link to a file", ".castle.grid.tiled.tmj", Planted::LinkToAFile},
      {"map beside the level, a link to nothing", ".castle.grid.tiled.tmj", Planted::LinkToNothing},
      {"map beside the level, a folder", ".castle.grid.tiled.tmj", Planted::FolderHoldingAFile},
      // The tileset image quellon-grid wrote beside that map.
      {"tileset image beside the level, a link to a file", "quellon-bricks.png",
       Planted::LinkToAFile},
  };
  for (const PlantedCase& planted : cases) {
    SCOPED_TRACE(planted.what);
    fs::remove_all(levels);
    fs::create_directories(levels);
    testfiles::writeBytes(levels / "castle.grid", level);
    testfiles::writeBytes(victim, victimBytes);
    fs::remove(missing);
    const fs::path at = levels / planted.name;
    switch (planted.planted) {
      case Planted::LinkToAFile:
        fs::create_symlink(victim, at);
        break;
      case Planted::LinkToNothing:
        fs::create_symlink(missing, at);
        break;
      case Planted::FolderHoldingAFile:
        fs::create_directory(at);
        testfiles::writeBytes(at / "kept", victimBytes);
        break;
    }
    const auto expectUntouched = [&] {
      EXPECT_TRUE(testfiles::readBytes(victim) == victimBytes) << "written through a link";
      EXPECT_FALSE(fs::exists(fs::symlink_status(missing))) << "made through a link";
      if (planted.planted == Planted::FolderHoldingAFile) {
        EXPECT_EQ(namesIn(at), std::set<std::string>{"kept"});
        EXPECT_EQ(testfiles::readBytes(at / "kept"), victimBytes);
      } else {
        EXPECT_TRUE(fs::is_symlink(at));
      }
      EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
    };

    const Outcome opened = tiledIn(levels, "tiled", {"--export-map", "castle.grid", "out.tmj"});
    ASSERT_EQ(opened.status, 0) << opened.err;
    ASSERT_TRUE(quietSuccess(run({"convert", "levels/out.tmj", "opened.grid"})));
    EXPECT_EQ(testfiles::readBytes(work / "opened.grid"), savedForm(level));
    expectUntouched();

    const Outcome saved =
        tiledIn(levels, "tiled", {"--export-map", "../maps/map.tmj", "castle.grid"});
    ASSERT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(testfiles::readBytes(levels / "castle.grid"), savedForm(other));
    expectUntouched();
    EXPECT_EQ(namesIn(levels), (std::set<std::string>{"castle.grid", "out.tmj", planted.name}));
  }
}

// Tiled run by a user who cannot write the level folder. As root (which writes everywhere), in a
// user namespace of its own that maps no user: the process is still the folders' owner, so the
// owner's permission bits apply, without root's power to pass them by.
TEST_F(TiledProgram, TheExtensionOpensALevelFromAFolderTheUserCannotWrite) {
  installExtension();
  const fs::path levels = work / "levels";
  fs::create_directories(levels);
  const std::string level = levelCases()[0].grid;
  testfiles::writeBytes(levels / "castle.grid", level);
  ::chmod(levels.c_str(), 0555);
  struct Writable {
    fs::path folder;
    ~Writable() { ::chmod(folder.c_str(), 0755); }
  } restored{levels};
  const auto asUser = [&](std::vector<std::string> command) {
    if (::geteuid() != 0)
      return tiledIn(levels, command.front(), {command.begin() + 1, command.end()});
    command.insert(command.begin(), "--user");
    return tiledIn(levels, "unshare", command);
  };
  if (asUser({"true"}).status != 0 || asUser({"touch", "probe"}).status == 0)
    GTEST_SKIP() << "no user here that cannot write the folder (unshare --user)";

  const fs::path out = work / "out.tmj";
  const Outcome opened = asUser({"tiled", "--export-map", "castle.grid", out.string()});
  ASSERT_EQ(opened.status, 0) << opened.err;
  ASSERT_TRUE(quietSuccess(run({"convert", "out.tmj", "opened.grid"})));
  EXPECT_EQ(testfiles::readBytes(work / "opened.grid"), savedForm(level));
  EXPECT_EQ(namesIn(levels), std::set<std::string>{"castle.grid"});
  EXPECT_EQ(leftInTemporaryFolder(), std::vector<std::string>{});
}

// No private folder can be made: opening and saving fail with the reason, nothing written.
TEST_F(TiledProgram, TheExtensionSaysWhenItCannotMakeItsTemporaryFolder) {
  installExtension();
  const std::string level = levelCases()[1].grid;
  file("castle.grid", level);
  ASSERT_TRUE(quietSuccess(run({"convert", "castle.grid", "map.tmj"})));
  const std::string noFolder = "TMPDIR=" + (home / "missing").string();
  const std::string reason = "cannot make a private temporary folder for the map (mktemp -d): ";

  const Outcome opened =
      tiledIn(work.path(), "tiled", {"--export-map", "castle.grid", "out.tmj"}, {noFolder});
  EXPECT_NE(opened.status, 0);
  EXPECT_NE(opened.err.find(reason), std::string::npos) << opened.err;
  EXPECT_NE(opened.err.find("No such file or directory"), std::string::npos) << opened.err;
  EXPECT_FALSE(fs::exists(work / "out.tmj"));

  file("castle.grid", "0 0 2 0\n");
  const Outcome saved =
      tiledIn(work.path(), "tiled", {"--export-map", "map.tmj", "castle.grid"}, {noFolder});
  EXPECT_NE(saved.status, 0);
  EXPECT_NE(saved.err.find(reason), std::string::npos) << saved.err;
  EXPECT_EQ(testfiles::readBytes(work / "castle.grid"), "0 0 2 0\n");
}

}  // namespace
