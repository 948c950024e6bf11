#include "gridTool/commands/gallery.h"

#include <sched.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>

#include "data/displayName.h"
#include "gridTool/commandOptions.h"
#include "gridTool/completion.h"
#include "gridTool/diagnostics.h"
#include "gridTool/galleryPage.h"
#include "gridTool/levelPaths.h"
#include "gridTool/markupText.h"
#include "gridTool/output.h"
#include "level/levelCheck.h"
#include "level/scaledRender.h"

namespace gridtool {

using namespace level;

namespace fs = std::filesystem;

namespace {

// A path the gallery was given: a level file, or a folder with its walk when it could be read
// and its levels.
struct Given {
  std::string path;
  bool folder = false;
  std::optional<FolderWalk> walk;
  std::vector<fs::path> files;
};

// What the page's summary and list of levels need of a level, kept for every level while the
// levels' parts are made one at a time: where it is and its counts, as its name is made again.
struct LevelEntry {
  std::size_t given = 0;
  // Below a folder: its index in the folder's files.
  std::size_t file = 0;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
};

// How the title names a path: as given, without a closing slash; but a path whose last part is
// "." or ".." names no folder by itself ("." is every folder a page is made in), so that folder
// is named by the last part of its real path. Not the whole real path: a page is shared and
// kept, and the path would tell the machine's layout (home folder, a CI runner's work folder),
// differ between two machines for the same levels and crowd the title.
std::string givenName(const std::string& path) {
  fs::path normal = fs::path(path).lexically_normal();
  if (normal.filename().empty() && normal.has_relative_path()) normal = normal.parent_path();
  if (normal.filename() == "." || normal.filename() == "..") {
    std::error_code error;
    const fs::path real = fs::canonical(path, error);
    if (!error) normal = real.has_relative_path() ? real.filename() : real;
  }
  return displayName(normal.string());
}

std::string pageTitle(const std::vector<Given>& given) {
  if (given.size() == 1) {
    return std::string(given.front().folder ? "Quellon levels in " : "Quellon level ") +
           givenName(given.front().path);
  }
  // At most three names, so that a shell's long expansion still makes a title.
  const std::size_t named = given.size() <= 3 ? given.size() : 2;
  std::string title = "Quellon levels from " + std::to_string(given.size()) + " paths: ";
  for (std::size_t i = 0; i < named; ++i) {
    if (i != 0) title += i + 1 == given.size() ? " and " : ", ";
    title += givenName(given[i].path);
  }
  if (named < given.size()) title += " and " + std::to_string(given.size() - named) + " more";
  return title;
}

// The threads that make the levels' articles besides the one that reads them: one a processor
// the program may run on, at most 8; none on a single processor.
unsigned articleWorkers() {
  cpu_set_t processors;
  CPU_ZERO(&processors);
  if (::sched_getaffinity(0, sizeof processors, &processors) != 0) return 0;
  const int count = CPU_COUNT(&processors);
  return count <= 1 ? 0 : static_cast<unsigned>(std::min(count, 8));
}

// Writes the page's articles to the sink in the order they are added, each made on a worker
// thread (its picture drawn and encoded there) while the next levels are read. At most
// InFlight articles a worker are held at once, made or to be made, so that the memory taken
// stays bounded whatever the number of levels. A failure of an article is thrown by add or
// finish when its turn to be written comes, so that the first failure in the levels' order is
// the one thrown, as on one thread; the articles after it are abandoned. Without workers (none
// could be started) each article is made as it is added.
class ArticleWriter {
 public:
  using Make = std::function<std::string()>;

  ArticleWriter(OutputSink& sink, unsigned workers) : sink_(sink) {
    try {
      for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // Fewer threads than asked: the ones started do the work.
    }
    limit_ = InFlight * threads_.size();
  }
  ~ArticleWriter() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    added_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }
  ArticleWriter(const ArticleWriter&) = delete;
  ArticleWriter& operator=(const ArticleWriter&) = delete;

  void add(Make make) {
    if (threads_.empty()) {
      sink_.write(make());
      return;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    while (jobs_.size() >= limit_) writeFirst(lock);
    jobs_.emplace_back().make = std::move(make);
    added_.notify_one();
    while (!jobs_.empty() && jobs_.front().done) writeFirst(lock);
  }
  // Writes every article added, in order.
  void finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!jobs_.empty()) writeFirst(lock);
  }

 private:
  static constexpr std::size_t InFlight = 4;

