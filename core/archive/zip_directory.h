#pragma once
// Our reader of a zip's central directory: the members with their names
// (UTF-8, or code page 437 when not valid UTF-8), sizes, MS-DOS times,
// flags and where their data starts behind the local header.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"

namespace quendral {

struct ZipMember {
  std::string name;  // decoded, as stored (trailing "/" kept)
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint64_t local_header = 0;
  std::uint64_t data_at = 0;
  std::uint16_t made_by = 0;   // its high byte: the system (3: Unix)
  std::uint32_t external = 0;  // on Unix the mode in the high 16 bits
  std::uint32_t crc = 0;
};

// At most `limit` members in directory order; `directory_at`, when given,
// receives the offset where the central directory begins.
Result<std::vector<ZipMember>> read_zip_directory(const std::filesystem::path& path, std::size_t limit,
                                                std::uint64_t* directory_at = nullptr);
// The same over bytes in memory (the fuzz target's road).
Result<std::vector<ZipMember>> read_zip_directory_bytes(std::string_view bytes, std::size_t limit);

std::string cp437_to_utf8(std::string_view bytes);
// Seconds since 1970 of a local MS-DOS date and time; 0 when invalid.
std::uint64_t dos_time_to_unix(std::optional<std::pair<std::uint16_t, std::uint16_t>> date_time);

}  // namespace quendral
