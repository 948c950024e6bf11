/*
 * Replaces one placeholder per call, the first match only, so a script that repeats @NAME@ needs a
 * call for each.
 */
#include "gridTool/completion.h"

#include <stdexcept>

namespace gridtool {

std::string filledIn(std::string script, const std::string& name, const std::string& value) {
  const std::size_t at = script.find("@" + name + "@");
  if (at == std::string::npos) throw std::logic_error("no @" + name + "@ in the script");
  return script.replace(at, name.size() + 2, value);
}

}  // namespace gridtool
