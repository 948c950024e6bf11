/*
 * Reads a finished CLI11 definition into plain structures for the texts made from it. viewOf takes
 * the program first, then each subcommand, and commandView sorts what optionView returns into
 * options and arguments by whether it has dashed names. The views hold pointers to value kinds and
 * table entries, not copies.
 */
#include "gridTool/commandLineView.h"

#include <utility>

#include "gridTool/commandTable.h"

namespace gridtool {

namespace {

OptionView optionView(const CLI::App& app, const CLI::Option& option, const ValueKinds& kinds) {
  OptionView view;
  for (const std::string& name : option.get_snames()) view.names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) view.names.push_back("--" + name);
  view.description = option.get_description();
  view.kind = &kinds.of(&option);
  view.required = option.get_required();
  view.endsTheLine = &option == app.get_help_ptr() || &option == app.get_version_ptr();
  if (option.get_positional() && !option.nonpositional()) {
    view.valueText = view.valueName = option.get_name();
    view.repeatable = option.get_expected_max() > 1;
  } else if (option.get_expected_max() != 0) {
    view.valueText = option.get_option_text();
    // The name falls back to the long name when there is no text or the text lists choices:
    // `text|json` on --format gives `format`, while `DIR` on --data is kept.
    view.valueName = view.valueText.empty() || view.valueText.find('|') != std::string::npos
                         ? option.get_lnames().empty() ? option.get_name() : option.get_lnames()[0]
                         : view.valueText;
    if (view.valueText.empty()) view.valueText = view.valueName;
    view.repeatable = option.get_multi_option_policy() == CLI::MultiOptionPolicy::TakeAll ||
                      option.get_expected_max() > 1;
  }
  return view;
}

CommandView commandView(const CLI::App& app, const ValueKinds& kinds) {
  CommandView view{app.get_name(), app.get_description(), nullptr, {}, {}};
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_group().empty()) continue;
    OptionView one = optionView(app, *option, kinds);
    if (one.names.empty()) {
      view.arguments.push_back(std::move(one));
    } else {
      view.options.push_back(std::move(one));
    }
  }
  return view;
}

}  // namespace

ProgramView viewOf(const CLI::App& app, const ValueKinds& kinds) {
  ProgramView view{commandView(app, kinds), {}};
  // The empty filter makes CLI11 return every defined subcommand; without an argument it would
  // return only those parsed, which is none before a parse.
  for (const CLI::App* command : app.get_subcommands({})) {
    CommandView one = commandView(*command, kinds);
    for (const Command* entry : commandTable())
      if (one.name == entry->name) one.entry = entry;
    view.commands.push_back(std::move(one));
  }
  return view;
}

}  // namespace gridtool
