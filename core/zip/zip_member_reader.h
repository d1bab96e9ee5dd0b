#pragma once
// The bytes of one zip member, read from its source as they are asked for:
// stored members as they lie, deflated ones through zlib. Other methods and
// enciphered members are not read.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "core/base/result.h"
#include "core/zip/zip_directory.h"
#include "core/zip/zip_source.h"

namespace quendral {

// The two methods of storing a member that are read.
inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

// Whether the member's bytes can be read without a password: stored or
// deflated, not enciphered.
bool zip_member_readable(const ZipMember& member);

class ZipMemberReader {
 public:
  virtual ~ZipMemberReader() = default;
  // Up to out.size() bytes; 0 at the end, after the member's `size` bytes.
  // Packed data that ends first is "archive.unexpected_end"; with the check
  // asked for, a member whose CRC-32 is not the directory's fails its last
  // read ("archive.zip_check_failed").
  virtual Result<std::size_t> read(std::span<std::uint8_t> out) = 0;
};

enum class ZipMemberCheck { none, crc };

// The member's bytes from `source` (which must outlive the reader), its data
// at member.data_at; "archive.zip_method" for a member zip_member_readable
// refuses.
Result<std::unique_ptr<ZipMemberReader>> open_zip_member_reader(ZipSource& source, const ZipMember& member,
                                                                ZipMemberCheck check);

}  // namespace quendral
