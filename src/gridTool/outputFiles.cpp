#include "gridTool/outputFiles.h"

#include <streambuf>
#include <utility>

namespace gridtool {

// Passes everything written to it on to a stream, written there as the stream's own writes are
// (its tied stream flushed first, nothing written once it has failed), after settling the
// batch's waiting files. Unbuffered: each write reaches the stream at once.
class OutputFiles::SettlingBuffer : public std::streambuf {
 public:
  SettlingBuffer(std::ostream& target, safefile::ReplaceBatch& batch)
      : target_(target), batch_(batch) {}

 protected:
  std::streamsize xsputn(const char* bytes, std::streamsize count) override {
    batch_.settle();
    target_.write(bytes, count);
    return target_ ? count : 0;
  }
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  int sync() override {
    target_.flush();
    return target_ ? 0 : -1;
  }

 private:
  std::ostream& target_;
  safefile::ReplaceBatch& batch_;
};

OutputFiles::OutputFiles(std::ostream& out, std::ostream& err)
    : outBuffer_(std::make_unique<SettlingBuffer>(out, batch_)),
      errBuffer_(std::make_unique<SettlingBuffer>(err, batch_)),
      out_(std::make_unique<std::ostream>(outBuffer_.get())),
      err_(std::make_unique<std::ostream>(errBuffer_.get())) {}

OutputFiles::~OutputFiles() = default;

void OutputFiles::replace(const std::string& path, const safefile::TargetLook& look,
                          std::string_view bytes, std::function<void(std::string_view)> alone,
                          std::function<void(const std::string&)> refused) {
  safefile::ReplaceBatch::Outcome outcome;
  outcome.alone = std::move(alone);
  outcome.refused = [refused = std::move(refused)](const safefile::Failure& failure) {
    refused(failure.what());
  };
  batch_.add(path, look, bytes, std::move(outcome));
}

void OutputFiles::settle() {
  batch_.settle();
}

}  // namespace gridtool
