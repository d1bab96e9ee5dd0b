/*
 * Prepares hg processes with a fixed environment, judges whether the hg found is recent enough,
 * and runs the commands that change a work tree. The version answer lives in a process-wide table
 * keyed by program path, so hg_usable can be asked before each operation and the version is read
 * at most once per path. A failed gate also records the missing tool, while the error itself is
 * left to the caller, who takes it from hg_missing_error.
 */
#include "core/vcs/hg_command.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/utf8.h"
#include "core/notices/notices.h"
#include "core/platform/child_process.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/text/white_space.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

ProcessCommand hg_command(const fs::path& folder) {
  ProcessCommand command = host_command("hg");
  command.cwd = folder;
  command.set_env("HGPLAIN", "1");
  command.set_env("HGRCSKIPREPO", "1");
  command.set_env("HGENCODING", "utf-8");
  command.stdin_mode = StdioMode::Null;
  command.arg("--noninteractive");
  return command;
}

namespace {

// The answer of one hg program, worked out once.
struct VersionCheck {
  std::once_flag once;
  bool ok = false;
};

// The mutex covers only the table; the slow hg run happens later under the entry's own once_flag.
// Entries are held by pointer and never erased, so the returned reference stays valid after the
// lock is gone.
VersionCheck& version_check_of(const fs::path& program) {
  static std::mutex mutex;
  static std::map<fs::path, std::unique_ptr<VersionCheck>> checks;
  std::lock_guard hold(mutex);
  std::unique_ptr<VersionCheck>& check = checks[program];
  if (!check) check = std::make_unique<VersionCheck>();
  return *check;
}

}  // namespace

// Worked out once for each hg program found, so an hg that is replaced
// while the program runs is not looked at again.
bool hg_version_ok() {
  VersionCheck& check = version_check_of(find_program("hg").value_or(fs::path()));
  bool& ok = check.ok;
  std::call_once(check.once, [&ok] {
    ProcessCommand command = host_command("hg");
    command.arg("--version").arg("--quiet");
    const char* tmp = std::getenv("TMPDIR");
    command.cwd = fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
    command.set_env("HGPLAIN", "1");
    command.stdin_mode = StdioMode::Null;
    Result<CapturedOutput> run = run_to_end(command);
    // A run that fails leaves false, and that answer is kept for this path too.
    ok = run && hg_version_text_ok(to_valid_utf8(run->out));
  });
  return ok;
}

bool hg_usable() {
  if (!find_program("hg") || !hg_version_ok()) {
    record_vcs_tool_missing(MissingVcsTool::Mercurial);
    return false;
  }
  return true;
}

Error hg_missing_error() { return Error::message("notice.hg_missing"); }
Error no_hg_repository() { return Error::message("vcs.no_repository"); }

Result<std::string> run_hg_action(const ProcessCommand& command) {
  Result<CapturedOutput> run = run_to_end(command);
  if (!run) return std::move(run).error();
  if (!run->success()) {
    const std::string err(trim_white_space(to_valid_utf8(run->err)));
    if (err.empty()) return Error::message("vcs.hg_failed");
    return Error::message("runner.program_said", {{"text", err}});
  }
  return std::string(trim_white_space(to_valid_utf8(run->out)));
}

}  // namespace quendral::vcs
