// Refusals told apart by their kind and worded in one place; the rule that opens a file from
// outside; the stage a failed write names.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "data/fileRefusal.h"
#include "data/safeFile.h"
#include "data/wholeFile.h"
#include "dataTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Refusals are built in each of the ways the table uses: from an errno, from a file's mode bits,
// from a size limit, or straight from a kind. ENOENT gets a kind of its own, while EACCES and
// ELOOP share Refused::System and differ only in the system's text for the error. The modes carry
// permission bits too, so the file type has to be picked out of them.
TEST(FileRefusal, EachKindHasItsOneLineOfWords) {
  const struct {
    const char* name;
    FileRefusal refusal;
    // Spelled out beside the refusal because ofError and ofMode derive the kind; S_IFIFO and
    // S_IFCHR, for example, both come out as NotRegular.
    Refused kind;
    // Compared whole, so rewording a refusal means changing its row here as well.
    std::string words;
  } cases[] = {
      {"missing", FileRefusal::ofError(ENOENT), Refused::Missing, "No such file or directory"},
      {"system", FileRefusal::ofError(EACCES), Refused::System, "Permission denied"},
      {"loop", FileRefusal::ofError(ELOOP), Refused::System, "Too many levels of symbolic links"},
      {"folder", FileRefusal::ofMode(S_IFDIR | 0755), Refused::Folder, "it is a directory"},
      {"fifo", FileRefusal::ofMode(S_IFIFO | 0600), Refused::NotRegular,
       "it is not a regular file"},
      {"device", FileRefusal::ofMode(S_IFCHR | 0666), Refused::NotRegular,
       "it is not a regular file"},
      {"not a folder", FileRefusal::of(Refused::NotAFolder), Refused::NotAFolder,
       "it is not a folder"},
      {"too large", FileRefusal::tooLarge(1048576), Refused::TooLarge,
       "it is larger than 1048576 bytes"},
      {"outside", FileRefusal::of(Refused::OutsideTree), Refused::OutsideTree,
       "it leads outside the runtime tree"},
      {"link below a folder", FileRefusal::of(Refused::LinkBelowFolder), Refused::LinkBelowFolder,
       "it is a symbolic link, which is not followed below a folder"},
      {"foreign link", FileRefusal::of(Refused::ForeignLink), Refused::ForeignLink,
       "it leads through another user's symbolic link in a sticky world-writable folder "
       "(Permission denied)"},
      {"chosen link", FileRefusal::of(Refused::ChosenLink), Refused::ChosenLink,
       "it is a symbolic link, which is not followed for a name the program chose"},
      {"hard links", FileRefusal::of(Refused::HardLinks), Refused::HardLinks,
       "it has more than one hard link, which replacing it would part"},
      {"replaced", FileRefusal::of(Refused::Replaced), Refused::Replaced,
       "it was replaced while it was being saved"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.refusal.kind, c.kind);
    EXPECT_EQ(c.refusal.words(), c.words);
  }
  // The tree's name is an argument of words(). The "outside" row above passes none and gets "the
  // runtime tree".
  EXPECT_EQ(FileRefusal::of(Refused::OutsideTree).words("the map's folder"),
            "it leads outside the map's folder");
}

