#pragma once
// The helper's log: one line per event on standard error, which the program
// that starts the helper sends to helper.log in the cache folder.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::helper {

// "2024-05-01 12:00:00 quendral 2.34.0: message\n" on standard error, the
// time local. A line that cannot be written is lost.
void log_line(std::string_view message);

// Writes the line only the first time this exact text comes in this process.
void log_once(std::string text);

// (cache folder)/quendral/helper.log; none without a cache folder.
std::optional<std::filesystem::path> helper_log_path();

// Empties the log when it has grown over `limit` bytes. The file is never
// created here, and every failure is ignored.
inline constexpr std::uint64_t kHelperLogLimit = 1048576;
void trim_helper_log(const std::filesystem::path& log, std::uint64_t limit = kHelperLogLimit);

}  // namespace quendral::helper
