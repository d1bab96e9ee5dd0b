#include "core/archive/archive_facts.h"

#include "core/archive/archive_file_kind.h"
#include "core/archive/listing_memory.h"
#include "core/archive/sevenzip_driver.h"
#include "core/base/try.h"

namespace quendral {
namespace fs = std::filesystem;

Result<ArchiveFacts> archive_facts(const fs::path& path) {
  ArchiveFacts facts;
  SharedListing listing = TRY(archive_entries_cached(path));
  facts.entries = *listing;
  if (auto kind = archive_file_kind(path); kind && *kind == ArchiveKind::DiskImage)
    facts.cut_short = sevenzip_listing_cut_short(path);
  return facts;
}

std::optional<std::pair<std::uint32_t, std::string>> split_volume_base(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const std::string_view digits = name.substr(dot + 1);
  if (digits.size() < 3) return std::nullopt;
  std::uint64_t number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
    if (number > 0xFFFFFFFFull) return std::nullopt;
  }
  const std::string_view stem = name.substr(0, dot);
  if (stem.size() < 3) return std::nullopt;
  std::string tail(stem.substr(stem.size() - 3));
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (tail != ".7z") return std::nullopt;
  if (number <= 1) return std::nullopt;
  return std::pair<std::uint32_t, std::string>(static_cast<std::uint32_t>(number), std::string(stem) + ".001");
}

}  // namespace quendral
