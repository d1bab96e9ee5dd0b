#pragma once
// The search helper's log: lines on standard error, each led by the local
// date and time and the program's version. Code that runs both in the helper
// and in a program that indexes by itself (the name index) is told whether
// to log, so a program working alone writes none.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// "%Y-%m-%d %H:%M:%S quendral <version>: <message>" as one line on standard
// error.
void log_line(std::string_view message);

// log_line, only the first time this exact text is given in this process.
void log_once(std::string text);

// (cache folder)/quendral/helper.log, which the program that starts the
// helper sends its standard error to; none without a cache folder.
std::optional<std::filesystem::path> helper_log_path();

// Empties the log when it has grown over `limit` bytes. The file is never
// created here, and every failure is ignored.
inline constexpr std::uint64_t kHelperLogLimit = 1048576;
void trim_helper_log(const std::filesystem::path& log, std::uint64_t limit = kHelperLogLimit);

// The line log_line writes for `message` at `unix_seconds` (local time); a
// program's own line names it: "… quendral 2.34.0 (app, process 42): …".
std::string helper_log_line(std::string_view message, long long unix_seconds,
                            std::optional<long> app_process = std::nullopt);

// A program's own line, appended to `folder`/helper.log (created 0600 when
// missing; the folder never is). Every failure is ignored.
void log_to_helper_log(const std::filesystem::path& folder, std::string_view message);

}  // namespace quendral
