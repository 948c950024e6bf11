// Whole reads and writes through a descriptor: pieces, short writes, errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "data/fileDescriptor.h"
#include "data/wholeFile.h"
#include "dataTestSupport.h"

namespace {

// Bytes that differ from one offset to the next, so that a piece out of place shows.
std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

FileDescriptor openFile(const std::filesystem::path& path, int flags) {
  FileDescriptor fd(::open(path.c_str(), flags | O_CLOEXEC, 0600));
  if (!fd.valid()) throw std::runtime_error("cannot open " + path.string());
  return fd;
}

TEST(ReadAll, HandsOverTheFileInOrderInPiecesOfAtMostTheCapacity) {
  datatest::TempDir dir;
  const struct {
    std::size_t fileSize;
    std::size_t capacity;
  } cases[] = {{0, 1}, {1, 1}, {10, 3}, {10, 10}, {10, 11}, {100000, 4096}, {100000, 1 << 20}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileSize) + " bytes read through " + std::to_string(c.capacity));
    const std::string bytes = patterned(c.fileSize);
    datatest::writeBytes(dir / "file", bytes);
    const FileDescriptor fd = openFile(dir / "file", O_RDONLY);
    std::vector<char> buffer(c.capacity);
    std::string read;
    const int error =
        readAll(fd.get(), buffer.data(), buffer.size(), [&](const char* p, std::size_t count) {
          EXPECT_GT(count, 0u);
          EXPECT_LE(count, c.capacity);
          read.append(p, count);
          return true;
        });
    EXPECT_EQ(error, 0);
    EXPECT_EQ(read, bytes);
  }
}

TEST(ReadAll, StopsWhenTakeSaysSoAndReportsAFailedRead) {
  datatest::TempDir dir;
  datatest::writeBytes(dir / "file", patterned(100));
  const FileDescriptor fd = openFile(dir / "file", O_RDONLY);
  char buffer[10];
  int pieces = 0;
  EXPECT_EQ(readAll(fd.get(), buffer, sizeof buffer,
                    [&](const char*, std::size_t) { return ++pieces < 3; }),
            0);
  EXPECT_EQ(pieces, 3);
  EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 30);

  const FileDescriptor folder = openFile(dir.path(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(readAll(folder.get(), buffer, sizeof buffer,
                    [](const char*, std::size_t) {
                      ADD_FAILURE() << "a piece from a failed read";
                      return true;
                    }),
            EISDIR);
}

// A write that stops short (the file-size limit here, as a full disk would) is counted to the
// byte: the count tells the saves which line did not reach the file.
TEST(WriteAll, CountsTheBytesWrittenAtTheOffsetOrAtAGivenOne) {
  datatest::TempDir dir;
  const std::string bytes = patterned(300);
  const struct {
    std::string name;
    std::optional<off_t> offset;
    rlim_t limit;  // 0: none
    std::string written;
    std::string file;  // the file afterwards, over "0123456789"
    std::string reason;
  } cases[] = {
      {"AtTheOffset", std::nullopt, 0, "300", "01234" + bytes, ""},
      {"AtAGivenOffset", 2, 0, "300", "01" + bytes, ""},
      {"AtTheOffsetUnderALimit", std::nullopt, 100, "95", "01234" + bytes.substr(0, 95),
       std::strerror(EFBIG)},
      {"AtAGivenOffsetUnderALimit", 2, 100, "98", "01" + bytes.substr(0, 98), std::strerror(EFBIG)},
      {"NothingFits", 100, 100, "0", "0123456789", std::strerror(EFBIG)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / c.name;
    datatest::writeBytes(path, "0123456789");
    const datatest::ChildResult result = datatest::runInChild([&] {
      if (c.limit != 0) datatest::limitFileSize(c.limit);
      const FileDescriptor fd = openFile(path, O_WRONLY);
      if (::lseek(fd.get(), 5, SEEK_SET) != 5) throw std::logic_error("lseek");
      errno = 0;
      const std::size_t written = writeAll(fd.get(), bytes.data(), bytes.size(), c.offset);
      const std::string reason = written < bytes.size() ? std::strerror(errno) : "";
      // A write at a given offset leaves the descriptor's own where it was.
      const off_t offset = ::lseek(fd.get(), 0, SEEK_CUR);
      if (offset != (c.offset ? 5 : 5 + static_cast<off_t>(written)))
        throw std::logic_error("offset moved to " + std::to_string(offset));
      return std::to_string(written) + "|" + reason;
    });
    ASSERT_TRUE(result.finished) << result.text;
    EXPECT_EQ(result.text, c.written + "|" + c.reason);
    EXPECT_EQ(datatest::readBytes(path), c.file);
  }
}

// The whole-file read goes through pieces and a growing string: every size around the piece,
// the first room and the limit keeps the bytes whole and in order, with or without a true size
// hint.
TEST(WholeFile, ReadsEverySizeAroundPiecesAndLimitWhole) {
  datatest::TempDir dir;
  for (const std::size_t size : {0, 1, 4095, 4096, 4097, 65535, 65536, 65537, 300001}) {
    const std::string bytes = patterned(size);
    datatest::writeBytes(dir / "file", bytes);
    for (const std::size_t limit : {size, size + 1, size - 1}) {
      if (size == 0 && limit != 0 && limit != 1) continue;
      for (const bool hinted : {false, true}) {
        SCOPED_TRACE(std::to_string(size) + " bytes within " + std::to_string(limit) +
                     (hinted ? ", told it is empty" : ""));
        const FileDescriptor fd = openFile(dir / "file", O_RDONLY);
        const std::uint64_t wrongHint = 0;
        std::string read = "old";
        FileRefusal refusal;
        const bool ok =
            wholefile::read(fd.get(), limit, read, refusal, hinted ? &wrongHint : nullptr);
        if (size <= limit) {
          EXPECT_TRUE(ok) << refusal.words();
          EXPECT_EQ(read, bytes);
        } else {
          EXPECT_FALSE(ok);
          EXPECT_EQ(refusal.kind, Refused::TooLarge);
          EXPECT_EQ(refusal.limit, limit);
          EXPECT_EQ(read, "");
        }
      }
    }
  }
}

}  // namespace
