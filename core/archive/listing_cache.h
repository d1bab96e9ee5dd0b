#pragma once
// The listing of a compressed tar archive kept on disk after its first
// complete listing, in the archive-index folder of the program's cache
// folder, under a key made of the archive's path and file facts; a changed
// archive gets a new key and is listed anew.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct Listed {
  std::string name;
  std::uint64_t size = 0;
  bool dir = false;
  std::uint64_t modified = 0;
  std::uint64_t at = 0;  // offset of the member's first header block in the tar stream
};

std::optional<std::filesystem::path> archive_index_dir();
// The archive's key: 32 hex characters, none when its facts cannot be read.
std::optional<std::string> archive_key(const std::filesystem::path& archive);
std::optional<std::filesystem::path> listing_cache_file(const std::filesystem::path& archive);
// None: never listed, changed since, unreadable, or a damaged file.
std::optional<std::vector<Listed>> read_listing_cache(const std::filesystem::path& archive);
// Failures are silent: the cache only saves time.
void write_listing_cache(const std::filesystem::path& archive, const std::vector<Listed>& records);

// The file's text and its parse; none for anything but a well-formed array
// of complete records.
std::string listing_cache_text(const std::vector<Listed>& records);
std::optional<std::vector<Listed>> parse_listing_cache(std::string_view text);

// The listing files kept at most in the folder.
inline constexpr std::size_t kListingCacheFiles = 256;

}  // namespace quendral
