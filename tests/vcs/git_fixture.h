#pragma once
// Git repositories made by the tests themselves with real git commands, with
// fixed names, dates and an empty configuration of the user's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral::testing {

// A program run in `dir` without the user's or the system's git
// configuration, with fixed names and dates; the output when it succeeds, a
// test failure otherwise.
inline std::string tool_in(const std::filesystem::path& dir, const std::string& program,
                           std::vector<std::string> args, const std::string& date, bool may_fail = false) {
  ProcessCommand command = host_command(program);
  for (std::string& a : args) command.arg(std::move(a));
  command.cwd = dir;
  command.set_env("GIT_CONFIG_GLOBAL", "/dev/null");
  command.set_env("GIT_CONFIG_NOSYSTEM", "1");
  command.set_env("GIT_AUTHOR_NAME", "Ada");
  command.set_env("GIT_AUTHOR_EMAIL", "ada@example.org");
  command.set_env("GIT_COMMITTER_NAME", "Ada");
  command.set_env("GIT_COMMITTER_EMAIL", "ada@example.org");
  command.set_env("GIT_AUTHOR_DATE", date);
  command.set_env("GIT_COMMITTER_DATE", date);
  Result<CapturedOutput> run = spawn_with_pipes(std::move(command), 60, std::numeric_limits<std::size_t>::max());
  if (!run) {
    ADD_FAILURE() << program << " did not start: " << run.error().debug_text();
    return {};
  }
  if (!run->success() && !may_fail) ADD_FAILURE() << program << " failed: " << run->err;
  return run->out;
}

inline std::string git_in(const std::filesystem::path& dir, std::vector<std::string> args,
                          const std::string& date = "2021-03-04T05:06:07Z") {
  return tool_in(dir, "git", std::move(args), date);
}

// git that is expected to fail (a rebase that stops, say).
inline void git_may_fail(const std::filesystem::path& dir, std::vector<std::string> args) {
  tool_in(dir, "git", std::move(args), "2021-03-04T05:06:07Z", true);
}

inline std::string sh_in(const std::filesystem::path& dir, const std::string& script,
                         const std::string& date = "2021-03-04T05:06:07Z") {
  return tool_in(dir, "sh", {"-c", script}, date);
}

// The output without its last newline.
inline std::string git_line(const std::filesystem::path& dir, std::vector<std::string> args) {
  std::string out = git_in(dir, std::move(args));
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

// A scratch folder with a repository "r" in it on branch main; git itself
// is kept from the user's configuration for the whole test.
class GitRepo {
 public:
  GitRepo() {
    env_.set("GIT_CONFIG_GLOBAL", "/dev/null").set("GIT_CONFIG_NOSYSTEM", "1");
    std::filesystem::create_directories(root());
    git({"init", "-q", "-b", "main"});
  }
  const std::filesystem::path& dir() const { return scratch_.path(); }
  std::filesystem::path root() const { return scratch_.path() / "r"; }
  std::filesystem::path operator/(const std::string& name) const { return root() / name; }

  std::string git(std::vector<std::string> args) { return git_in(root(), std::move(args), date_); }
  std::string sh(const std::string& script) { return sh_in(root(), script, date_); }
  std::string line(std::vector<std::string> args) {
    std::string out = git(std::move(args));
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // Writes a file below the work tree, making its folders.
  void write(const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories((root() / name).parent_path());
    write_file(root() / name, bytes);
  }
  // Commits everything with the date given (ISO 8601) and gives the id.
  std::string commit(const std::string& subject, const std::string& date = "2021-03-04T05:06:07Z") {
    date_ = date;
    git({"add", "-A"});
    git({"commit", "-q", "--allow-empty", "-m", subject});
    return line({"rev-parse", "HEAD"});
  }

 private:
  ScopedEnv env_;
  ScratchDir scratch_;
  std::string date_ = "2021-03-04T05:06:07Z";
};

}  // namespace quendral::testing
