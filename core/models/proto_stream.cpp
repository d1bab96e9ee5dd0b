/*
 * Walks protocol-buffers messages one field at a time, from a buffered file or from a string in
 * memory, with the varint and key decoding shared as templates over both sources. For a Length
 * field the caller must read, skip or descend into the payload before asking for the next field,
 * since just the key and length have been consumed. An empty result from the next-field call can
 * mean the limit, a spent budget or malformed input. In a stream, position counts consumed bytes
 * while the descriptor runs ahead by the unread part of the buffer.
 */
#include "core/models/proto_stream.h"

#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::size_t kStreamBuffer = 64 * 1024;

// position + n within `end`, without overflow.
bool fits(std::uint64_t position, std::uint64_t n, std::uint64_t end) {
  // Lengths come straight from the file, so a value near 2^64 could wrap the sum to a small number
  // and pass a plain comparison.
  std::uint64_t sum = 0;
  return !__builtin_add_overflow(position, n, &sum) && sum <= end;
}

// Refills an empty buffer; false at the end of the file or on an error.
bool refill(ProtoStream& s) {
  s.read = 0;
  s.filled = 0;
  for (;;) {
    ssize_t n = ::read(s.file->fd(), s.buffer.get(), kStreamBuffer);
    // A read interrupted by a signal is tried again; zero, the end of the file, and other errors
    // end the refill.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    s.filled = static_cast<std::size_t>(n);
    return true;
  }
}

std::optional<unsigned char> next_byte(ProtoStream& s) {
  if (s.position >= s.size) return std::nullopt;
  if (s.read == s.filled && !refill(s)) return std::nullopt;
  ++s.position;
  return s.buffer[s.read++];
}

std::optional<unsigned char> next_byte(ProtoSlice& s) {
  if (s.position >= s.end) return std::nullopt;
  return static_cast<unsigned char>(s.data[s.position++]);
}

template <class Source>
std::optional<std::uint64_t> read_varint(Source& s) {
  // Seven bits a byte, lowest group first, the top bit meaning that more follow: AC 02 gives 0x2C
  // | (2 << 7) = 300.
  std::uint64_t value = 0;
  for (int i = 0; i < 10; ++i) {
    std::optional<unsigned char> byte = next_byte(s);
    if (!byte) {
      if constexpr (std::is_same_v<Source, ProtoSlice>) s.position = s.end;
      return std::nullopt;
    }
    // Nine bytes fill bits 0 to 62, so the tenth has room for bit 63 alone and must be the last.
    if (i == 9) {
      value |= static_cast<std::uint64_t>(*byte & 1u) << 63;
      if (*byte >= 0x80) return std::nullopt;
      return value;
    }
    value |= static_cast<std::uint64_t>(*byte & 0x7fu) << (7 * i);
    if (*byte < 0x80) return value;
  }
  return std::nullopt;
}

template <class Source>
std::optional<ProtoField> next_field(Source& s, std::uint64_t limit, std::uint64_t end) {
  if (s.position >= limit || s.budget == 0) return std::nullopt;
  // Paid for each key, before it is decoded, so a run of tiny or empty fields also ends.
  --s.budget;
  std::optional<std::uint64_t> key = read_varint(s);
  if (!key) return std::nullopt;
  ProtoField field;
  // The low three bits are the wire type and the rest the field number: key 0x12 is field 2 with a
  // length-prefixed payload.
  field.number = *key >> 3;
  switch (*key & 7) {
    case 0: {
      std::optional<std::uint64_t> value = read_varint(s);
      if (!value) return std::nullopt;
      field.value = *value;
      return field;
    }
    case 1:
    case 5:
      field.wire = ProtoWire::Fixed;
      // A fixed value is stepped over here, so its bytes never reach the caller and field.value
      // stays 0.
      if (!proto_skip(s, (*key & 7) == 1 ? 8 : 4)) return std::nullopt;
      return field;
    case 2: {
      std::optional<std::uint64_t> length = read_varint(s);
      // The payload has to end inside both the enclosing message and the source; it is checked but
      // left unconsumed.
      if (!length || !fits(s.position, *length, std::min(end, limit))) return std::nullopt;
      field.wire = ProtoWire::Length;
      field.value = *length;
      return field;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace

// Defaulted here, where RegularFile is a complete type, because the header just declares it and
// the unique_ptr member needs the full type to destroy it.
ProtoStream::ProtoStream() = default;
ProtoStream::ProtoStream(ProtoStream&&) noexcept = default;
ProtoStream& ProtoStream::operator=(ProtoStream&&) noexcept = default;
ProtoStream::~ProtoStream() = default;

std::optional<ProtoStream> open_proto_stream(const std::filesystem::path& path) {
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  ProtoStream s;
  // The size is taken before the next line moves the file away.
  s.size = file->size();
  s.file = std::make_unique<RegularFile>(std::move(*file));
  s.buffer = std::make_unique<unsigned char[]>(kStreamBuffer);
  return s;
}

std::optional<ProtoField> proto_next_field(ProtoStream& stream, std::uint64_t limit) {
  return next_field(stream, limit, stream.size);
}

std::optional<std::uint64_t> proto_read_varint(ProtoStream& stream) { return read_varint(stream); }

std::optional<std::string> proto_read_bytes(ProtoStream& s, std::uint64_t n) {
  // The cap and the bounds are checked before the allocation, so a false length cannot ask for a
  // huge string.
  if (n > kProtoPayloadLimit || !fits(s.position, n, s.size)) return std::nullopt;
  std::string out(static_cast<std::size_t>(n), '\0');
  std::size_t done = 0;
  while (done < out.size()) {
    if (s.read == s.filled && !refill(s)) return std::nullopt;
    const std::size_t take = std::min(out.size() - done, s.filled - s.read);
    std::memcpy(out.data() + done, s.buffer.get() + s.read, take);
    s.read += take;
    done += take;
  }
  s.position += n;
  return out;
}

std::optional<std::string> proto_read_string(ProtoStream& stream, std::uint64_t n) {
  std::optional<std::string> bytes = proto_read_bytes(stream, n);
  if (!bytes) return std::nullopt;
  return to_valid_utf8(*bytes);
}

bool proto_skip(ProtoStream& s, std::uint64_t n) {
  if (!fits(s.position, n, s.size)) return false;
  // The descriptor already stands past the buffered bytes, so a longer skip seeks by the
  // remainder: with 100 bytes buffered, skipping 1000 drops the buffer and seeks 900.
  const std::size_t buffered = s.filled - s.read;
  if (n <= buffered) {
    s.read += static_cast<std::size_t>(n);
  } else {
    const std::uint64_t beyond = n - buffered;
    s.read = s.filled = 0;
    if (beyond > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    if (::lseek(s.file->fd(), static_cast<off_t>(beyond), SEEK_CUR) < 0) return false;
  }
  s.position += n;
  return true;
}

std::optional<ProtoField> proto_next_field(ProtoSlice& slice, std::uint64_t limit) {
  return next_field(slice, limit, slice.end);
}

std::optional<std::uint64_t> proto_read_varint(ProtoSlice& slice) { return read_varint(slice); }

std::optional<std::string> proto_read_string(ProtoSlice& s, std::uint64_t n) {
  if (n > kProtoPayloadLimit || !fits(s.position, n, s.end)) return std::nullopt;
  std::string text = to_valid_utf8(std::string_view(s.data).substr(s.position, n));
  s.position += n;
  return text;
}

bool proto_skip(ProtoSlice& s, std::uint64_t n) {
  if (!fits(s.position, n, s.end)) return false;
  s.position += n;
  return true;
}

}  // namespace quendral
