#pragma once
// What FreeBSD's bectl and jls print about boot environments and jails.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct BootEnvironmentRow {
  std::string name;
  bool active_now = false;
  bool active_on_reboot = false;
  std::optional<std::string> mount_point;
  bool operator==(const BootEnvironmentRow&) const = default;
};

struct JailRow {
  std::uint32_t jid = 0;
  std::string name;
  std::string path;
  std::string host;
  bool operator==(const JailRow&) const = default;
};

// `bectl list -H`: tab-separated name, flags, mount point, …
std::vector<BootEnvironmentRow> parse_bectl_list(std::string_view output);

// `jls -h jid name path host.hostname`: a header, then space-separated rows.
std::vector<JailRow> parse_jls_list(std::string_view output);

}  // namespace quendral
