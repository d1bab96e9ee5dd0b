/*
 * Compares a file or folder in a snapshot with its live counterpart by running diff. The live path
 * comes from the snapshot path's own parts, with the ".zfs/snapshot/<name>" stretch cut out. Equal
 * contents give a plain "same" result; otherwise the output is saved in the cache folder and its
 * path returned.
 */
#include "core/history/zfs_snapshot_diff.h"

#include <sys/wait.h>

#include "core/base/error.h"
#include "core/base/utf8.h"
#include "core/history/zfs.h"
#include "core/platform/atomic_write.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "core/platform/program_folders.h"
#include "core/text/white_space.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kDiffSeconds = 4;
constexpr std::size_t kDiffOutputLimit = 524288;

}  // namespace

Result<SnapshotDiff> zfs_snapshot_diff(const fs::path& path, std::string_view now_label) {
  const std::optional<SnapshotPath> split = split_zfs_snapshot_path(path);
  if (!split) return Error::io(IoKind::InvalidInput, "not in a snapshot");
  // Joining an empty inside path would add a trailing slash, so the snapshot's root maps to the
  // mount itself.
  const fs::path live = split->inside.empty() ? split->mount : split->mount / split->inside;
  const std::string live_text = to_valid_utf8(live.native());
  ProcessCommand command = host_command("diff");
  // With -N a file absent on one side counts as empty, so one deleted since the snapshot shows as
  // removed lines instead of failing.
  command.arg("-u").arg("-N").arg("-L").arg(live_text + " (@" + split->snapshot + ")");
  command.arg("-L").arg(live_text + " (" + std::string(now_label) + ")");
  command.arg(path.string()).arg(live.string());
  Result<CapturedOutput> run = spawn_with_pipes(std::move(command), kDiffSeconds, kDiffOutputLimit);
  if (!run) return std::move(run).error();
  // diff exits with 0 for equal, 1 for different and 2 for trouble, so 1 must not be treated as a
  // failure.
  if (WIFEXITED(run->status) && WEXITSTATUS(run->status) == 2)
    return Error::message(Message::as_is(std::string(trim_white_space(to_valid_utf8(run->err)))));
  const std::string output = to_valid_utf8(run->out);
  if (trim_white_space(output).empty()) return SnapshotDiff(SnapshotSame{});
  Result<fs::path> peek = process_cache_dir("peek", true);
  if (!peek) return std::move(peek).error();
  const fs::path saved = *peek / (path.filename().string() + ".diff");
  if (Status written = write_file_atomically(saved, output, true); !written) return std::move(written).error();
  return SnapshotDiff(SnapshotDiffer{saved});
}

}  // namespace quendral::history
