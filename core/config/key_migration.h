#pragma once
// Renamed keys of `config.toml`, brought up to date at every start of the
// terminal program before the configuration is loaded. The file is changed
// in place (comments and layout kept) and what changed is recorded in
// `state.json`'s `migrated` list, from which a notice tells the user.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/config/key_moves.h"

namespace quendral {

// The own name of an outside tool given one of its names (its own or
// another), or none for a name no tool has. The tool table supplies it.
using ToolNameLookup = std::function<std::optional<std::string>(std::string_view)>;

struct ConfigTextMigration {
  std::string text;                  // the text after the changes
  std::vector<std::string> changes;  // one line per change, in the order made
};

// The changes on a text: in [keys] and [search] an old key takes its new
// name in place, and stays as it is when the new key is there already; the old
// [preview] prefer_tool table becomes entries of [preview.tools] for the
// tools `tools` knows with a mode of "local", "container" or "off". An
// empty `tools` takes every name as a tool's own. Fails with
// "config_edit.bad_toml" when the text does not parse.
Result<ConfigTextMigration> migrate_config_text(std::string_view text, const ToolNameLookup& tools = {});

struct KeyMigrationReport {
  std::filesystem::path path;        // the file that was read, links followed
  std::vector<std::string> changes;  // empty when nothing needed changing
  // Set when the file does not parse ("config: ..."); nothing was changed.
  std::optional<Error> parse_error;
  // Set when the changed text could not be written; the file is as it was.
  std::optional<Error> write_error;
  // Set when the changes were written but `state.json` was not saved.
  std::optional<Error> state_error;
};

// Migrates the user's `config.toml` (nothing without a configuration folder
// or a readable file) under config_edit_lock, and appends the changes to
// `migrated` in `state.json` after a successful write.
KeyMigrationReport migrate_config_keys(const ToolNameLookup& tools = {});
// The same with the file and the state file given; without `state_path`
// the state save fails with "state.no_data_directory".
KeyMigrationReport migrate_config_keys_at(const std::filesystem::path& config_path,
                                          const std::optional<std::filesystem::path>& state_path,
                                          const ToolNameLookup& tools = {});

}  // namespace quendral
