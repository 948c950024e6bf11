#include "gridTool/output.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "data/displayName.h"
#include "data/fileDescriptor.h"
#include "data/safeFile.h"

namespace gridtool {

using namespace level;

ReadOptions readOptions(const Context& context) {
  ReadOptions options;
  options.problemLimit = context.problemLimit;
  return options;
}

const LevelRenderer& rendererFor(const Context& context, std::optional<LevelRenderer>& own) {
  if (context.renderer != nullptr) return *context.renderer;
  return own.emplace(*context.packs);
}

std::string plural(std::uint64_t count, const char* noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string problemSummary(std::uint64_t files, std::uint64_t filesWithProblems,
                           std::uint64_t errors, std::uint64_t warnings) {
  if (errors + warnings == 0) return "no problems in " + plural(files, "file");
  std::string summary;
  if (errors != 0) summary = plural(errors, "error");
  if (errors != 0 && warnings != 0) summary += " and ";
  if (warnings != 0) summary += plural(warnings, "warning");
  return summary +
         (files == 1 ? " in 1 file"
                     : " in " + std::to_string(filesWithProblems) + " of " + plural(files, "file"));
}

bool unopenable(const Level& level) {
  return !level.opened || level.found(Code::CannotOpen);
}

namespace {

bool isUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = utf8Length(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string base64(std::string_view bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1)
      group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    text += digits[(group >> 18) & 63];
    text += digits[(group >> 12) & 63];
    text += left > 1 ? digits[(group >> 6) & 63] : '=';
    text += left > 2 ? digits[group & 63] : '=';
  }
  return text;
}

// The code point of the well-formed UTF-8 sequence.
std::uint32_t codePointOf(std::string_view sequence) {
  const auto at = [&sequence](std::size_t i) { return static_cast<unsigned char>(sequence[i]); };
  if (sequence.size() == 1) return at(0);
  std::uint32_t point = at(0) & (0x7fu >> sequence.size());
  for (std::size_t k = 1; k < sequence.size(); ++k) point = (point << 6) | (at(k) & 0x3fu);
  return point;
}

void appendEscape(std::string& text, std::uint32_t unit) {
  static const char digits[] = "0123456789abcdef";
  text += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) text += digits[(unit >> shift) & 0xf];
}

}  // namespace

std::string terminalSafeJson(std::string_view json) {
  std::string safe;
  safe.reserve(json.size());
  for (std::size_t i = 0; i < json.size();) {
    const std::size_t length = utf8Length(json.substr(i));
    // A byte that starts no character passes as it is; a dump never has one.
    const std::string_view sequence = json.substr(i, length == 0 ? 1 : length);
    i += sequence.size();
    // Below U+0080 only DEL is left to escape: a dump escapes the other controls.
    const bool hidden = length == 1 ? sequence[0] == '\x7f' : length > 1 && !isPlainName(sequence);
    if (!hidden) {
      safe.append(sequence);
      continue;
    }
    const std::uint32_t point = codePointOf(sequence);
    if (point < 0x10000) {
      appendEscape(safe, point);
    } else {
      appendEscape(safe, 0xd800 + ((point - 0x10000) >> 10));
      appendEscape(safe, 0xdc00 + ((point - 0x10000) & 0x3ff));
    }
  }
  return safe;
}

std::string jsonText(const JsonValue& value, int indent) {
  return terminalSafeJson(value.dump(indent, ' ', false, JsonValue::error_handler_t::replace));
}

void addName(JsonValue& object, const std::string& key, const std::string& name) {
  if (isUtf8(name)) {
    object[key] = name;
    return;
  }
  object[key] = displayName(name);
  object[key + "Bytes"] = base64(name);
}

JsonArrayWriter::JsonArrayWriter(std::ostream& out) : out_(out) {
  out_ << '[';
}

void JsonArrayWriter::add(const JsonValue& element) {
  out_ << (first_ ? "\n" : ",\n");
  first_ = false;
  const std::string text = jsonText(element, 2);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    out_ << "  " << text.substr(start, end == std::string::npos ? end : end - start);
    if (end == std::string::npos) break;
    out_ << '\n';
    start = end + 1;
  }
}

void JsonArrayWriter::finish() {
  out_ << (first_ ? "]\n" : "\n]\n");
  out_.flush();
}

namespace {

// A failed write of an output file: its what() is the system's short reason.
class WriteFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
    flush();
    if (bytes.size() < SinkBuffer) {
      buffer_.append(bytes);
    } else {
      writeAllOf(bytes);
    }
  }
  void flush() {
    writeAllOf(buffer_);
    buffer_.clear();
  }
  std::size_t reached() const { return reached_; }

 private:
  void writeAllOf(std::string_view bytes) {
    const std::size_t written = writeAll(fd_, bytes.data(), bytes.size());
    reached_ += written;
    if (written < bytes.size()) throw WriteFailure(std::strerror(errno));
  }

  int fd_;
  std::string buffer_;
  std::size_t reached_ = 0;
};

