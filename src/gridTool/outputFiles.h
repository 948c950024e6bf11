#ifndef QUELLON_GRIDTOOL_OUTPUTFILES_H
#define QUELLON_GRIDTOOL_OUTPUTFILES_H

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "data/fileAttributes.h"
#include "data/safeFileBatch.h"

// The many files one run of a command rewrites, replaced together as safeFileBatch.h says (one
// wait for the disk for a chunk of files, each folder flushed once), while the command's
// messages keep the order of its files, as if each file were replaced before the next is read.
namespace gridtool {

class OutputFiles {
 public:
  // Messages meant for `out` and `err` are written to out() and err().
  OutputFiles(std::ostream& out, std::ostream& err);
  // Files still waiting are given up, as ~ReplaceBatch says: call settle() first.
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // The streams the command writes to while files wait: the first bytes written to either
  // settle the waiting files first, so that what a settled file reports comes before them. A
  // failed write leaves the stream given to the constructor failed, as a write to it would.
  std::ostream& out() { return *out_; }
  std::ostream& err() { return *err_; }

  // Replaces the file at `path` by `bytes` among the batch's files. `look` is the file as the
  // command read it (safefile::lookAt on the descriptor it read through). When the batch does
  // not replace the file, `alone` is called with the bytes to replace it on its own and report
  // what fails; when the file was replaced by another since it was read (or the bytes cannot be
  // had again), `refused` is called with the reason, a short clause without the path ("it was
  // replaced while it was being saved"), and the file is left as it is. Either may be called
  // before replace returns, or when the files settle.
  void replace(const std::string& path, const safefile::TargetLook& look, std::string_view bytes,
               std::function<void(std::string_view bytes)> alone,
               std::function<void(const std::string&)> refused);

  // Puts every waiting file in place, as ReplaceBatch::settle does.
  void settle();

 private:
  class SettlingBuffer;

  safefile::ReplaceBatch batch_;
  std::unique_ptr<SettlingBuffer> outBuffer_;
  std::unique_ptr<SettlingBuffer> errBuffer_;
  std::unique_ptr<std::ostream> out_;
  std::unique_ptr<std::ostream> err_;
};

}  // namespace gridtool

#endif
