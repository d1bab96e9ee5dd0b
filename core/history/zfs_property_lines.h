#pragma once
// The space properties of a ZFS dataset as `zfs get -H -p -o property,value`
// prints them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::history {

struct ZfsProperties {
  std::string dataset;
  std::string mount_folder;
  std::string compression;
  std::string compress_ratio;  // "1.52" for 1.52x
  std::optional<std::string> snapshot;  // when the folder lies in a snapshot
  std::uint64_t used = 0;
  std::uint64_t available = 0;
  std::uint64_t referenced = 0;
  std::uint64_t quota = 0;     // 0: none
  std::uint64_t refquota = 0;  // 0: none
  bool operator==(const ZfsProperties&) const = default;
};

// The facts of the output's property lines (a later line of a name wins;
// a number that is not a plain decimal is 0); dataset and folder empty.
ZfsProperties parse_zfs_properties(std::string_view output);

}  // namespace quendral::history
