/*
 * Decodes the binary headers of a 7z into coders, folders and stream sizes. The section readers
 * share one SevenzWalk cursor and fill one SevenzStreams, each starting just after its section's
 * id and consuming its end mark. Folders must be read before sub-streams, whose counts and sizes
 * build on them. Counts are checked against the bytes left or fixed limits before they size
 * anything, and a header that breaks the rules yields an error.
 */
#include "core/archive/sevenz_header_walk.h"

#include <algorithm>
#include <cstring>

#include "core/base/little_endian.h"

namespace quendral {

std::optional<SevenzNextHeader> read_7z_start_header(std::span<const std::uint8_t> start) {
  static constexpr std::uint8_t kSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};
  if (start.size() < kSevenzStartHeaderSize || std::memcmp(start.data(), kSignature, 6) != 0) return std::nullopt;
  // The offset lies at byte 12 and the size at byte 20; the length test above covers both reads.
  std::uint64_t offset = le64(start.data() + 12);
  const std::uint64_t size = le64(start.data() + 20);
  // The stored offset counts from the end of the start header, so 100 becomes 132. One near the
  // maximum stays at UINT64_MAX instead of wrapping round to a small, plausible place.
  offset = offset > UINT64_MAX - kSevenzStartHeaderSize ? UINT64_MAX : offset + kSevenzStartHeaderSize;
  return SevenzNextHeader{offset, size};
}

namespace sevenz {

Error broken_7z() { return Error::io(IoKind::InvalidInput, Message("archive.sevenz_broken_header")); }

// Bits come highest first, so a byte 0xA0 starts true, false, true; 10 bits take 2 bytes. The
// vector is allocated before anything is read, so the caller must have bounded `n`.
Result<std::vector<bool>> SevenzWalk::bits(std::uint64_t n) {
  std::vector<bool> out(static_cast<std::size_t>(n));
  std::uint8_t b = 0;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (i % 8 == 0) b = TRY(byte());
    out[static_cast<std::size_t>(i)] = (b & (0x80 >> (i % 8))) != 0;
  }
  return out;
}

Result<std::vector<bool>> SevenzWalk::defined(std::uint64_t n) {
  // Any value but 0 means all are defined, and no bits follow.
  if (TRY(byte()) != 0) return std::vector<bool>(static_cast<std::size_t>(n), true);
  return bits(n);
}

Status skip_7z_archive_properties(SevenzWalk& w) {
  for (;;) {
    if (TRY(w.byte()) == 0) return {};
    const std::uint64_t property_size = TRY(w.number());
    TRY(w.bytes(property_size));
  }
}

Status read_7z_pack_info(SevenzWalk& w, SevenzStreams& s) {
  s.pack_pos = TRY(w.number());
  const std::uint64_t n = TRY(w.count());
  for (;;) {
    const std::uint8_t id = TRY(w.byte());
    if (id == 0x00) return {};
    if (id == 0x09) {
      // A repeated size section replaces the earlier one instead of adding to it.
      s.pack_sizes.clear();
      for (std::uint64_t i = 0; i < n; ++i) {
        const std::uint64_t size = TRY(w.number());
        s.pack_sizes.push_back(size);
      }
    } else if (id == 0x0A) {
      auto def = TRY(w.defined(n));
      // Each defined digest takes 4 bytes, so three streams with the bits 101 skip 8 bytes.
      TRY(w.bytes(4 * std::count(def.begin(), def.end(), true)));
    } else {
      return broken_7z();
    }
  }
}

