/*
 * Links paths to ZFS datasets and lists a dataset's snapshots. Splitting a path is pure text work,
 * finding the dataset asks the kernel and the mount table, and only the snapshot list starts the
 * zfs program. That list passes each output line to zfs_snapshot_of_line and drops the lines it
 * rejects.
 */
#include "core/history/zfs.h"

#include <sys/vfs.h>

#include <algorithm>
#include <limits>

#include "core/base/utf8.h"
#include "core/history/mount_table.h"
#include "core/history/system_tool.h"
#include "core/platform/child_process.h"
#include "core/platform/detached_start.h"
#include "core/platform/host_command.h"
#include "core/text/white_space.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// The file-system type Linux's statfs gives ZFS.
constexpr unsigned long kZfsMagic = 0x2fc12fc1;

}  // namespace

std::optional<SnapshotPath> split_zfs_snapshot_path(const fs::path& path) {
  std::vector<fs::path> parts;
  for (const fs::path& part : path)
    if (!part.empty()) parts.push_back(part);
  // The first match wins. "/tank/home/.zfs/snapshot/daily/a/b" gives mount "/tank/home", snapshot
  // "daily" and inside "a/b"; at the snapshot's root, inside stays empty.
  for (std::size_t i = 0; i + 2 < parts.size(); ++i) {
    if (parts[i] != ".zfs" || parts[i + 1] != "snapshot") continue;
    SnapshotPath out;
    for (std::size_t k = 0; k < i; ++k) out.mount /= parts[k];
    out.snapshot = to_valid_utf8(parts[i + 2].string());
    for (std::size_t k = i + 3; k < parts.size(); ++k) out.inside /= parts[k];
    return out;
  }
  return std::nullopt;
}

Result<std::string> zfs_command(const std::vector<std::string>& args) {
  std::optional<fs::path> zfs =
      find_system_program("zfs", {"/sbin", "/usr/sbin", "/usr/local/sbin", "/usr/local/zfs/bin"});
  if (!zfs) return Error::message("zfs.no_program");
  ProcessCommand command = host_command(zfs->string());
  for (const std::string& a : args) command.arg(a);
  Result<CapturedOutput> run =
      spawn_with_pipes(std::move(command), kSystemToolSeconds, std::numeric_limits<std::size_t>::max());
  if (!run) return std::move(run).error();
  if (run->success()) return to_valid_utf8(run->out);
  const std::string complaint(trim_white_space(to_valid_utf8(run->err)));
  // A program that failed silently is reported by its exit status, so the caller never gets an
  // empty message.
  if (complaint.empty()) return exit_status_error(run->status);
  return Error::message("runner.program_said", {{"text", complaint}});
}

std::optional<ZfsDataset> zfs_place_of(const fs::path& path, const fs::path& mount_table) {
  // This recurses only once: the split took the first match, so the mount in front of it cannot
  // match again.
  if (std::optional<SnapshotPath> snapshot = split_zfs_snapshot_path(path))
    return zfs_place_of(snapshot->mount, mount_table);
  struct statfs facts {};
  // statfs needs an existing path; a missing one yields no dataset.
  if (::statfs(path.c_str(), &facts) != 0) return std::nullopt;
  std::optional<MountEntry> mount = mount_of(path, mount_table);
  if (!mount) return std::nullopt;
  // The type by the kernel's number, or by name in the mount table.
  const bool zfs = static_cast<unsigned long>(facts.f_type) == kZfsMagic || mount->fs_type == "zfs";
  // A mount source such as "tank/home@daily" is a snapshot mounted by itself, not a live dataset.
  if (!zfs || mount->source.find('@') != std::string::npos) return std::nullopt;
  return ZfsDataset{mount->source, mount->mount_point.string()};
}

Result<std::vector<ZfsSnapshot>> zfs_snapshots(const std::string& dataset) {
  // -H drops the header and separates fields by tabs, -p prints exact numbers, and -d 1 limits the
  // depth so that snapshots of deeper descendants stay out.
  Result<std::string> listed = zfs_command({"list", "-H", "-p", "-o", "name,creation,used,refer", "-t", "snapshot",
                                            "-s", "creation", "-d", "1", dataset});
  if (!listed) return std::move(listed).error();
  std::vector<ZfsSnapshot> out;
  std::string_view rest = *listed;
  while (!rest.empty()) {
    const std::size_t nl = rest.find('\n');
    if (std::optional<ZfsSnapshot> s = zfs_snapshot_of_line(rest.substr(0, nl), dataset)) out.push_back(std::move(*s));
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
  }
  // Creation times are whole seconds and can tie. With a, b and c made at 100, 100 and 200, zfs
  // lists a, b, c; reversing gives c, b, a, and the stable sort keeps b before a. Sorting alone
  // would put a first.
  std::reverse(out.begin(), out.end());
  std::stable_sort(out.begin(), out.end(),
                   [](const ZfsSnapshot& a, const ZfsSnapshot& b) { return a.creation > b.creation; });
  return out;
}

}  // namespace quendral::history
