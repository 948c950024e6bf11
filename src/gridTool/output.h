#ifndef QUELLON_GRIDTOOL_OUTPUT_H
#define QUELLON_GRIDTOOL_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "gridTool/terminal.h"
#include "level/brickPacks.h"
#include "level/levelRead.h"
#include "level/levelRender.h"
#include "level/picture.h"

// What every command of quellon-grid writes with: its context, its exit statuses, its problem
// lines, its JSON and its output files.
namespace gridtool {

// The program's name, which begins its messages ("quellon-grid: error: ...").
inline constexpr const char* ProgramName = "quellon-grid";

// Exit statuses. Each command's --help names those it ends with and what each means for it.
inline constexpr int ExitSuccess = 0;
// The command found what it looks for: problems in a level (for check, a file that cannot be
// opened is one), levels that differ, a file not in the saved form.
inline constexpr int ExitFound = 1;
// The command could not do its job: a usage error, an input it cannot open, an output that
// cannot be written, a folder that cannot be listed, no runtime tree.
inline constexpr int ExitTrouble = 2;

// Text: each problem with its line quoted and a caret under the place; Concise: one line per
// problem, for programs; Json: one array.
enum class Format { Text, Json, Concise };

// What every command is given besides its own options.
struct Context {
  std::ostream& out;
  std::ostream& err;
  // Problems kept per level (0: all).
  std::size_t problemLimit = level::DefaultProblemLimit;
  // The loaded packs, for the commands that need them.
  const level::BrickPacks* packs = nullptr;
  // The packs' images ready to draw, when the caller has them; else made when needed.
  const level::LevelRenderer* renderer = nullptr;
  // Whether what goes to `out` and to `err` is coloured (colourFor).
  bool colourOut = false;
  bool colourErr = false;
};

// How a command reads a level: keeping the problems the context allows.
level::ReadOptions readOptions(const Context& context);

// The context's renderer when it has one, else one made for its packs and held in `own`.
const level::LevelRenderer& rendererFor(const Context& context,
                                        std::optional<level::LevelRenderer>& own);

// The count and the noun, an "s" added unless the count is 1: "1 file", "3 files".
std::string plural(std::uint64_t count, const char* noun);
// The closing line of the commands that read many levels, counting their errors and warnings:
// "2 errors and 1 warning in 2 of 5 files", "1 error in 1 file", "no problems in 5 files".
std::string problemSummary(std::uint64_t files, std::uint64_t filesWithProblems,
                           std::uint64_t errors, std::uint64_t warnings);

// A level that cannot be opened at all: the command cannot do its job.
bool unopenable(const level::Level& level);

// JSON values keep their keys in the order they are written in.
using JsonValue = nlohmann::ordered_json;

// The JSON text (a dump, UTF-8) with every character a terminal would obey or hide written as a
// \uXXXX escape, a pair of them (a surrogate pair) above U+FFFF: DEL, the C1 controls U+0080 to
// U+009F, Unicode's format characters (category Cf: bidirectional controls, zero-width
// characters, the soft hyphen, tags...) and its line and paragraph separators, the characters
// displayName quotes. A JSON parser reads back the same strings; the text stays valid JSON.
std::string terminalSafeJson(std::string_view json);
// The value dumped with `indent` (as nlohmann's dump, bytes that are not UTF-8 replaced by
// U+FFFD) and made terminal-safe: how every JSON the program prints is written.
std::string jsonText(const JsonValue& value, int indent);

// One JSON array written element by element as each is known, laid out as a whole array dumped
// at once would be. Names are given as displayName shows them, so that two different names
// never print the same and nothing that is not UTF-8 reaches the document.
// Sets object[key] to a file name: the name itself when it is UTF-8; else its display form, and
// beside it object[key + "Bytes"], the name's bytes in base64, so that no name is lost.
void addName(JsonValue& object, const std::string& key, const std::string& name);

class JsonArrayWriter {
 public:
  explicit JsonArrayWriter(std::ostream& out);
  void add(const JsonValue& element);
  // Closes the array and flushes the stream.
  void finish();

 private:
  std::ostream& out_;
  bool first_ = true;
};

// Where an output made piece by piece goes: each piece is written as it comes, so the whole
// output is never held. A piece that cannot be written ends the output (write throws).
class OutputSink {
 public:
  virtual void write(std::string_view bytes) = 0;

 protected:
  ~OutputSink() = default;
};

// Makes an output: writes every piece of it to the sink, the same bytes each time it is called.
using OutputMaker = std::function<void(OutputSink&)>;

// Writes an output file of a command made by `make`, replacing the file safely: the pieces go
// to the replacement's new file, and the file keeps its bytes when anything fails. `make` may
// be called twice, when the file is written in place after all. For "-" the pieces go to
// standard output as they come. A failed write gives false: for a file it is reported on `err`
// as one line; for standard output the stream is left failed, which the program reports once as
// it ends. Any other exception of `make` passes through, the file left as it was (standard
// output keeps what was written).
bool writeOutputFile(const std::string& path, const OutputMaker& make, std::ostream& out,
                     std::ostream& err);
// An output file whose bytes are at hand, as writeOutputFile writes it.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::ostream& out,
                     std::ostream& err);
// The picture as a PNG output file, as writeOutputFile writes it.
bool writePicture(const std::string& path, const level::Picture& picture, std::ostream& out,
                  std::ostream& err);
// Whether the output (a path, or "-" for standard output) is the same file as one of `inputs`
// (paths, or "-" for standard input) by any name: a link, another path, /dev/stdin. Files are
// told apart by device and inode, of the descriptor for "-" (standard output only when it is a
// regular file, as a terminal or pipe may be standard input too). Reported on `err`.
bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err);

// A file a command read, told apart from every other by device and inode.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  // The file as messages name it.
  std::string name;
};
// The identity of the regular file open on `fd`, named `name`; none, errno set, when it cannot
// be asked or the file is no regular file.
std::optional<FileIdentity> identityOf(int fd, std::string name);
// Whether the output (a path, or "-") is one of the files the command read besides the paths it
// was given (a map's external tilesets), by any name. Reported on `err`, naming the file.
bool outputIsARead(const std::string& output, const std::vector<FileIdentity>& read,
                   std::ostream& err);

// Writes `bytes` as the file `name`, a name the tool chose, in the open folder `folder`, as
// safefile::writeBeneath does (see safeFile.h): made when missing, left alone when it holds
// those bytes (or, with `keepExisting`, when it is any regular file), replaced by a new file
// renamed over it when it is a regular file of one link that holds other bytes, which a line on
// `err` says ("quellon-grid: warning: replaced 'DIR/NAME', which held other bytes"). A symbolic
// link, a folder, a FIFO or other non-regular file, a file of several hard links, or one the
// user may not replace is refused with one line on `err`, nothing of it touched: false, as for
// any failed write. Messages call the file `shown`.
bool writeChosenFile(int folder, const std::string& name, const std::string& shown,
                     std::string_view bytes, bool keepExisting, std::ostream& err);

// Writes `bytes` as the file `name`, a name the tool chose, beside the output file `output`, as
// writeChosenFile does. The folder is the output's folder as the user named it (its parent
// path, or the working folder when it has none), opened following links as any output's folder
// is (the sticky-folder rule of safefile included). Messages call the file by the output's
// folder and `name`. `out` is not written to.
bool writeBesideOutput(const std::string& output, const std::string& name, std::string_view bytes,
                       std::ostream& out, std::ostream& err);

}  // namespace gridtool

#endif