namespace {

Result<SevenzCoder> read_7z_coder(SevenzWalk& w) {
  // The low four bits give the length of the id, 0x10 announces input and output counts, 0x20
  // properties. A flag of 0x23 means a 3-byte id followed by properties, with one input and one
  // output by default.
  const std::uint8_t flag = TRY(w.byte());
  if (flag & 0x80) return broken_7z();
  SevenzCoder coder;
  auto id = TRY(w.bytes(flag & 0x0F));
  coder.id.assign(id.begin(), id.end());
  if (flag & 0x10) {
    coder.ins = TRY(w.number());
    coder.outs = TRY(w.number());
    // Together with the limit of 64 coders this keeps a folder's sums at 4096 or less, so they
    // cannot overflow.
    if (coder.ins > 64 || coder.outs > 64) return broken_7z();
  }
  if (flag & 0x20) {
    const std::uint64_t props_size = TRY(w.number());
    auto props = TRY(w.bytes(props_size));
    coder.props.assign(props.begin(), props.end());
  }
  return coder;
}

// The inputs the header lists as reading packed streams, when more than
// one does.
Status read_packed_inputs(SevenzWalk& w, SevenzFolder& folder, std::uint64_t ins, std::uint64_t outs) {
  // Each of the outs - 1 bind pairs takes one input and the rest read packed streams: 7 inputs and
  // 4 outputs leave 4. With just one left the header lists nothing, and folder.packed stays empty.
  const std::uint64_t packed = ins - (outs - 1);
  if (packed == 1) return {};
  for (std::uint64_t i = 0; i < packed; ++i) {
    const std::uint64_t in = TRY(w.number());
    if (in >= ins) return broken_7z();
    folder.packed.push_back(in);
  }
  return {};
}

Result<SevenzFolder> read_7z_folder(SevenzWalk& w) {
  SevenzFolder folder;
  const std::uint64_t coders = TRY(w.count());
  if (coders == 0 || coders > 64) return broken_7z();
  std::uint64_t ins = 0;
  std::uint64_t outs = 0;
  for (std::uint64_t c = 0; c < coders; ++c) {
    SevenzCoder coder = TRY(read_7z_coder(w));
    ins += coder.ins;
    outs += coder.outs;
    folder.coders.push_back(std::move(coder));
  }
  // Must come before read_packed_inputs, whose subtraction would wrap if there were fewer inputs
  // than bind pairs.
  if (outs == 0 || ins < outs - 1) return broken_7z();
  for (std::uint64_t p = 0; p + 1 < outs; ++p) {
    const std::uint64_t in = TRY(w.number());
    const std::uint64_t out = TRY(w.number());
    if (in >= ins || out >= outs) return broken_7z();
    folder.bind.emplace_back(in, out);
  }
  TRY(read_packed_inputs(w, folder, ins, outs));
  return folder;
}

}  // namespace

Status read_7z_folders(SevenzWalk& w, SevenzStreams& s) {
  if (TRY(w.byte()) != 0x0B) return broken_7z();
  const std::uint64_t n = TRY(w.count());
  // A value other than 0 would mean the folders are described elsewhere, which is refused.
  if (TRY(w.byte()) != 0) return broken_7z();
  for (std::uint64_t f = 0; f < n; ++f) {
    SevenzFolder folder = TRY(read_7z_folder(w));
    s.folders.push_back(std::move(folder));
  }
  if (TRY(w.byte()) != 0x0C) return broken_7z();
  // The sizes follow only after all folders, one for each output, so they need a second pass.
  for (SevenzFolder& folder : s.folders) {
    std::uint64_t outs = 0;
    for (const SevenzCoder& c : folder.coders) outs += c.outs;
    for (std::uint64_t i = 0; i < outs; ++i) {
      const std::uint64_t size = TRY(w.number());
      folder.unpack_sizes.push_back(size);
    }
  }
  for (;;) {
    const std::uint8_t id = TRY(w.byte());
    if (id == 0x00) return {};
    if (id == 0x0A) {
      auto def = TRY(w.defined(s.folders.size()));
      for (std::size_t f = 0; f < s.folders.size(); ++f) {
        if (!def[f]) continue;
        s.folders[f].crc = le32(TRY(w.bytes(4)).data());
      }
    } else {
      return broken_7z();
    }
  }
}