// openLooked given a look at one file and an open of another: what each outcome is refused as,
// and that nothing the look refuses is ever opened.
TEST(OpenLooked, RefusesWhatTheLookOrTheOpenShowsIsNoRegularFile) {
  testfiles::TempDir dir;
  testfiles::writeBytes(dir / "file", "bytes");
  testfiles::writeBytes(dir / "other", "other bytes");
  fs::create_directory(dir / "folder");
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  const struct {
    const char* name;
    const char* looked;
    // The name "missing" is not among the fixtures, so opening it fails with ENOENT after a look
    // that succeeded.
    const char* opened;
    // True demands the very file that was looked at. With "file" looked at and "other" opened,
    // true gives Replaced and false gives a valid descriptor.
    bool sameFile;
    bool valid;
    // Compared only when valid is false; the System in the rows that succeed is just a filler.
    Refused kind;
  } cases[] = {
      {"the file looked at", "file", "file", true, true, Refused::System},
      {"a FIFO looked at is never opened", "pipe", "pipe", false, false, Refused::NotRegular},
      {"a folder looked at", "folder", "folder", false, false, Refused::Folder},
      {"a folder opened in its place", "file", "folder", false, false, Refused::Folder},
      {"gone by the open", "file", "missing", false, false, Refused::Missing},
      {"another file opened", "file", "other", true, false, Refused::Replaced},
      {"another file, any file taken", "file", "other", false, true, Refused::System},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh for each case, since openLooked overwrites it with the status of the file it opened.
    struct stat info {};
    ASSERT_EQ(::stat((dir / c.looked).c_str(), &info), 0);
    bool opened = false;
    FileRefusal refusal;
    const FileDescriptor fd = wholefile::openLooked(
        info,
        [&] {
          // Set only if openLooked runs the callback, which is how the test knows whether an open
          // was tried.
          opened = true;
          // Without O_NONBLOCK, opening a FIFO that has no writer would block, and a wrong open
          // would hang the test instead of failing it.
          return ::open((dir / c.opened).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        },
        refusal, c.sameFile);
    EXPECT_EQ(fd.valid(), c.valid);
    if (c.valid) {
      // In the last row info starts as the status of "file" and must end with the inode of
      // "other".
      struct stat named {};
      ASSERT_EQ(::stat((dir / c.opened).c_str(), &named), 0);
      EXPECT_EQ(info.st_ino, named.st_ino) << "the status is the open file's";
    } else {
      EXPECT_EQ(refusal.kind, c.kind);
    }
    // This kind picks out the FIFO row.
    if (c.kind == Refused::NotRegular) {
      EXPECT_FALSE(opened);
    }
  }
}

// Each failed write names the step that failed and why, and its message is the refusal's words.
TEST(SafeFileFailure, NamesTheStageAndTheRefusal) {
  const struct {
    const char* name;
    std::function<void(const fs::path& dir)> write;
    safefile::Stage stage;
    Refused kind;
    // The errno behind the refusal, or 0 where the file's type or a link is the reason rather than
    // a failed system call.
    int error;
  } cases[] = {
      {"a missing folder",
       [](const fs::path& d) { safefile::replaceWithBytes(d / "none/level.grid", "x"); },
       safefile::Stage::Locate, Refused::Missing, ENOENT},
      {"a folder's own name",
       [](const fs::path& d) { safefile::replaceWithBytes(d / "folder/", "x"); },
       safefile::Stage::Locate, Refused::Folder, 0},
      {"a folder at the name",
       [](const fs::path& d) { safefile::replaceWithBytes(d / "folder", "x"); },
       safefile::Stage::Open, Refused::Folder, 0},
      {"a FIFO, written in place",
       [](const fs::path& d) { safefile::writeInPlace(d / "pipe", "x"); }, safefile::Stage::Open,
       Refused::NotRegular, 0},
      {"a file-size limit",
       [](const fs::path& d) {
         // The text is 19 bytes, so it cannot fit in 2. The limit holds for the rest of the
         // process, hence the child; it does not apply to the pipe that carries the result back.
         datatest::limitFileSize(2);
         safefile::replaceWithBytes(d / "level.grid", "more than two bytes");
       },
       safefile::Stage::Write, Refused::System, EFBIG},
      {"a link at a chosen name",
       [](const fs::path& d) {
         // The target exists and is a regular file, so the link itself is the only ground for
         // refusal.
         fs::create_symlink("level.grid", d / "link.png");
         // An O_PATH descriptor cannot be read or written; it only marks the folder where the
         // lookup starts.
         const FileDescriptor folder(::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
         safefile::writeBeneath(folder.get(), "link.png", "x");
       },
       safefile::Stage::Open, Refused::ChosenLink, 0},
      {"a file where a folder is made",
       [](const fs::path& d) {
         // The fixture made level.grid a regular file, so the name is already taken by something
         // that is no folder.
         const FileDescriptor folder(::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
         safefile::makeFolderBeneath(folder.get(), "level.grid");
       },
       safefile::Stage::Open, Refused::NotAFolder, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case keeps what one leaves behind, such as link.png, away from the
    // next.
    testfiles::TempDir dir;
    fs::create_directory(dir / "folder");
    testfiles::writeBytes(dir / "level.grid", "0 0 1 0\n");
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    // In a child, for the limit and for a write that would block.
    const datatest::ChildResult result = datatest::runInChild(
        [&] {
          // An exception cannot cross the process boundary, so the failure goes back as text:
          // stage, kind, errno, then "worded" if its message equals the refusal's words. If it
          // does not, the message itself takes that place and shows up in the test's output.
          try {
            c.write(dir.path());
          } catch (const safefile::Failure& failure) {
            return std::to_string(static_cast<int>(failure.stage())) + " " +
                   std::to_string(static_cast<int>(failure.refusal().kind)) + " " +
                   std::to_string(failure.error()) + " " +
                   (failure.what() == failure.refusal().words() ? "worded" : failure.what());
          }
          // Matches no expected text, so a write that wrongly succeeds fails its case.
          return std::string("written");
        },
        10);
    // False if the child ran out of its 10 seconds, for example blocked opening the FIFO.
    ASSERT_TRUE(result.finished) << result.text;
    EXPECT_EQ(result.text, std::to_string(static_cast<int>(c.stage)) + " " +
                               std::to_string(static_cast<int>(c.kind)) + " " +
                               std::to_string(c.error) + " worded");
  }
}

}  // namespace