  struct Job {
    Make make;
    std::string article;
    std::exception_ptr failure;
    bool done = false;
  };

  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      added_.wait(lock, [this] { return stopping_ || started_ < jobs_.size(); });
      if (stopping_) return;
      // Stays in place: only done jobs leave the queue, from its front.
      Job& job = jobs_[started_++];
      lock.unlock();
      try {
        job.article = job.make();
      } catch (...) {
        job.failure = std::current_exception();
      }
      lock.lock();
      job.done = true;
      doneOne_.notify_all();
    }
  }

  // Waits for the first job, takes it off the queue and writes its article, the lock released
  // meanwhile; throws its failure.
  void writeFirst(std::unique_lock<std::mutex>& lock) {
    doneOne_.wait(lock, [this] { return jobs_.front().done; });
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    --started_;
    lock.unlock();
    if (job.failure) std::rethrow_exception(job.failure);
    sink_.write(job.article);
    lock.lock();
  }

  OutputSink& sink_;
  std::size_t limit_ = 0;
  std::mutex mutex_;
  std::condition_variable added_;
  std::condition_variable doneOne_;
  std::deque<Job> jobs_;
  // The jobs at the front of the queue that a worker has taken.
  std::size_t started_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The anchor of the level at `index` in the list of levels.
std::string entryId(std::size_t index) {
  return "level-" + std::to_string(index + 1);
}

}  // namespace

int runGallery(const GalleryOptions& options, const Context& context) {
  std::ostream& err = context.err;
  // The page reads each level twice (its counts come before the levels), which standard input
  // cannot give.
  if (std::find(options.paths.begin(), options.paths.end(), "-") != options.paths.end()) {
    err << ProgramName << ": error: the gallery reads no standard input ('-'): name level files "
        << "or folders (see '" << ProgramName << " gallery --help')\n";
    return ExitTrouble;
  }
  bool failed = false;
  std::vector<Given> given;
  std::vector<LevelEntry> entries;
  // Folders whose levels are not shown, and folders without levels.
  std::vector<std::string> unreadable, empty;
  // Both readings keep the problems the page lists, and no more.
  ReadOptions reading = readOptions(context);
  if (reading.problemLimit == 0 || reading.problemLimit > GalleryProblemLimit)
    reading.problemLimit = GalleryProblemLimit;
  const auto checked = [&context, &reading](const LevelSource& source) {
    Level level = source.read(reading);
    checkBricks(level, *context.packs);
    return level;
  };
  // Each level below a folder is opened through its walk, relative to its folder and never
  // through a link; a file given, by its path.
  const auto checkAt = [&](const LevelEntry& entry) {
    Given& one = given[entry.given];
    return checked(one.walk ? one.walk->open(one.files[entry.file]) : openGiven(one.path));
  };
  const auto pathAt = [&given](const LevelEntry& entry) {
    const Given& one = given[entry.given];
    return one.walk ? one.walk->pathOf(one.files[entry.file]) : one.path;
  };
  const auto shown = [&options](const LevelEntry& entry) {
    return !options.onlyProblems || entry.errors + entry.warnings != 0;
  };

  // The summary comes before the levels: a first pass counts each level's problems and keeps
  // only its entry; the page is then written level by level as each is read again and drawn,
  // so that the memory taken does not grow with the pictures.
  std::uint64_t errors = 0, warnings = 0, withErrors = 0, withProblems = 0, shownCount = 0;
  const auto count = [&](LevelEntry entry, const Level& level) {
    // The page shows no picture of it: the reason goes where the run is watched.
    if (unopenable(level)) printProblems(level, err, std::nullopt, context.colourErr);
    entry.errors = level.errors();
    entry.warnings = level.warnings();
    errors += entry.errors;
    warnings += entry.warnings;
    if (entry.errors > 0) ++withErrors;
    if (entry.errors + entry.warnings > 0) ++withProblems;
    if (shown(entry)) ++shownCount;
    entries.push_back(entry);
  };
  try {
    given.reserve(options.paths.size());
    for (const std::string& path : options.paths) {
      Given& one = given.emplace_back();
      one.path = path;
      const std::size_t index = given.size() - 1;
      {
        // A folder is told by the level's own open, as check tells it.
        const LevelSource source = openGiven(path);
        one.folder = source.isFolder;
        if (!one.folder) {
          count({index, 0, 0, 0}, checked(source));
          continue;
        }
      }
      std::vector<std::string> unlisted;
      one.walk = walkFolder(path, err, failed, one.files, &unlisted);
      const std::string prefix = options.paths.size() == 1 ? "" : displayName(path) + ": ";
      for (const std::string& note : unlisted) unreadable.push_back(prefix + note);
      if (!one.walk) {
        unreadable.push_back(displayName(path));
      } else if (one.files.empty()) {
        empty.push_back(displayName(path));
      }
      for (std::size_t i = 0; i < one.files.size(); ++i)
        count({index, i, 0, 0}, checked(one.walk->open(one.files[i])));
    }
    {
      std::vector<std::string> inputs;
      for (const LevelEntry& entry : entries) inputs.push_back(pathAt(entry));
      if (outputIsAnInput(options.output, inputs, err)) return ExitTrouble;
    }
    // A single folder's levels are named below it; with several paths, as check names them.
    const bool belowOne = given.size() == 1 && given.front().walk;
    const auto nameAt = [&](const LevelEntry& entry) {
      const Given& one = given[entry.given];
      return htmlEscape(
          displayName(belowOne ? one.files[entry.file].generic_string() : pathAt(entry)));
    };

    gallery::PageTop top;
    top.title = pageTitle(given);
    top.levels = entries.size();
    top.withErrors = withErrors;
    top.errors = errors;
    top.warnings = warnings;
    if (options.onlyProblems) top.onlyProblemsShown = shownCount;
    top.unreadable = std::move(unreadable);
    top.empty = std::move(empty);
    const auto pageLevel = [&](std::size_t i) {
      return gallery::PageLevel{entryId(i), nameAt(entries[i]), entries[i].errors,
                                entries[i].warnings};
    };
    const ScaledRenderer renderer(*context.packs, gallery::galleryCellPixels());
    const gallery::PagePieces contents = [&](OutputSink& sink) {
      for (std::size_t i = 0; i < entries.size(); ++i)
        if (shown(entries[i])) sink.write(gallery::contentsLine(pageLevel(i)));
    };
    const gallery::PagePieces articles = [&](OutputSink& sink) {
      ArticleWriter writer(sink, articleWorkers());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (!shown(entries[i])) continue;
        // Read, checked and prepared here, in order: the levels' reading and the brick art's
        // decoding stay on this thread.
        std::shared_ptr<const Level> level;
        try {
          level = std::make_shared<const Level>(checkAt(entries[i]));
          gallery::prepareArticle(*level, renderer);
        } catch (...) {
          // A level before it that failed fails the page first.
          writer.finish();
          throw;
        }
        writer.add([&renderer, &reading, level, entry = pageLevel(i)] {
          return gallery::levelArticle(entry, *level, renderer, reading.problemLimit);
        });
      }
      writer.finish();
    };
    const auto page = [&](OutputSink& sink) {
      gallery::writePage(sink, top, shownCount, contents, articles);
    };
    // The closing line of a page written: one that could not be made ends with the reason.
    if (!writeOutputFile(options.output, page, context.out, err)) return ExitTrouble;
    err << problemSummary(entries.size(), withProblems, errors, warnings) << '\n';
    if (failed) return ExitTrouble;
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: cannot make the gallery: " << error.what() << '\n';
    return ExitTrouble;
  }
  return withErrors > 0 ? ExitFound : ExitSuccess;
}

