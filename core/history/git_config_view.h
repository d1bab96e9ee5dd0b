#pragma once
// The git configuration view: every line of git's effective configuration
// with its scope and origin, grouped by section, secrets hidden; and what
// its keys do. Nothing here writes git's configuration.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/config/action.h"
#include "core/config/key_chord.h"

namespace quendral::history {

struct GitConfigEntry {
  std::string key;                    // as git printed it
  std::string section;                // "core", or "remote \"origin\""
  std::string name;                   // after the shown key's last "."
  std::string scope;                  // "system", "global", "local", "worktree", "command"
  std::string origin;                 // trailing ":" removed; empty for the command line
  bool from_command_line = false;     // the origin is git's command line
  std::string line;                   // shown key "=" shown value, or the shown key alone
  std::optional<std::string> value;   // none for a key without "="
  std::optional<std::string> hidden;  // the value as shown, when something was hidden
  std::optional<std::filesystem::path> origin_file;
  bool included = false;  // from a file another one included
  bool counts = false;    // the last value of its key: the one git uses
};

// A display row: a section heading, or the index of an entry.
using GitConfigRow = std::variant<std::string, std::size_t>;

struct GitConfigViewState {
  std::string repo;  // the repository's folder name; empty outside one
  std::vector<GitConfigEntry> entries;  // sorted: by section, name, then latest first
  std::vector<GitConfigRow> rows;
  std::size_t selected = 0;        // a row; the first entry row at the start
  std::set<std::size_t> shown;     // entries whose hidden value is shown
};

// The entries and rows of `git config --list --show-origin --show-scope -z`
// output; relative origin files are looked for from `folder` upwards.
GitConfigViewState parse_git_config_list(std::string_view output, const std::filesystem::path& folder);

// Runs git for the folder (the first existing one of it and its ancestors)
// and builds the view; the error is git's own.
Result<GitConfigViewState> build_git_config_view(const std::filesystem::path& folder);

// What the copy key copies: the line as shown, or with the value in full once shown.
std::string git_config_copy_text(const GitConfigEntry& entry, bool shown);
// Moves the selection by `step` entry rows, clamped to the first and last.
void move_git_config_cursor(GitConfigViewState& view, long step);

struct GitConfigOutcome {
  enum class Kind { Nothing, Close, EditFile, Copy, GitTool, Message } kind = Kind::Nothing;
  std::filesystem::path file;  // EditFile
  std::string text;            // Copy: the text; Message: the entry's origin
  bool operator==(const GitConfigOutcome&) const = default;
};

// One key of the view, with the action the key map binds to it.
GitConfigOutcome open_git_config_entry(GitConfigViewState& view, const KeyChord& key,
                                       std::optional<Action> action);

}  // namespace quendral::history
