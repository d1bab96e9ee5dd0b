#pragma once
// The one lock under which every read-change-write of `config.toml` in this
// process runs, and the writing that such an edit does (it reads with
// read_config_text, config_file_read.h): the path is followed through
// symbolic links so that a linked `config.toml` is changed where it really
// lies and the link stays a link.

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

// Held from before `config.toml` is read until after it is written. A plain
// mutex: a holder that leaves by an exception releases it on the way out.
std::mutex& config_edit_lock();

// The file an edit reads and writes: `path` followed through links. When
// that fails (the file does not exist yet), a link whose target is missing
// is still followed, so the new file is made at the target; anything else
// gives `path` itself.
std::filesystem::path resolve_config_path(const std::filesystem::path& path);

// Replaces `resolved` atomically with `text`, keeping the permission bits
// the old file had. A file that may not be written is left alone. Failures
// read "<resolved>: <description>".
Status write_config_text(const std::filesystem::path& resolved, std::string_view text);

}  // namespace quendral