namespace {

CommandRun define(CLI::App& command, ValueKinds& kinds) {
  auto options = std::make_shared<GalleryOptions>();
  GalleryOptions& gallery = *options;
  levelsArgument(kinds, command.add_option("PATH", gallery.paths, "Level files and folders"))
      ->required();
  command.add_flag("--only-problems", gallery.onlyProblems,
                   "Show only the levels that have errors or warnings");
  kinds
      .files(command.add_option("-o,--output", gallery.output,
                                "HTML file to write ('-': standard output)"),
             {"html"})
      ->required()
      ->option_text("OUT.html");
  return [options](const Context& context) { return runGallery(*options, context); };
}

}  // namespace

const Command& galleryCommand() {
  static const Command command{
      "gallery",
      "Write one self-contained HTML page of the levels the paths name, level files and every "
      "level file (*.grid) below folders, in the order given: each level's name, picture, brick "
      "count and problems, with a summary.",
      "makes one HTML page of many levels",
      "Each PATH is a level file or a folder, as check takes them: a folder means "
      "every *.grid file below it, in sorted order, symbolic links below it not "
      "followed; '-' is refused, as the page reads each level twice. The page embeds "
      "each picture at the size it shows it (" +
          sizeText(GalleryPictureSize, GalleryPictureSize * grid::PixelHeight / grid::PixelWidth) +
          " pixels) and needs no network: "
          "it opens from a file. Levels with errors are framed and marked; a level the "
          "editor cannot open, or one larger than the tool reads, gets no picture, as with "
          "render, the page saying why; a contents list of more than 8 levels is folded. "
          "--only-problems shows only the levels with errors or warnings; the summary "
          "still counts them all. Once the page is written, a closing line on standard "
          "error counts the errors and warnings as check's does, after check's folder "
          "warnings and the problems of each level file that cannot be opened. "
          "--max-problems N limits the problems listed per level, which are never more "
          "than 1000 (0 included); the others are counted on one line.",
      {{ExitSuccess, "the page was written and no level has errors"},
       {ExitFound,
        "the page was written and a level has errors (a level file that cannot be opened "
        "is one)"},
       {ExitTrouble,
        "a folder cannot be read or a folder below it cannot be listed (the page is "
        "written all the same), a brick image a picture needs cannot be drawn, the page "
        "cannot be written, a usage error ('-' among the paths is one) or no runtime tree"}},
      true,
      define};
  return command;
}

}  // namespace gridtool
