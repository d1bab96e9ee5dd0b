/*
 * Starts a command, hands its NUL-ended output pieces to a callback until the end, a stop or the
 * deadline, then kills its process group. Both entry points share one path, the plain one being a
 * callback that never stops.
 */
#include "core/vcs/guarded_pieces.h"

#include "core/vcs/nul_pieces.h"
#include "core/vcs/tool_output.h"

namespace quendral::vcs {

Result<bool> read_guarded_pieces(ProcessCommand command, std::chrono::milliseconds limit,
                                 const std::function<void(std::string_view)>& piece) {
  return read_guarded_pieces_until(std::move(command), limit, [&piece](std::string_view bytes) {
    piece(bytes);
    return true;
  });
}

Result<bool> read_guarded_pieces_until(ProcessCommand command, std::chrono::milliseconds limit,
                                       const std::function<bool(std::string_view)>& piece) {
  command.stdout_mode = StdioMode::Pipe;
  command.stderr_mode = StdioMode::Null;
  // Zero puts the child in a new group of its own, so the kill below reaches its helpers without
  // touching this process.
  command.process_group = 0;
  Result<Child> spawned = spawn(for_the_host(command));
  if (!spawned) return std::move(spawned).error();
  if (spawned->stdout_fd() < 0) {
    kill_process_group(*spawned);
    return Error::message("vcs.no_output");
  }
  Child child = std::move(spawned).value();
  // The limit counts from here, after the start.
  Result<bool> read =
      read_nul_pieces_before(child.stdout_fd(), std::chrono::steady_clock::now() + limit, piece);
  // Whichever way the reading ended; a command that ended already is only
  // reaped.
  kill_process_group(child);
  child.close_stdout();
  return read;
}

}  // namespace quendral::vcs
