#pragma once
// The check by which every converter accepts the file a tool claims to have
// made: a file of its own, never one reached through a link.

#include <cstdint>
#include <filesystem>

#include "core/base/owned_fd.h"
#include "core/base/result.h"

namespace quendral {

// A tool's output file, opened read-only.
struct ConversionResult {
  OwnedFd file;
  std::uint64_t size = 0;
};

// Accepts only a regular file with a single hard link, reached without a
// symbolic link in its last two path steps. Every refusal reads alike:
// "PATH: The tool finished without producing a result.".
Result<ConversionResult> check_conversion_result(const std::filesystem::path& path);

}  // namespace quendral
