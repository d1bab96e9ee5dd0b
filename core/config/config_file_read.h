#pragma once
// Reading config.toml as text: the one road for the loading, the in-place
// edits, the key migration and the first-run guide.

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/base/result.h"

namespace quendral {

// A config.toml larger than this is not read: a real one is a few
// kilobytes, and every start reads it.
inline constexpr std::uint64_t kConfigFileCap = 4ull << 20;

// The text of config.toml at `path`, followed through links, as UTF-8. A
// missing file is the empty text. Failures name the path: the system's
// error (no permission, a folder in its place), "file.not_plain" (a pipe or
// a device in its place), "file.too_large" (over kConfigFileCap) and
// "config_edit.not_utf8" (bytes that are not UTF-8). Never waits on a pipe.
Result<std::string> read_config_text(const std::filesystem::path& path);

}  // namespace quendral
