#pragma once
// 7z archives, also split into numbered parts: the parts joined into one
// stream, the check that none is missing, and the guard that refuses a list
// of contents that would unpack to more than 64 MiB before anything is
// allocated for it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/archive/byte_stream.h"
#include "core/base/result.h"
#include "core/places/archive_entry.h"

namespace quendral {

inline constexpr std::uint64_t kSevenzHeaderLimit = 64ull << 20;
inline constexpr unsigned kSevenzLastVolume = 999;

class JoinedVolumes final : public ByteStream {
 public:
  struct Volume {
    int fd = -1;
    std::uint64_t start = 0;
  };
  explicit JoinedVolumes(std::vector<Volume> volumes, std::uint64_t total)
      : volumes_(std::move(volumes)), total_(total) {}
  JoinedVolumes(JoinedVolumes&&) noexcept;
  ~JoinedVolumes() override;
  Result<std::size_t> read(std::span<std::uint8_t> out) override;
  void seek(std::uint64_t position) { position_ = position; }
  std::uint64_t total() const { return total_; }
  std::size_t count() const { return volumes_.size(); }

 private:
  std::vector<Volume> volumes_;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
};

Result<JoinedVolumes> open_split_7z_volumes(const std::filesystem::path& path);
// The message key and name of the first missing part, when the start header
// points past the parts found.
Result<std::optional<Message>> missing_split_part(JoinedVolumes& volumes, const std::filesystem::path& path);
std::optional<Message> check_split_7z_parts(const std::filesystem::path& path);
// The largest unpack size of an encoded list of contents; 0 when there is
// nothing to check.
Result<std::uint64_t> sevenz_header_unpack_size(JoinedVolumes& volumes);
// The list of contents is empty: the start header declares no next header.
Result<bool> sevenz_has_no_members(JoinedVolumes& volumes);

Result<std::vector<ArchiveEntry>> list_7z_members(const std::filesystem::path& path,
                                                  const std::optional<std::string>& password, std::size_t limit);
// The first part of a split 7z, one that cannot be opened, or one whose list
// of contents unpacks to more than 16 MiB.
bool sevenz_unfit_for_index(const std::filesystem::path& path);

}  // namespace quendral
