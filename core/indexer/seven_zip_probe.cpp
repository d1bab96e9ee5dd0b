#include "core/indexer/seven_zip_probe.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/owned_fd.h"
#include "core/places/archive_suffixes.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::string_view kSignature("7z\xBC\xAF\x27\x1C", 6);
constexpr std::size_t kStartHeaderSize = 32;
constexpr std::uint64_t kNextHeaderReadLimit = 67108864;  // 64 MiB

enum : unsigned char {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kMainStreamsInfo = 0x04,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kEncodedHeader = 0x17,
};

// Reads the header's numbers and bytes, failing once past its end.
class HeaderReader {
 public:
  explicit HeaderReader(std::string_view bytes) : bytes_(bytes) {}

  std::optional<unsigned char> byte() {
    if (at_ >= bytes_.size()) return std::nullopt;
    return static_cast<unsigned char>(bytes_[at_++]);
  }
  std::optional<std::string_view> take(std::uint64_t n) {
    if (n > bytes_.size() - at_) return std::nullopt;
    std::string_view part = bytes_.substr(at_, static_cast<std::size_t>(n));
    at_ += static_cast<std::size_t>(n);
    return part;
  }
  // The format's variable-length number: leading one bits of the first
  // byte count the bytes that follow, little-endian.
  std::optional<std::uint64_t> number() {
    auto first = byte();
    if (!first) return std::nullopt;
    std::uint64_t value = 0;
    unsigned char mask = 0x80;
    for (int i = 0; i < 8; ++i) {
      if ((*first & mask) == 0) {
        const std::uint64_t high = *first & (mask - 1u);
        return value | (high << (8 * i));
      }
      auto next = byte();
      if (!next) return std::nullopt;
      value |= static_cast<std::uint64_t>(*next) << (8 * i);
      mask >>= 1;
    }
    return value;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

std::uint64_t little_endian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
  return value;
}

bool skip_digests(HeaderReader& in, std::uint64_t count) {
  auto all_defined = in.byte();
  if (!all_defined) return false;
  std::uint64_t defined = count;
  if (*all_defined == 0) {
    defined = 0;
    // A count near 2^64 would wrap to a few bytes of bits.
    if (count > UINT64_MAX - 7) return false;
    auto bits = in.take((count + 7) / 8);
    if (!bits) return false;
    for (std::uint64_t i = 0; i < count; ++i)
      if ((static_cast<unsigned char>((*bits)[i / 8]) >> (7 - i % 8)) & 1) ++defined;
  }
  if (defined > UINT64_MAX / 4) return false;
  return in.take(defined * 4).has_value();
}

bool read_pack_info(HeaderReader& in) {
  if (!in.number() ) return false;  // pack position
  auto streams = in.number();
  if (!streams) return false;
  for (;;) {
    auto id = in.byte();
    if (!id) return false;
    if (*id == kEnd) return true;
    if (*id == kSize) {
      for (std::uint64_t i = 0; i < *streams; ++i)
        if (!in.number()) return false;
    } else if (*id == kCrc) {
      if (!skip_digests(in, *streams)) return false;
    } else {
      return false;
    }
  }
}

bool read_folder(HeaderReader& in, SevenZipFolder& folder, std::uint64_t& outputs) {
  auto coders = in.number();
  if (!coders || *coders == 0 || *coders > 64) return false;
  std::uint64_t inputs = 0;
  outputs = 0;
  for (std::uint64_t c = 0; c < *coders; ++c) {
    auto flags = in.byte();
    if (!flags || (*flags & 0x80) != 0) return false;
    auto id = in.take(*flags & 0x0F);
    if (!id) return false;
    folder.coder_ids.emplace_back(*id);
    std::uint64_t coder_in = 1, coder_out = 1;
    if (*flags & 0x10) {
      auto i = in.number();
      auto o = in.number();
      if (!i || !o || *i > 64 || *o > 64) return false;
      coder_in = *i;
      coder_out = *o;
    }
    inputs += coder_in;
    outputs += coder_out;
    if (*flags & 0x20) {
      auto size = in.number();
      if (!size || !in.take(*size)) return false;
    }
  }
  if (outputs == 0) return false;
  const std::uint64_t bind_pairs = outputs - 1;
  for (std::uint64_t b = 0; b < bind_pairs; ++b)
    if (!in.number() || !in.number()) return false;
  if (inputs < bind_pairs) return false;
  const std::uint64_t packed = inputs - bind_pairs;
  if (packed > 1)
    for (std::uint64_t p = 0; p < packed; ++p)
      if (!in.number()) return false;
  return true;
}

bool read_unpack_info(HeaderReader& in, std::vector<SevenZipFolder>& folders) {
  auto id = in.byte();
  if (!id || *id != kFolder) return false;
  auto count = in.number();
  auto external = in.byte();
  if (!count || !external || *external != 0) return false;
  std::vector<std::uint64_t> outputs;
  for (std::uint64_t f = 0; f < *count; ++f) {
    SevenZipFolder folder;
    std::uint64_t out = 0;
    if (!read_folder(in, folder, out)) return false;
    folders.push_back(std::move(folder));
    outputs.push_back(out);
  }
  id = in.byte();
  if (!id || *id != kCodersUnpackSize) return false;
  for (std::size_t f = 0; f < folders.size(); ++f)
    for (std::uint64_t o = 0; o < outputs[f]; ++o) {
      auto size = in.number();
      if (!size) return false;
      folders[f].unpack_sizes.push_back(*size);
    }
  for (;;) {
    id = in.byte();
    if (!id) return false;
    if (*id == kEnd) return true;
    if (*id != kCrc || !skip_digests(in, folders.size())) return false;
  }
}

// Pack and unpack information; what follows them (the sub-streams) is not
// needed here.
bool read_streams_info(HeaderReader& in, std::vector<SevenZipFolder>& folders) {
  auto id = in.byte();
  if (!id) return false;
  if (*id == kPackInfo) {
    if (!read_pack_info(in)) return false;
    id = in.byte();
    if (!id) return false;
  }
  if (*id == kUnpackInfo) return read_unpack_info(in, folders);
  return true;
}

bool skip_archive_properties(HeaderReader& in) {
  for (;;) {
    auto type = in.byte();
    if (!type) return false;
    if (*type == kEnd) return true;
    auto size = in.number();
    if (!size || !in.take(*size)) return false;
  }
}

std::optional<std::string> read_exact_at(int fd, std::uint64_t offset, std::uint64_t size) {
  std::string out(static_cast<std::size_t>(size), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    const ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    done += static_cast<std::size_t>(n);
  }
  return out;
}

// (next header offset, size) from the start header.
std::optional<std::pair<std::uint64_t, std::uint64_t>> next_header_place(std::string_view start) {
  if (start.size() < kStartHeaderSize || start.substr(0, kSignature.size()) != kSignature) return std::nullopt;
  const std::uint64_t offset = little_endian(start.substr(12, 8));
  const std::uint64_t size = little_endian(start.substr(20, 8));
  if (offset > UINT64_MAX - kStartHeaderSize) return std::nullopt;
  return std::make_pair(offset + kStartHeaderSize, size);
}

}  // namespace

