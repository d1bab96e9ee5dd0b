#pragma once
// The room left on a file system.

#include <cstdint>
#include <filesystem>
#include <optional>

namespace quendral {

// The bytes unprivileged users may still write on the file system that
// holds `path` (available blocks times the fragment size, saturating); none
// when its statistics cannot be read.
std::optional<std::uint64_t> free_bytes_at(const std::filesystem::path& path);

// The same for the file system that holds the open file `fd`.
std::optional<std::uint64_t> free_bytes_on(int fd);

}  // namespace quendral
