/*
 * Adds up the archive's present size and the sizes of the items to be added, and compares the sum
 * with the free room of the folder the archive lies in. A message comes back only when the sum is
 * larger; an exact fit gives none.
 */
#include "core/archive/room_check.h"

#include <sys/stat.h>

#include <limits>

#include "core/index/measure_folder.h"
#include "core/platform/free_bytes.h"

namespace quendral {

std::optional<Message> check_room_for_rewrite(const std::filesystem::path& archive,
                                              const std::vector<std::filesystem::path>& items,
                                              const FreeBytesAt& free_bytes, const StopFlag& stop) {
  const std::filesystem::path folder = archive.parent_path();
  // A bare file name has an empty parent, and "/" is its own parent.
  if (folder.empty() || archive == folder) return std::nullopt;
  const std::optional<std::uint64_t> free = free_bytes ? free_bytes(folder) : free_bytes_at(folder);
  if (!free) return std::nullopt;
  constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
  // Stops at the largest value, since a wrapped sum would look small enough to fit.
  auto add = [](std::uint64_t a, std::uint64_t b) { return a > kMost - b ? kMost : a + b; };
  struct stat st {};
  // An archive that cannot be examined, such as one not yet made, counts as 0 bytes.
  std::uint64_t need = ::stat(archive.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  for (const auto& item : items) {
    std::optional<FolderSize> size = measure_folder(item.string(), stop);
    if (!size) return std::nullopt;  // stopped
    need = add(need, size->bytes);
  }
  if (need <= *free) return std::nullopt;
  return Message("archive.room_short",
                 {message_arg("free", size_message(*free)), message_arg("need", size_message(need))});
}

}  // namespace quendral