// The content of a safe replacement made by an OutputMaker; its errors are WriteFailures.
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
      reached_ = sink.reached();
      throw;
    }
    reached_ = sink.reached();
  }
  std::size_t reached() const override { return reached_; }
  std::runtime_error openFailure(const std::string& reason) const override {
    failed_ = true;
    return std::runtime_error(reason);
  }
  std::runtime_error finishFailure(const std::string& reason) const override {
    failed_ = true;
    return std::runtime_error(reason);
  }
  // Whether `error`, thrown by the replacement, is a failure to write the file rather than one
  // of the maker's own.
  bool isWriteFailure(const std::exception& error) const {
    return failed_ || dynamic_cast<const WriteFailure*>(&error) != nullptr;
  }

 private:
  const OutputMaker& make_;
  std::size_t reached_ = 0;
  // Set as the replacement's own errors are made (they are thrown as std::runtime_error).
  mutable bool failed_ = false;
};

// Standard output: a failed stream ends the output; the program reports it as it ends.
class StreamSink : public OutputSink {
 public:
  explicit StreamSink(std::ostream& out) : out_(out) {}
  void write(std::string_view bytes) override {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out_) throw WriteFailure("");
  }

 private:
  std::ostream& out_;
};

// The file a write to the path would replace, or the one open on standard output for "-".
bool identifyOutput(const std::string& path, struct stat& info) {
  return path == "-" ? ::fstat(STDOUT_FILENO, &info) == 0 : safefile::identify(path, info);
}

// The file a read of the path opens, or the one open on standard input for "-".
bool identifyInput(const std::string& path, struct stat& info) {
  return path == "-" ? ::fstat(STDIN_FILENO, &info) == 0 : safefile::readStatus(path, info);
}

}  // namespace

bool writeOutputFile(const std::string& path, const OutputMaker& make, std::ostream& out,
                     std::ostream& err) {
  if (path == "-") {
    try {
      StreamSink sink(out);
      make(sink);
      out.flush();
      return static_cast<bool>(out);
    } catch (const WriteFailure&) {
      return false;
    }
  }
  MadeContent content(make);
  try {
    safefile::replace(std::filesystem::path(path), content);
    return true;
  } catch (const std::runtime_error& error) {
    if (!content.isWriteFailure(error)) throw;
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

bool outputIsAnInput(const std::string& output, const std::vector<std::string>& inputs,
                     std::ostream& err) {
  struct stat target {};
  if (!identifyOutput(output, target)) return false;
  if (output == "-" && !S_ISREG(target.st_mode)) return false;
  for (const std::string& input : inputs) {
    struct stat source {};
    if (!identifyInput(input, source)) continue;
    if (source.st_dev == target.st_dev && source.st_ino == target.st_ino) {
      err << ProgramName << ": error: the output " << quotedName(output) << " is the level "
          << quotedName(input) << "; give another file\n";
      return true;
    }
  }
  return false;
}

std::optional<FileIdentity> identityOf(int fd, std::string name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) {
    errno = EINVAL;
    return std::nullopt;
  }
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino), std::move(name)};
}

bool outputIsARead(const std::string& output, const std::vector<FileIdentity>& read,
                   std::ostream& err) {
  struct stat target {};
  if (!identifyOutput(output, target)) return false;
  if (output == "-" && !S_ISREG(target.st_mode)) return false;
  for (const FileIdentity& file : read) {
    if (file.device == static_cast<std::uint64_t>(target.st_dev) &&
        file.inode == static_cast<std::uint64_t>(target.st_ino)) {
      err << ProgramName << ": error: the output " << quotedName(output) << " is "
          << quotedName(file.name) << ", which the command read; give another file\n";
      return true;
    }
  }
  return false;
}

bool writeChosenFile(int folder, const std::string& name, const std::string& shown,
                     std::string_view bytes, bool keepExisting, std::ostream& err) {
  try {
    if (safefile::writeBeneath(folder, name, bytes, keepExisting) == safefile::Chosen::Replaced) {
      err << ProgramName << ": warning: replaced " << quotedName(shown)
          << ", which held other bytes\n";
    }
    return true;
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: cannot write " << quotedName(shown) << ": " << error.what()
        << '\n';
    return false;
  }
}

bool writeBesideOutput(const std::string& output, const std::string& name, std::string_view bytes,
                       std::ostream& /*out*/, std::ostream& err) {
  const std::filesystem::path folder = std::filesystem::path(output).parent_path();
  const std::string shown = (folder / name).string();
  FileDescriptor folderFd;
  try {
    folderFd = safefile::openFolder(folder.empty() ? "." : folder, false);
  } catch (const std::runtime_error& error) {
    err << ProgramName << ": error: cannot write " << quotedName(shown) << ": " << error.what()
        << '\n';
    return false;
  }
  return writeChosenFile(folderFd.get(), name, shown, bytes, false, err);
}

}  // namespace gridtool
