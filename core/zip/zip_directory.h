#pragma once
// Our reader of a zip's central directory: the members with their names
// (UTF-8, or code page 437 when not valid UTF-8; read_zip_directory gives
// the names the archive is listed by, zip_listed_names.h), sizes, MS-DOS
// times, flags and where their data starts behind the local header.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/zip/zip_source.h"

namespace quendral {

struct ZipMember {
  std::string name;  // decoded, as listed (trailing "/" kept)
  std::uint64_t size = 0;
  std::uint64_t packed = 0;
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint16_t dos_time = 0;
  std::uint16_t dos_date = 0;
  std::uint64_t local_header = 0;
  std::uint64_t data_at = 0;
  // What a raw copy of the member into another zip keeps, and what tells
  // a link or a mode on the way out.
  std::uint32_t crc = 0;
  std::uint16_t made_by = 0;   // its high byte: the system (3: Unix)
  std::uint16_t needed = 0;
  std::uint16_t internal_attrs = 0;
  std::uint32_t external = 0;  // on Unix the mode in the high 16 bits
  std::string stored_name;    // the name's bytes as stored
  std::string central_extra;  // the directory record's extra fields
};

// At most `limit` members in directory order, each with the place of its
// data; `directory_at`, when given, receives the offset where the central
// directory begins. A damaged record or local header fails the whole
// listing ("archive.zip_damaged").
Result<std::vector<ZipMember>> read_zip_directory(ZipSource& source, std::size_t limit,
                                                std::uint64_t* directory_at = nullptr);
// The same from the file at `path`, and over bytes in memory (the fuzz
// target's road).
Result<std::vector<ZipMember>> read_zip_directory(const std::filesystem::path& path, std::size_t limit,
                                                std::uint64_t* directory_at = nullptr);
Result<std::vector<ZipMember>> read_zip_directory_bytes(std::string_view bytes, std::size_t limit);

// For a reader that opens a few members of many (a document's package): the
// records as far as the directory can be read (a damaged record ends the
// list; the members before it stay), their local headers not yet read
// (data_at 0 until zip_member_data_at gives it).
Result<std::vector<ZipMember>> read_zip_directory_records(ZipSource& source, std::size_t limit);
// Where the member's data begins, behind its local header.
Result<std::uint64_t> zip_member_data_at(ZipSource& source, const ZipMember& member);

std::string cp437_to_utf8(std::string_view bytes);
// Seconds since 1970 of a local MS-DOS date and time; 0 when invalid.
std::uint64_t dos_time_to_unix(std::optional<std::pair<std::uint16_t, std::uint16_t>> date_time);

// dos_time_to_unix over the members of one zip: members packed together
// mostly share their time, and each run of one time is converted once (the
// conversion asks the system's time zone every time).
class DosTimes {
 public:
  std::uint64_t unix_time(std::uint16_t date, std::uint16_t time);

 private:
  std::optional<std::pair<std::uint16_t, std::uint16_t>> last_;
  std::uint64_t last_unix_ = 0;
};

}  // namespace quendral
