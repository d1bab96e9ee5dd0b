#pragma once
// Reading a file the program keeps for itself (config.toml, state.json, the
// bin's info files) in one piece. Only a plain file is read, opened without
// waiting, so a pipe put in its place cannot hold the start up; and never
// more than a cap, so a link to /dev/zero or a runaway file cannot eat the
// memory. Every such file is read here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"

namespace quendral {

// Whether a symbolic link in the file's place is followed. Files the
// program writes itself are always plain files, so a link there is refused;
// a file the user may keep elsewhere (config.toml) is followed.
enum class KeptFileLinks { Follow, Refuse };

// The bytes of `path`, or none when there is nothing at `path` (nor a folder
// on the way to it). Errors:
// - the system's error with the path: no permission, a folder in its place;
// - "file.not_plain" {path}: a pipe, a device, a socket, or a link where
//   links are refused;
// - "file.too_large" {path, limit}: more than `cap` bytes.
Result<std::optional<std::string>> read_kept_file(const std::filesystem::path& path, std::uint64_t cap,
                                                  KeptFileLinks links);
// The same with a relative `path` taken from the open folder `folder` (an
// O_PATH descriptor will do), which spares the kernel the way to it.
Result<std::optional<std::string>> read_kept_file_at(int folder, const std::filesystem::path& path,
                                                     std::uint64_t cap, KeptFileLinks links);

}  // namespace quendral
