#pragma once
// The commands named by the first argument that answer and end instead of
// starting the terminal program. Each runs after the command line has passed
// its check and the UI language is set; answers go to standard output,
// failures to standard error as "quendral: " and the text.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/notices/news.h"

namespace quendral {

enum class OneShotCommand {
  Help,
  Version,
  Paths,
  HintsReset,
  Languages,
  WhatsNew,
  DumpConfig,
  ConfigPath,
  IndexHelper,
  SetupSearch,
  IndexService,
  Meaning,
  Models,
  Disk,
};

// The command a first argument names (exact match), or none.
std::optional<OneShotCommand> one_shot_command_of(std::string_view first);

// Runs the command for the checked argument list (its first element names
// the command) and gives the process's exit status.
int run_one_shot_command(OneShotCommand command, const std::vector<std::string>& args);

// The --whats-new text of some changelog entries: per entry its version and
// date, its items on one indented line, and an empty line.
std::string whats_new_text(const std::vector<ChangelogEntry>& entries);

// --whats-new: the versions newer than the one recorded as seen (every
// version with `all`; the newest alone when nothing is newer), then this
// version is recorded as seen. A failing save is ignored.
std::string whats_new_command(bool all);

// The --languages list for the current UI language: the languages by region,
// each with its "new" mark while `today` ("YYYY-MM-DD", UTC) sorts before its
// date and the "current" mark, then where the setting goes and how to help.
std::string languages_text(std::string_view today);

// --languages: sets the UI language from config.toml's `language` (the
// defaults when the file cannot be read), then gives languages_text of today.
std::string languages_command();

// --hints reset: empties the hint counters kept in state.json.
Status hints_command();

}  // namespace quendral
