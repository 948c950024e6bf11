#ifndef QUELLON_DATA_SAFEFILE_H
#define QUELLON_DATA_SAFEFILE_H

#include <filesystem>
#include <string_view>

namespace safefile {
// Replaces the file's content with the bytes. Throws std::runtime_error with a short reason.
void replaceWithBytes(const std::filesystem::path& target, std::string_view bytes);
}  // namespace safefile

#endif
