#pragma once
// A small file of the kernel's (/proc, /sys), read whole.

#include <filesystem>
#include <string>

namespace quendral {

// Its bytes; empty when it cannot be read. Only regular files are opened.
std::string kernel_text(const std::filesystem::path& path);

}  // namespace quendral