// The first output that no bind pair uses as its source, or 0 if all are used. With two outputs
// and the pair (0, 1), output 1 feeds input 0, so the result is output 0.
std::uint64_t sevenz_main_output(const SevenzFolder& f) {
  std::uint64_t outs = 0;
  for (const SevenzCoder& c : f.coders) outs += c.outs;
  for (std::uint64_t o = 0; o < outs; ++o)
    if (std::none_of(f.bind.begin(), f.bind.end(), [&](auto& b) { return b.second == o; })) return o;
  return 0;
}

std::uint64_t sevenz_folder_size(const SevenzFolder& f) {
  const std::uint64_t o = sevenz_main_output(f);
  // A folder without a size for that output counts as 0 instead of reading past the vector.
  return o < f.unpack_sizes.size() ? f.unpack_sizes[o] : 0;
}

Status read_7z_substreams(SevenzWalk& w, SevenzStreams& s) {
  std::uint8_t id = TRY(w.byte());
  if (id == 0x0D) {
    for (SevenzFolder& f : s.folders) f.substreams = TRY(w.count(8));
    id = TRY(w.byte());
  }
  std::uint64_t total = 0;
  for (const SevenzFolder& f : s.folders) total += f.substreams;
  // Limits the size vector built below to what the remaining bytes could describe. The number of
  // folders is added because a folder's last stream has no stored size.
  if (total > w.left() * 8 + s.folders.size()) return broken_7z();
  const bool sizes = id == 0x09;
  for (const SevenzFolder& f : s.folders) {
    if (f.substreams == 0) continue;
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i + 1 < f.substreams; ++i) {
      const std::uint64_t size = sizes ? TRY(w.number()) : 0;
      s.substream_sizes.push_back(size);
      sum += size;
    }
    const std::uint64_t whole = sevenz_folder_size(f);
    if (sum > whole) return broken_7z();
    // The last size is not stored but is what remains of the folder: for 100 bytes with stored
    // sizes 30 and 50 it is 20. The test before it keeps the subtraction from wrapping.
    s.substream_sizes.push_back(whole - sum);
  }
  // Without a size section `id` still holds an unhandled id, and reading another byte would lose
  // it.
  if (sizes) id = TRY(w.byte());
  while (id != 0x00) {
    if (id != 0x0A) return broken_7z();
    // Digests of the streams whose folder has none of its own: only skipped.
    std::uint64_t n = 0;
    for (const SevenzFolder& f : s.folders) n += f.substreams;
    auto def = TRY(w.defined(n));
    TRY(w.bytes(4 * std::count(def.begin(), def.end(), true)));
    id = TRY(w.byte());
  }
  return {};
}

Result<SevenzStreams> read_7z_streams_info(SevenzWalk& w) {
  SevenzStreams s;
  bool sub = false;
  for (;;) {
    const std::uint8_t id = TRY(w.byte());
    if (id == 0x00) break;
    if (id == 0x06) TRY(read_7z_pack_info(w, s));
    else if (id == 0x07) TRY(read_7z_folders(w, s));
    else if (id == 0x08) {
      TRY(read_7z_substreams(w, s));
      sub = true;
    } else {
      return broken_7z();
    }
  }
  // Without a sub-streams section each folder is a single stream of its full size.
  if (!sub)
    for (const SevenzFolder& f : s.folders) s.substream_sizes.push_back(sevenz_folder_size(f));
  return s;
}

Result<std::optional<SevenzStreams>> read_7z_streams_to_folders(SevenzWalk& w) {
  SevenzStreams s;
  std::uint8_t id = TRY(w.byte());
  if (id == 0x06) {
    TRY(read_7z_pack_info(w, s));
    id = TRY(w.byte());
  }
  // Another id here means there are no folders to report, which is not an error.
  if (id != 0x07) return std::optional<SevenzStreams>{};
  TRY(read_7z_folders(w, s));
  return std::optional(std::move(s));
}

}  // namespace sevenz

}  // namespace quendral
