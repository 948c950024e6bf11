#ifndef QUELLON_GRIDTOOL_VALUEKINDS_H
#define QUELLON_GRIDTOOL_VALUEKINDS_H

// The values quellon-grid's options and arguments take, each declared once with the check that
// refuses a wrong one and what the shell's completion offers for it.
#include <CLI/CLI.hpp>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace gridtool {

// What an option's value or an argument may be, for the completion and the usage errors.
struct ValueKind {
  enum class Offer { Nothing, Words, Files, Folders };
  Offer offer = Offer::Nothing;
  // Words: the words offered. Files: the name extensions offered (none: every file); folders
  // are offered beside them, to walk into.
  std::vector<std::string> words;
  // What a usage error asks for after "give": "text or json", "a file name".
  std::string give;
};

// The kinds of the values of one command line. Each declaration adds the option's check, whose
// message names the value and says what to give ("'abc' is not a number; give 0 or more").
class ValueKinds {
 public:
  // One of `words`, which --help shows as a|b|c.
  CLI::Option* choice(CLI::Option* option, std::vector<std::string> words);
  // A whole number from `least` to `most`; `range` says so in messages; the completion offers
  // `offered`.
  CLI::Option* number(CLI::Option* option, std::uint64_t least, std::uint64_t most,
                      std::string range, std::vector<std::string> offered = {});
  // A file name, offered among the files with one of `extensions` (every file when none);
  // `give` names what may be given ("a file name", "a file or folder name").
  CLI::Option* files(CLI::Option* option, std::vector<std::string> extensions,
                     std::string give = "a file name");
  CLI::Option* folder(CLI::Option* option);
  // Any text but the empty one.
  CLI::Option* name(CLI::Option* option);

  // The declared kind; Offer::Nothing and no `give` for an option declared with none.
  const ValueKind& of(const CLI::Option* option) const;

 private:
  CLI::Option* declare(CLI::Option* option, ValueKind kind);

  std::map<const CLI::Option*, ValueKind> kinds_;
};

// "a, b or c", with `lastJoin` " or ".
std::string listed(const std::vector<std::string>& words, const char* lastJoin);
// "a|b|c", with `separator` "|".
std::string joined(const std::vector<std::string>& words, const char* separator);

}  // namespace gridtool

#endif
