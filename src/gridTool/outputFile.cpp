/*
 * Writes output that a maker pushes piece by piece into a sink. For the path "-" the sink is the
 * given stream; for others it is a buffered descriptor that safefile::replace hands to
 * MadeContent. Failures to write come back as false, with a message on `err` for files but none
 * for the stream, whose state keeps the failure. Other exceptions of the maker pass to the caller.
 * Files that go into an already opened folder take a separate path, through writeChosenFile.
 */
#include "gridTool/outputFile.h"

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <string>

#include "data/displayName.h"
#include "data/fileDescriptor.h"
#include "data/fileRefusal.h"
#include "data/safeFile.h"
#include "gridTool/output.h"

namespace gridtool {

using level::Picture;

namespace {

// Standard output failed: the stream says so, and the program reports it as it ends.
struct StandardOutputFailed {};

// Pieces of an output gathered into writes of at least this many bytes.
constexpr std::size_t SinkBuffer = std::size_t{64} << 10;

// The pieces written to a descriptor, counting the bytes that reach it.
class DescriptorSink : public OutputSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) { buffer_.reserve(SinkBuffer); }

  void write(std::string_view bytes) override {
    if (buffer_.size() + bytes.size() < SinkBuffer) {
      buffer_.append(bytes);
      return;
    }
    // What is held goes out first, to keep the order. With 60 KiB held, a piece of 10 KiB makes
    // 70, so the 60 are written and the 10 begin a new buffer; a piece of 100 KiB is written
    // directly without being copied.
    flush();
    if (bytes.size() < SinkBuffer) {
      buffer_.append(bytes);
    } else {
      writeAllOf(bytes);
    }
  }
  // The destructor does not flush, so the owner of the sink must do it last, as writeTo does, or
  // the held bytes are lost.
  void flush() {
    writeAllOf(buffer_);
    buffer_.clear();
  }
  std::size_t reached() const { return reached_; }

 private:
  void writeAllOf(std::string_view bytes) {
    const std::size_t written = writeAll(fd_, bytes.data(), bytes.size());
    // Counted before the check, so that a write cut short still adds the bytes that got through.
    reached_ += written;
    if (written < bytes.size())
      throw safefile::Failure(safefile::Stage::Write, FileRefusal::ofError(errno));
  }

  int fd_;
  std::string buffer_;
  std::size_t reached_ = 0;
};

// The content of a safe replacement made by an OutputMaker. A failed write throws
// safefile::Failure, as the replacement's own steps do; the maker's errors pass as they are.
class MadeContent : public safefile::Content {
 public:
  explicit MadeContent(const OutputMaker& make) : make_(make) {}

  void writeTo(int fd) override {
    reached_ = 0;
    DescriptorSink sink(fd);
    try {
      make_(sink);
      sink.flush();
    } catch (...) {
      // The sink dies with this call, so its count is saved on failure too. Bytes still in the
      // buffer are not part of it.
      reached_ = sink.reached();
      throw;
    }
    reached_ = sink.reached();
  }
  std::size_t reached() const override { return reached_; }

 private:
  const OutputMaker& make_;
  std::size_t reached_ = 0;
};

// Standard output: a failed stream ends the output; the program reports it as it ends.
class StreamSink : public OutputSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Checked after each piece, so that a maker stops at the first failure instead of producing
    // the rest for nothing.
    if (!out_) throw StandardOutputFailed{};
  }

 private:
  std::ostream& out_;
};

}  // namespace

bool writeOutputFile(const std::string& path, const OutputMaker& make, std::ostream& out,
                     std::ostream& err) {
  if (path == "-") {
    try {
      StreamSink sink(out);
      make(sink);
      // Bytes the stream still holds may fail only here, so its state is read after the flush.
      out.flush();
      return static_cast<bool>(out);
    } catch (const StandardOutputFailed&) {
      return false;
    }
  }
  MadeContent content(make);
  try {
    safefile::replace(std::filesystem::path(path), content);
    return true;
  } catch (const safefile::Failure& error) {
    err << ProgramName << ": error: cannot write " << quotedName(path) << ": " << error.what()
        << '\n';
    return false;
  }
}

bool writeOutputFile(const std::string& path, std::string_view bytes, std::ostream& out,
                     std::ostream& err) {
  return writeOutputFile(
      path, [bytes](OutputSink& sink) { sink.write(bytes); }, out, err);
}

bool writePicture(const std::string& path, const Picture& picture, std::ostream& out,
                  std::ostream& err) {
  return writeOutputFile(path, std::string_view(picture.png()), out, err);
}

// `name` is what is opened beneath the folder, and `shown` serves only the messages. Replacing
// other bytes is a success with a warning.
bool writeChosenFile(int folder, const std::string& name, const std::string& shown,
                     std::string_view bytes, bool keepExisting, std::ostream& err) {
  try {
    if (safefile::writeBeneath(folder, name, bytes, keepExisting) == safefile::Chosen::Replaced) {
      err << ProgramName << ": warning: replaced " << quotedName(shown)
          << ", which held other bytes\n";
    }
    return true;
  } catch (const safefile::Failure& error) {
    err << ProgramName << ": error: cannot write " << quotedName(shown) << ": " << error.what()
        << '\n';
    return false;
  }
}

bool writeBesideOutput(const std::string& output, const std::string& name, std::string_view bytes,
                       std::ostream& /*out*/, std::ostream& err) {
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  const std::string shown = (folder / name).string();
  // Declared outside the try block so that the folder stays open for the write at the end.
  FileDescriptor folderFd;
  try {
    // An output "a.html" has an empty parent path, which cannot be opened, so "." takes its place;
    // `shown` is made from the empty path and stays the bare name.
    folderFd = safefile::openFolder(folder.empty() ? "." : folder, false);
  } catch (const safefile::Failure& error) {
    err << ProgramName << ": error: cannot write " << quotedName(shown) << ": " << error.what()
        << '\n';
    return false;
  }
  return writeChosenFile(folderFd.get(), name, shown, bytes, false, err);
}

}  // namespace gridtool
