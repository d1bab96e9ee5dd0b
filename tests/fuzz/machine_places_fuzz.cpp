// Fuzzes the readers behind the go-to menu's places and the dataset facts:
// bectl's and jls's lists, zfs's property lines, mountinfo lines turned into
// cloud labels, gvfs mount names, the sync clients' configuration and
// Dropbox's info.json. Each takes any bytes and gives only what its rules
// allow.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/history/mount_table.h"
#include "core/history/zfs_property_lines.h"
#include "core/space/bsd_lists.h"
#include "core/space/cloud_labels.h"
#include "core/text/text_lines.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  for (const BootEnvironmentRow& row : parse_bectl_list(text)) {
    check(!row.name.empty() && row.name.find('\t') == std::string::npos);
    check(!row.mount_point || row.mount_point->starts_with('/'));
  }
  for (const JailRow& row : parse_jls_list(text))
    check(row.name.find(' ') == std::string::npos && row.path.find(' ') == std::string::npos);

  const history::ZfsProperties facts = history::parse_zfs_properties(text);
  check(!facts.compress_ratio.ends_with('x') && facts.dataset.empty());

  for (std::string_view line : text_lines(text)) {
    if (const auto mount = history::parse_mountinfo_line(line)) {
      if (const auto label = cloud_mount_label(mount->source, mount->mount_point, mount->fs_type))
        check(mount->fs_type.find("fuse") != std::string::npos || mount->fs_type.find("puffs") != std::string::npos ||
              mount->fs_type == "davfs");
    }
    if (const auto label = gvfs_mount_label(line)) check(!label->empty());
  }
  for (const SyncFolder& folder : sync_client_folders(text, "Nextcloud")) {
    check(folder.label.starts_with("Nextcloud"));
    check(!folder.path.ends_with('/') && !folder.path.ends_with('\\'));
  }
  for (const SyncFolder& folder : dropbox_folders(text)) check(folder.label.starts_with("Dropbox"));
  return 0;
}
