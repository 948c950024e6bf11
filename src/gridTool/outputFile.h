#ifndef QUELLON_GRIDTOOL_OUTPUTFILE_H
#define QUELLON_GRIDTOOL_OUTPUTFILE_H

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "level/picture.h"

// The files a command writes: its output files, replaced safely or written to standard output,
// and the files whose names it chooses itself. Every file is written through safefile
// (safeFile.h), which keeps a file whole when a write fails and follows no link it should not.
namespace gridtool {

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
