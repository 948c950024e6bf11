/*
 * Formats error messages straight into one output file stream that all the writers share. The
 * constructor and openFile both set the path and prefix first, then leave the opening to open().
 * Some writers put out a whole line, while wrPrefix, wrStringNoEndline, wrUint and wrSizeType add
 * pieces that the caller must finish with wrEndLine. Once the stream has failed, further writes
 * are dropped silently.
 */
#include "app/logFile.h"

LogFile::LogFile(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                 const std::string& prefix)
    : filePath(folder / fileName), prefix(prefix) {
  open();
}

void LogFile::openFile(const std::filesystem::path& folder, const std::filesystem::path& fileName,
                       const std::string& newPrefix) {
  // An absolute fileName replaces folder altogether, by the rules of the path operator.
  filePath = folder / fileName;
  prefix = newPrefix;
  open();
}

void LogFile::open() {
  // ofstream::open sets failbit itself when a file is already open or the open fails.
  stream.open(filePath, std::ios::out | std::ios::trunc);
  if (stream.is_open() && !stream.fail()) stream.clear();
}

void LogFile::flushLog() {
  // Until this call, lines may sit in the stream's buffer, so a write error may show in the
  // boolean test only afterwards.
  stream.flush();
}

// The writers' texts, odd spaces before " ." and " ;" and "Ressource" included, are the log
// lines' fixed wording, part of the log format.
void LogFile::wrFileOpeningError(const std::filesystem::path& file, const std::string& purpose) {
  // With prefix "E: ", file a.txt and purpose "read", the line is: E: couldn't open 'a.txt' file
  // in order to read .
  stream << prefix << "couldn't open '" << file.u8string() << "' file in order to " << purpose
         << " .\n";
}

void LogFile::wrFileOpeningError(const std::filesystem::path& file, const std::string& purpose,
                                 const std::string& reason) {
  stream << prefix << "couldn't open '" << file.u8string() << "' file in order to " << purpose
         << " ; because: " << reason << ".\n";
}

void LogFile::wrReadErrorMessage(const std::filesystem::path& file, const std::string& what) {
  stream << prefix << "couldn't read " << what << " in '" << file.u8string() << "' file.\n";
}

void LogFile::wrReadErrorMessage(const std::filesystem::path& file, const std::string& what,
                                 std::uint64_t line) {
  // The line number is written as given, so the caller decides whether counting starts at 0 or 1.
  stream << prefix << "couldn't read " << what << " in '" << file.u8string() << "' file at line "
         << line << ".\n";
}

void LogFile::wrRessourceCreationError(const std::string& resource, const std::string& reason) {
  stream << prefix << "couldn't create " << resource << " , because: " << reason << " .\n";
}

void LogFile::wrRessourceInitError(const std::string& resource, const std::string& reason) {
  stream << prefix << "couldn't initialize " << resource << " , because: " << reason << " .\n";
}

void LogFile::wrPrefixAndSimpleMessage(const std::string& text) {
  stream << prefix << text << "\n";
}

void LogFile::wrSimpleMessage(const std::string& text) {
  stream << text << "\n";
}

void LogFile::wrPrefix() {
  stream << prefix;
}

void LogFile::wrStringNoEndline(const std::string& text) {
  stream << text;
}

void LogFile::wrEndLine() {
  stream << "\n";
}

void LogFile::wrUint(std::uint32_t number) {
  // Only the digits are written, so 12 followed by 3 reads as 123 unless the caller puts text
  // between them.
  stream << number;
}

void LogFile::wrSizeType(std::uint64_t number) {
  stream << number;
}
