/*
 * Prepares git command lines and their environment, and finds out which content filters have to be
 * switched off. git_command lays down the fixed settings, and the two repository variants add the
 * git folder and literal paths on top. The overrides come from FilterQuery, which starts a git
 * process of its own when built and collects its answer in overrides(), so a caller can do other
 * work in between.
 */
#include "core/vcs/git_command.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/base/utf8.h"
#include "core/platform/host_command.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

ProcessCommand git_command(const fs::path& folder, const std::vector<ConfigOverride>& overrides) {
  ProcessCommand command = host_command("git");
  // These are options of git itself and must stand before the subcommand, which callers append
  // afterwards.
  for (const char* setting : {"core.fsmonitor=false", "log.showSignature=false", "protocol.allow=never",
                              "core.hooksPath=/dev/null"})
    command.arg("-c").arg(setting);
  command.arg("-C").arg(folder.string());
  command.set_env("GIT_OPTIONAL_LOCKS", "0");
  command.set_env("GIT_NO_LAZY_FETCH", "1");
  // The count is set even when it is 0, which replaces a GIT_CONFIG_COUNT inherited from the
  // program's environment. One filter makes four overrides: a count of 4 and keys numbered 0 to 3.
  command.set_env("GIT_CONFIG_COUNT", std::to_string(overrides.size()));
  for (std::size_t i = 0; i < overrides.size(); ++i) {
    command.set_env("GIT_CONFIG_KEY_" + std::to_string(i), overrides[i].key);
    command.set_env("GIT_CONFIG_VALUE_" + std::to_string(i), overrides[i].value);
  }
  command.stdin_mode = StdioMode::Null;
  return command;
}

namespace {

// The Jujutsu store's git folder and work tree, and literal path arguments.
void add_repository_env(ProcessCommand& command, const fs::path& repo) {
  if (auto dirs = git_dir_of(repo)) {
    command.set_env("GIT_DIR", dirs->first.string());
    command.set_env("GIT_WORK_TREE", dirs->second.string());
  }
  // Without this, a file named "a*.txt" would be taken as a pattern and match other files.
  command.set_env("GIT_LITERAL_PATHSPECS", "1");
}

}  // namespace

ProcessCommand git_command_in_repo(const fs::path& repo) { return git_command_in_repo(repo, filter_overrides(repo)); }

ProcessCommand git_command_in_repo(const fs::path& repo, const std::vector<ConfigOverride>& overrides) {
  ProcessCommand command = git_command(repo, overrides);
  add_repository_env(command, repo);
  return command;
}

// Saves the extra git process that looks for filters.
ProcessCommand git_query_command(const fs::path& repo) {
  ProcessCommand command = git_command(repo);
  add_repository_env(command, repo);
  return command;
}

std::optional<std::string> run_git_stdout(ProcessCommand command, const std::vector<std::string>& args) {
  for (const std::string& a : args) command.arg(a);
  Result<CapturedOutput> run = run_to_end(command);
  if (!run || !run->success()) return std::nullopt;
  return std::move(run->out);
}

// ---- Filters ----------------------------------------------------------------

FilterQuery::FilterQuery(const fs::path& folder) {
  ProcessCommand command = host_command("git");
  command.arg("-C").arg(folder.string());
  for (const char* a : {"config", "--show-scope", "--name-only", "--get-regexp", "^filter\\."}) command.arg(a);
  command.set_env("GIT_CONFIG_COUNT", "0");
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Null;
  command.process_group = 0;
  Result<Child> started = spawn(for_the_host(command));
  // When git can't start, child_ stays empty and overrides() returns an empty list.
  if (started) child_ = std::move(started).value();
}

// Works once: child_ is dropped at the end, so a second call returns an empty list. The pipe is
// read to its end before the wait, since git would block on a full pipe and never exit.
std::vector<ConfigOverride> FilterQuery::overrides() {
  if (!child_) return {};
  std::string output;
  if (child_->stdout_fd() >= 0) {
    char buf[4096];
    while (true) {
      const ssize_t n = ::read(child_->stdout_fd(), buf, sizeof buf);
      if (n > 0) {
        output.append(buf, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      break;
    }
  }
  (void)child_->wait();  // git ends with 1 when nothing matches
  child_.reset();
  return overrides_for_filters(untrusted_filter_names(output));
}

std::vector<ConfigOverride> filter_overrides(const fs::path& folder) { return FilterQuery(folder).overrides(); }

}  // namespace quendral::vcs
