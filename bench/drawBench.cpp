// A full repaint of the 20 x 15 grid, every cell holding a brick, on a memory DC: through
// OnePBricksTextures::drawSingleBrick, against drawing the same screen bitmaps directly, and
// against converting each image at every draw. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "textures/bricksTextures.h"

namespace {

namespace fs = std::filesystem;

// Images bounds the colour arithmetic in makeFixture: at i = 7, 30 * i is 210 and 255 - 30 * i is
// 45, so both still fit a colour byte.
constexpr int Columns = 20, Rows = 15, Cell = 48, Images = 8;

class BenchApp : public wxApp {
 public:
  // The base OnInit, which would parse the command line, is not called.
  bool OnInit() override { return true; }
};

// One pack of opaque RGBA bricks in a temporary working directory, like the shipped art.
struct Fixture {
  fs::path dir;
  std::vector<wxImage> images;
  std::vector<wxBitmap> bitmaps;
  std::unique_ptr<OnePBricksTextures> store;
};
// Benchmark functions receive only a State, so the shared data reaches them through this pointer,
// which is null except while main runs the benchmarks.
Fixture* fixture = nullptr;

void makeFixture(Fixture& f) {
  // mkdtemp overwrites the trailing X characters in place, so the string must be writable.
  std::string pattern = (fs::temp_directory_path() / "quellon-bench-XXXXXX").string();
  f.dir = ::mkdtemp(pattern.data());
  // The relative paths below, and those written into the pack file, resolve against this folder,
  // so the change must come first.
  fs::current_path(f.dir);
  fs::create_directories("data/textures/texturesPacksConfigurations");
  fs::create_directories("data/textures/editor/bricks");
  std::ofstream("data/textures/texturesPacksConfigurations/editorPackList.txt") << "one.txt\n";
  std::ofstream pack("data/textures/editor/one.txt");
  for (int i = 0; i < Images; ++i) {
    wxImage image(Cell, Cell);
    image.SetRGB(wxRect(0, 0, Cell, Cell), 30 * i, 255 - 30 * i, 128);
    image.SetRGB(wxRect(4, 4, 40, 40), 255 - 30 * i, 30 * i, 64);
    // With no mask set, this fills the alpha channel as opaque, so the PNG is written with one.
    image.InitAlpha();
    const std::string path = "data/textures/editor/bricks/" + std::to_string(i) + ".png";
    image.SaveFile(path, wxBITMAP_TYPE_PNG);
    pack << path << '\n';
    // Read back as the store reads it: the loader drops an alpha channel that is all opaque.
    f.images.emplace_back(path, wxBITMAP_TYPE_PNG);
    f.bitmaps.emplace_back(f.images.back(), wxBITMAP_SCREEN_DEPTH);
  }
  // Flushes the buffered path lines to disk before the store is constructed.
  pack.close();
  wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench");
  wxTextCtrl* log = new wxTextCtrl(frame, wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                   wxTE_MULTILINE | wxTE_READONLY);
  f.store = std::make_unique<OnePBricksTextures>(log);
  // A mismatch only prints a warning and the run continues. The text is read before the frame, the
  // control's parent, is destroyed.
  if (!f.store->wasLoadingPerfect() || !log->GetValue().empty())
    std::fprintf(stderr, "bench textures did not load: %s\n", log->GetValue().utf8_str().data());
  frame->Destroy();
}

// Target and DC are made once, outside the timed loop. Neighbouring cells get different images:
// column 19, row 14 gives 33 % 8 = 1.
template <typename DrawCell>
void repaint(benchmark::State& state, DrawCell drawCell) {
  wxBitmap target(Columns * Cell, Rows * Cell, 24);
  wxMemoryDC dc(target);
  for (auto _ : state) {
    for (int row = 0; row < Rows; ++row)
      for (int col = 0; col < Columns; ++col) drawCell(dc, col, row, (col + row) % Images);
    benchmark::DoNotOptimize(&dc);
  }
  // One iteration counts as 300 items, so the reported rate is bricks per second.
  state.SetItemsProcessed(state.iterations() * Columns * Rows);
}

void BM_RepaintThroughStore(benchmark::State& state) {
  repaint(state, [](wxDC& dc, int col, int row, int image) {
    fixture->store->drawSingleBrick(dc, BrickData(1, image), Offset(col * Cell, row * Cell));
  });
}
BENCHMARK(BM_RepaintThroughStore);

void BM_RepaintScreenBitmaps(benchmark::State& state) {
  repaint(state, [](wxDC& dc, int col, int row, int image) {
    dc.DrawBitmap(fixture->bitmaps[image], col * Cell, row * Cell, true);
  });
}
BENCHMARK(BM_RepaintScreenBitmaps);

void BM_RepaintConvertingEveryDraw(benchmark::State& state) {
  repaint(state, [](wxDC& dc, int col, int row, int image) {
    // The temporary bitmap puts one image conversion in each cell's draw, 300 per repaint.
    dc.DrawBitmap(wxBitmap(fixture->images[image], wxBITMAP_SCREEN_DEPTH), col * Cell, row * Cell,
                  true);
  });
}
BENCHMARK(BM_RepaintConvertingEveryDraw);

// Prints each repaint's time relative to the direct drawing after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the fastest run of each: the least disturbed by other load.
    for (const Run& run : runs) {
      // Aggregate rows such as mean or median are skipped, since they are not measured runs.
      if (run.run_type != Run::RT_Iteration) continue;
      // emplace leaves an existing entry alone, so repetitions of 5 and then 4 first store 5, then
      // the minimum lowers it to 4.
      const auto [it, added] = times.emplace(run.benchmark_name(), run.GetAdjustedRealTime());
      if (!added) it->second = std::min(it->second, run.GetAdjustedRealTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // The key must match the registered function's name. If a filter leaves that benchmark out, no
    // ratios are printed.
    const auto base = times.find("BM_RepaintScreenBitmaps");
    if (base == times.end()) return;
    for (const auto& [name, time] : times)
      std::printf("%-32s %6.2fx the direct screen bitmap repaint\n", name.c_str(),
                  time / base->second);
  }

 private:
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The instance must be set before wxEntryStart, which would otherwise create an application
  // object itself.
  wxApp::SetInstance(new BenchApp);
  if (!wxEntryStart(argc, argv)) {
    std::fprintf(stderr, "drawBench needs a display (run it under xvfb-run)\n");
    return 2;
  }
  wxTheApp->CallOnInit();
  // SetActiveTarget hands back the previous target, which the caller then owns.
  delete wxLog::SetActiveTarget(new wxLogStderr);
  // makeFixture needs the PNG handler for both saving and loading.
  wxInitAllImageHandlers();
  Fixture f;
  const fs::path oldDir = fs::current_path();
  makeFixture(f);
  fixture = &f;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // f outlives wxEntryCleanup, so its store and bitmaps are released here, while the toolkit is
  // still up.
  fixture = nullptr;
  f.store.reset();
  f.bitmaps.clear();
  fs::current_path(oldDir);
  std::error_code ignored;
  fs::remove_all(f.dir, ignored);
  wxTheApp->OnExit();
  wxEntryCleanup();
  return 0;
}
