#pragma once
// A deflated zip member read whole: its packed bytes read at once and
// inflated by libdeflate in one call into one buffer of the size its
// directory record states, its CRC-32 checked over that buffer, then handed
// out from memory. About twice as fast as zlib's inflating in pieces, for
// the price of holding the member (and, while it is inflated, its packed
// bytes). Whatever this road cannot take is read as open_zip_member_reader
// reads it, with the same bytes and the same errors.

#include <cstdint>
#include <memory>

#include "core/base/result.h"
#include "core/zip/zip_member_reader.h"

namespace quendral {

// The most a member unpacks to, and the most it is packed in, and still is
// read whole. A workbook preview reads each part through up to the same
// 64 MiB (WORKBOOK_PREVIEW_PART_CAP), so a part read whole is never
// inflated further than its reader goes; larger parts, rare in documents,
// are inflated in pieces and never held.
inline constexpr std::uint64_t kZipWholeMemberMost = std::uint64_t{64} << 20;

// Like open_zip_member_reader, but a deflated member of 1 to
// kZipWholeMemberMost bytes is read whole. A libdeflate that is missing, a
// source that cannot give the packed bytes, memory that cannot be had, or a
// stream libdeflate does not inflate to exactly the stated size (damaged,
// shorter, longer) fall back to zlib's inflating in pieces, which then gives
// the bytes before the fault and the fault's error as ever. A CRC-32 that
// does not match fails the read after the last byte, as there.
Result<std::unique_ptr<ZipMemberReader>> open_zip_member_whole(ZipSource& source, const ZipMember& member,
                                                               ZipMemberCheck check);

}  // namespace quendral
