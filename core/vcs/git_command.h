#pragma once
// Every git process the program starts is prepared here, so that looking at
// a repository never runs what the repository asks for: no hooks, no file
// system monitor, no signature program, no network transport, no content
// filter of the repository's own, no optional lock. Callers add the git
// subcommand and its arguments after what is built here.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/platform/child_process.h"
#include "core/platform/process_command.h"

namespace quendral::vcs {

// One configuration value handed to git through its environment.
struct ConfigOverride {
  std::string key;
  std::string value;
  bool operator==(const ConfigOverride&) const = default;
};

// "git -c core.fsmonitor=false -c log.showSignature=false -c protocol.allow=never
// -c core.hooksPath=/dev/null -C <folder>", with GIT_OPTIONAL_LOCKS=0,
// GIT_NO_LAZY_FETCH=1, the overrides as GIT_CONFIG_COUNT, GIT_CONFIG_KEY_i and
// GIT_CONFIG_VALUE_i, and standard input on the null device.
ProcessCommand git_command(const std::filesystem::path& folder, const std::vector<ConfigOverride>& overrides = {});

// git_command with the repository's own filters switched off, the git
// folder and work tree of a Jujutsu repository, and GIT_LITERAL_PATHSPECS=1.
ProcessCommand git_command_in_repo(const std::filesystem::path& repo);
// The same with the filter overrides found already (by a FilterQuery run
// beside other work).
ProcessCommand git_command_in_repo(const std::filesystem::path& repo, const std::vector<ConfigOverride>& overrides);

// git_command without filter overrides, but with the git folder and work
// tree of a Jujutsu repository and literal path arguments: for queries that
// never read file contents.
ProcessCommand git_query_command(const std::filesystem::path& repo);

// The overrides that switch off every content filter defined outside the
// system, global and command-line configuration: for each such filter, in
// byte order of the names, its clean, smudge and process commands set empty
// and required set to false. Empty on any failure.
std::vector<ConfigOverride> filter_overrides(const std::filesystem::path& folder);

// The same query started now and read later, so that it runs beside other
// work. Dropping it unread stops it.
class FilterQuery {
 public:
  explicit FilterQuery(const std::filesystem::path& folder);
  std::vector<ConfigOverride> overrides();

 private:
  std::optional<Child> child_;
};

// The filter names in the output of `git config --show-scope --name-only
// --get-regexp ^filter\.`, lines from trusted scopes left out, sorted by
// their bytes, each once.
std::vector<std::string> untrusted_filter_names(std::string_view output);
// The four overrides of each name.
std::vector<ConfigOverride> overrides_for_filters(const std::vector<std::string>& names);

// The git folder and the work tree of a Jujutsu repository that keeps its
// git store inside ".jj" (none for any other folder, and when ".git" stands
// beside ".jj": git then finds its repository itself).
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> git_dir_of(const std::filesystem::path& folder);

// Runs the prepared command with `args` added, to its end, and gives its
// standard output when it exits with status 0; none when git cannot start or
// fails.
std::optional<std::string> run_git_stdout(ProcessCommand command, const std::vector<std::string>& args);

}  // namespace quendral::vcs
