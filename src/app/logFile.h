#ifndef QUELLON_APP_LOGFILE_H
#define QUELLON_APP_LOGFILE_H

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

// Writer of one-line error messages to a text file, each message starting with the prefix.
// Nothing throws: a failed open or write shows only through the boolean test.
class LogFile {
 public:
  // Opens folder / fileName for writing, creating or emptying it.
  LogFile(const std::filesystem::path& folder, const std::filesystem::path& fileName,
          const std::string& prefix);
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // A stream with a file open refuses another: the old file stays open and the test turns
  // false, while the path and prefix are replaced all the same.
  void openFile(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                const std::string& prefix);
  explicit operator bool() const { return static_cast<bool>(stream); }
  void flushLog();

  void wrFileOpeningError(const std::filesystem::path& file, const std::string& purpose);
  void wrFileOpeningError(const std::filesystem::path& file, const std::string& purpose,
                          const std::string& reason);
  void wrReadErrorMessage(const std::filesystem::path& file, const std::string& what);
  void wrReadErrorMessage(const std::filesystem::path& file, const std::string& what,
                          std::uint64_t line);
  void wrRessourceCreationError(const std::string& resource, const std::string& reason);
  void wrRessourceInitError(const std::string& resource, const std::string& reason);
  void wrPrefixAndSimpleMessage(const std::string& text);
  void wrSimpleMessage(const std::string& text);
  void wrPrefix();
  void wrStringNoEndline(const std::string& text);
  void wrEndLine();
  void wrUint(std::uint32_t number);
  void wrSizeType(std::uint64_t number);

 private:
  void open();

  std::filesystem::path filePath;
  std::string prefix;
  std::ofstream stream;
};

#endif
