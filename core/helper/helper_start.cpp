/*
 * Launches the helper as a child process that nobody waits on. start_helper settles whether the
 * session entry must be rewritten first; unless that rewrite succeeds it goes on to
 * spawn_helper_process, which sets up the streams and gives the child to a detached thread.
 */
#include "core/helper/helper_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <system_error>
#include <thread>

#include "core/helper/autostart_entry.h"
#include "core/platform/child_process.h"
#include "core/platform/environment_lock.h"
#include "core/platform/helper_log.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"

namespace quendral::helper {
namespace {

bool program_file_exists(const std::filesystem::path& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// The stem drops the last extension, so "quendral.AppImage" counts as "quendral".
bool is_terminal_program_name(const std::filesystem::path& path) {
  const std::string stem = path.stem().string();
  return stem == "quendral" || stem == "qnd";
}

// helper.log opened for appending (0600), its folder made private first;
// -1 when any step fails.
int open_helper_log() {
  const auto log = helper_log_path();
  if (!log) return -1;
  std::error_code ec;
  std::filesystem::create_directories(log->parent_path(), ec);
  // The mode is set even when the folder was already there, since create_directories leaves an
  // existing one as it is.
  if (ec || ::chmod(log->parent_path().c_str(), 0700) != 0) return -1;
  return ::open(log->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
}

}  // namespace

std::optional<std::filesystem::path> helper_program_path() {
  {
    // The path copies the text under the lock, because a change to the environment could
    // invalidate getenv's pointer.
    std::lock_guard hold(environment_lock());
    if (const char* appimage = std::getenv("APPIMAGE"); appimage != nullptr && *appimage != '\0')
      return std::filesystem::path(appimage);
  }
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return self;
}

void start_helper(unsigned attempt) {
  const bool entry = autostart_entry_exists();
  const auto program = helper_program_path();
  if (!program || attempt != 0) return;
  bool repair = false;
  // Without an entry there is no repair: this never creates one where none existed.
  if (entry && program_file_exists(*program)) {
    if (flatpak_app_id()) {
      repair = !autostart_entry_exists();
    } else {
      const auto named = autostart_entry_program();
      repair = !named || !same_program_file(*named, *program);
    }
  }
  if (repair) {
    const auto named = autostart_entry_program();
    bool leave_alone = false;
    // Only an existing file of the other kind is spared. Between "qnd" and "quendral" both tests
    // are true, so the entry is rewritten.
    if (named && program_file_exists(*named))
      leave_alone = is_terminal_program_name(*named) != is_terminal_program_name(*program);
    if (!leave_alone && set_index_service(*program)) return;
  }
  (void)spawn_helper_process(*program, entry);
}

Result<void> spawn_helper_process(const std::filesystem::path& program, bool stay) {
  ProcessCommand command = host_command(program.string());
  command.arg("--index-helper");
  if (stay) command.arg("--stay");
  command.stdin_mode = StdioMode::Null;
  command.stdout_mode = StdioMode::Null;
  const int log = open_helper_log();
  if (log >= 0) command.stderr_fd = log;
  else command.stderr_mode = StdioMode::Null;
  command.process_group = 0;
  auto child = spawn(command);
  // Closed whether or not the spawn worked; a started child has its own copy.
  if (log >= 0) ::close(log);
  if (!child) return child.error();
  // Shared, so that the handler below still holds the child when the thread cannot be created.
  auto held = std::make_shared<Child>(std::move(*child));
  try {
    std::thread([held] { (void)held->wait(); }).detach();
  } catch (...) {
    // Without a thread to reap it the helper still runs: it is let go.
    held->disown();
  }
  return {};
}

}  // namespace quendral::helper
