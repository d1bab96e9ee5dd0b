#pragma once
// The protocol-buffers wire format read field by field, for model files
// that are gigabytes of weights around kilobytes of structure: a stream over
// an open file that skips what it does not want by moving its position, and
// a slice over one small message read into memory. No schema: field numbers
// mean what the caller says. Every length is checked against the end of its
// message and of the file, payloads held in memory are capped at 4 MiB, and
// a budget of keys ends a walk over a hostile file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

class RegularFile;

inline constexpr std::uint64_t kProtoPayloadLimit = 4 * 1024 * 1024;
inline constexpr std::uint64_t kProtoFieldBudget = 8'000'000;

enum class ProtoWire : unsigned char { Varint, Length, Fixed };

struct ProtoField {
  std::uint64_t number = 0;
  ProtoWire wire = ProtoWire::Varint;
  std::uint64_t value = 0;  // Varint: the value; Length: the payload's length
};

struct ProtoStream {
  ProtoStream();
  ProtoStream(ProtoStream&&) noexcept;
  ProtoStream& operator=(ProtoStream&&) noexcept;
  ~ProtoStream();

  std::uint64_t position = 0;  // bytes consumed from the start of the file
  std::uint64_t size = 0;
  std::uint64_t budget = kProtoFieldBudget;
  std::unique_ptr<RegularFile> file;
  std::unique_ptr<unsigned char[]> buffer;
  std::size_t filled = 0;  // bytes in the buffer
  std::size_t read = 0;    // of them consumed
};

struct ProtoSlice {
  explicit ProtoSlice(std::string bytes) : data(std::move(bytes)), end(data.size()) {}
  std::string data;
  std::uint64_t position = 0;
  std::uint64_t end = 0;
  std::uint64_t budget = kProtoFieldBudget;
};

// The regular file at `path` opened without waiting; none when it cannot be.
std::optional<ProtoStream> open_proto_stream(const std::filesystem::path& path);

// The next key (and a varint's value) of the message that ends at `limit`.
std::optional<ProtoField> proto_next_field(ProtoStream& stream, std::uint64_t limit);
std::optional<std::uint64_t> proto_read_varint(ProtoStream& stream);
std::optional<std::string> proto_read_bytes(ProtoStream& stream, std::uint64_t n);
// The bytes as text, invalid UTF-8 replaced.
std::optional<std::string> proto_read_string(ProtoStream& stream, std::uint64_t n);
bool proto_skip(ProtoStream& stream, std::uint64_t n);

std::optional<ProtoField> proto_next_field(ProtoSlice& slice, std::uint64_t limit);
std::optional<std::uint64_t> proto_read_varint(ProtoSlice& slice);
std::optional<std::string> proto_read_string(ProtoSlice& slice, std::uint64_t n);
// Steps over `n` bytes; false past the slice's end.
bool proto_skip(ProtoSlice& slice, std::uint64_t n);

}  // namespace quendral
