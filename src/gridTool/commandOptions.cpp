/*
 * Defines the option and argument shapes that several commands share, attaching each one's value
 * kind so that the commands describe the same sort of value alike.
 */
#include "gridTool/commandOptions.h"

#include <utility>

namespace gridtool {

void addFormatOption(CLI::App& command, ValueKinds& kinds, Format& format,
                     std::vector<std::string> names, const std::string& description) {
  kinds.choice(command.add_option_function<std::string>(
                   "--format",
                   [&format](const std::string& name) {
                     // `format` is captured by reference and written during the parse, so it must
                     // outlive the call; bricks keeps it in shared options. Names other than json
                     // and concise select Text.
                     format = name == "json"      ? Format::Json
                              : name == "concise" ? Format::Concise
                                                  : Format::Text;
                   },
                   description),
               std::move(names));
}

CLI::Option* levelsArgument(ValueKinds& kinds, CLI::Option* option) {
  return kinds.files(option, {"grid"}, "a file or folder name");
}

CLI::Option* levelArgument(ValueKinds& kinds, CLI::Option* option) {
  return kinds.files(option, {"grid"});
}

CLI::Option* pictureArgument(ValueKinds& kinds, CLI::Option* option) {
  return kinds.files(option, {"png"});
}

}  // namespace gridtool