std::optional<SevenZipHeaderFacts> read_7z_next_header(std::string_view next_header) {
  HeaderReader in(next_header);
  auto id = in.byte();
  if (!id) return std::nullopt;
  SevenZipHeaderFacts facts;
  if (*id == kEncodedHeader) {
    facts.encoded = true;
    if (!read_streams_info(in, facts.folders)) return std::nullopt;
    for (const SevenZipFolder& folder : facts.folders)
      for (std::uint64_t size : folder.unpack_sizes)
        facts.largest_header_unpack = std::max(facts.largest_header_unpack, size);
    return facts;
  }
  if (*id != kHeader) return std::nullopt;
  id = in.byte();
  if (id && *id == kArchiveProperties) {
    if (!skip_archive_properties(in)) return std::nullopt;
    id = in.byte();
  }
  // Additional streams are not used by any writer we know; their folders
  // would only hide the main ones, so such a header is taken as unreadable.
  if (id && *id == kMainStreamsInfo && !read_streams_info(in, facts.folders)) return std::nullopt;
  return facts;
}

std::optional<SevenZipHeaderFacts> probe_7z_bytes(std::string_view archive) {
  auto place = next_header_place(archive);
  if (!place) return std::nullopt;
  const auto [offset, size] = *place;
  if (offset > archive.size() || size > archive.size() - offset) return std::nullopt;
  return read_7z_next_header(archive.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
}

bool is_encrypted_7z(const std::vector<SevenZipFolder>& folders) {
  static const std::string aes("\x06\xF1\x07\x01", 4);
  for (const SevenZipFolder& folder : folders)
    for (const std::string& id : folder.coder_ids)
      if (id == aes) return true;
  return false;
}

std::optional<SevenZipHeaderFacts> probe_7z_file(const std::string& path) {
  OwnedFd fd = open_regular_fd(path);
  if (!fd.is_open()) return std::nullopt;
  auto start = read_exact_at(fd.get(), 0, kStartHeaderSize);
  if (!start) return std::nullopt;
  auto place = next_header_place(*start);
  if (!place || place->second > kNextHeaderReadLimit) return std::nullopt;
  auto next = read_exact_at(fd.get(), place->first, place->second);
  if (!next) return std::nullopt;
  return read_7z_next_header(*next);
}

bool skip_7z_for_index(const std::string& path) {
  if (is_split_7z_first_part(path)) return true;
  auto facts = probe_7z_file(path);
  if (!facts) return true;
  return facts->largest_header_unpack > SEVEN_ZIP_HEADER_LIMIT;
}

}  // namespace quendral
