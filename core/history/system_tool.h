#pragma once
// The system's own tools (zfs, pkg and the like), found on the PATH or in
// the system's program folders and run with a deadline of four seconds.

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::history {

inline constexpr std::uint64_t kSystemToolSeconds = 4;

// The program on the PATH, else the first of `folders` that holds it as a
// regular file.
std::optional<std::filesystem::path> find_system_program(std::string_view name,
                                                         std::initializer_list<std::string_view> folders);

// The standard output of the program when it exits with status 0 within
// the deadline; none when it is missing, fails or takes too long.
std::optional<std::string> run_system_tool(std::string_view program, const std::vector<std::string>& args);

}  // namespace quendral::history
