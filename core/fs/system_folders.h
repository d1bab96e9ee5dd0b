#pragma once
// Folders the kernel makes up: their sizes and contents mean nothing on disk.

#include <filesystem>

namespace quendral {

// "/proc", "/sys", "/dev", "/run" and everything below them.
bool is_system_folder(const std::filesystem::path& path);

}  // namespace quendral
