#pragma once
// Commented examples appended to `config.toml` when the user wants to write
// settings of a kind that has no place in the file yet. Each gives where the
// user's editor should open: the path of `config.toml` and a 1-based line.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace quendral {

struct StarterBlockPlace {
  std::filesystem::path path;  // as config_file_path gives it, links not followed
  std::size_t line = 0;        // 1-based
};

// The index (from 0) of the first line that holds `header`, written or
// commented out: the line, without its leading spaces, tabs and '#', begins
// with `header`. Lines are split at line feeds.
std::optional<std::size_t> find_header_line(std::string_view text, std::string_view header);

// The three blocks as they are appended, and the header each looks for.
std::string keys_block();
std::string preview_image_block(std::string_view tool);
std::string engine_options_block(std::string_view engine);
std::string engine_options_header(std::string_view engine);

// When the block's header is already in the file, nothing is written and
// the header's own line is given; else the block is appended after a blank
// line and the line after its header is given (for the keys block, whose
// header line is where the user's keys go, the header's own line). The
// edit is the in-place edit of config_edit.h: under the lock, checked, and
// atomic. Fails with
// "err.no_config_folder" without a configuration folder, or with
// "<resolved path>: <description>" when the file cannot be read or written.
Result<StarterBlockPlace> add_keys_block();
Result<StarterBlockPlace> add_preview_image_example(std::string_view tool);
Result<StarterBlockPlace> add_engine_options_block(std::string_view engine);

// The same for the file at `config_path`.
Result<StarterBlockPlace> add_starter_block_at(const std::filesystem::path& config_path, std::string_view block,
                                               std::string_view header, std::size_t lines_past_header = 1);

}  // namespace quendral
