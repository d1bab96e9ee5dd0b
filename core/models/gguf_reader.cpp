#include "core/models/gguf_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "core/base/utf8.h"
#include "core/models/gguf_facts.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::uint32_t kGgufMagic = 0x46554747;         // "GGUF" read little-endian
constexpr std::uint32_t kGgufMagicSwapped = 0x47475546;  // the same bytes the other way round
constexpr std::uint64_t kFallbackAlignment = 32;
constexpr const char* kEarlyEnd = "unexpected end of file";

template <class T>
GgufRead<T> gguf_failed(std::string text) {
  return GgufRead<T>::failed(std::move(text));
}

std::string decimal(std::uint64_t v) { return std::to_string(v); }

template <class T>
std::string read_le(GgufInput& in, T& out, unsigned width) {
  unsigned char bytes[8] = {};
  if (std::string e = in.read(bytes, width); !e.empty()) return e;
  std::uint64_t v = 0;
  for (unsigned i = width; i-- > 0;) v = (v << 8) | bytes[i];
  out = static_cast<T>(v);
  return {};
}

// A value type number, refused above 12.
GgufRead<GgufType> read_value_type(GgufInput& in) {
  std::uint32_t raw = 0;
  if (std::string e = read_le(in, raw, 4); !e.empty()) return gguf_failed<GgufType>(e);
  if (raw > 12) {
    char text[64];
    std::snprintf(text, sizeof text, "unrecognized value-type %#08x", raw);
    return gguf_failed<GgufType>(text);
  }
  return {static_cast<GgufType>(raw), {}};
}

std::uint64_t width_of(GgufType type) {
  switch (type) {
    case GgufType::U8: case GgufType::I8: case GgufType::Bool: return 1;
    case GgufType::U16: case GgufType::I16: return 2;
    case GgufType::U32: case GgufType::I32: case GgufType::F32: return 4;
    case GgufType::U64: case GgufType::I64: case GgufType::F64: return 8;
    default: return 0;
  }
}

const char* type_name(GgufType type) {
  static constexpr const char* kNames[] = {"U8",     "I8",    "U16",  "I16", "U32", "I32", "F32",
                                           "Bool",   "String", "Array", "U64", "I64", "F64"};
  return kNames[static_cast<std::uint32_t>(type)];
}

std::string float_text(double v, bool single) {
  char buffer[64];
  auto done = single ? std::to_chars(buffer, buffer + sizeof buffer, static_cast<float>(v))
                     : std::to_chars(buffer, buffer + sizeof buffer, v);
  std::string text(buffer, done.ptr);
  if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
  return text;
}

std::uint64_t offset_plus(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// The alignment "general.alignment" asks for when it is a usable 8-, 16- or
// 32-bit integer; 32 otherwise (a 0 included).
std::uint64_t alignment_of(const GgufHeader& header) {
  auto found = header.metadata.find("general.alignment");
  if (found == header.metadata.end()) return kFallbackAlignment;
  const GgufValue& v = found->second;
  std::uint64_t a = 0;
  switch (v.type) {
    case GgufType::U8: case GgufType::U16: case GgufType::U32: a = std::get<std::uint64_t>(v.v); break;
    case GgufType::I8: case GgufType::I16: case GgufType::I32: {
      const std::int64_t s = std::get<std::int64_t>(v.v);
      a = s < 0 ? 0 : static_cast<std::uint64_t>(s);
      break;
    }
    default: break;
  }
  return a == 0 ? kFallbackAlignment : a;
}

}  // namespace

bool is_accepted_ggml_type(std::uint32_t type) { return type <= 3 || (type >= 6 && type <= 15) || type == 30; }

std::string GgufValue::debug() const {
  std::string inner;
  switch (type) {
    case GgufType::U8: case GgufType::U16: case GgufType::U32: case GgufType::U64:
      inner = decimal(std::get<std::uint64_t>(v));
      break;
    case GgufType::Bool: inner = std::get<std::uint64_t>(v) ? "true" : "false"; break;
    case GgufType::I8: case GgufType::I16: case GgufType::I32: case GgufType::I64:
      inner = std::to_string(std::get<std::int64_t>(v));
      break;
    case GgufType::F32: inner = float_text(std::get<double>(v), true); break;
    case GgufType::F64: inner = float_text(std::get<double>(v), false); break;
    case GgufType::String: inner = "\"" + std::get<std::string>(v) + "\""; break;
    case GgufType::Array: {
      inner = "[";
      const auto& array = std::get<std::shared_ptr<Array>>(v);
      for (std::size_t i = 0; array && i < array->items.size(); ++i) inner += (i ? ", " : "") + array->items[i].debug();
      inner += "]";
      break;
    }
  }
  return std::string(type_name(type)) + "(" + inner + ")";
}

GgufInput::GgufInput(const RegularFile& file, std::uint64_t length) : file_(&file), length_(length) {}
GgufInput::GgufInput(std::string_view bytes) : memory_(bytes), length_(bytes.size()) {}

std::string GgufInput::read(void* out, std::uint64_t n) {
  if (n == 0) return {};  // an empty text reads nothing, and may have no buffer
  char* to = static_cast<char*>(out);
  if (file_ == nullptr) {
    if (position_ > memory_.size() || n > memory_.size() - position_) return kEarlyEnd;
    std::memcpy(to, memory_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return {};
  }
  while (n > 0) {
    const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(n, 1ull << 30));
    errno = 0;
    const std::size_t got = read_file_at(*file_, position_, to, piece);
    position_ += got;
    to += got;
    n -= got;
    if (got < piece) return errno != 0 ? std::strerror(errno) : kEarlyEnd;
  }
  return {};
}

std::uint64_t gguf_min_value_size(GgufType type, std::uint32_t version) {
  if (type == GgufType::String) return version == 1 ? 4 : 8;
  if (type == GgufType::Array) return version == 1 ? 8 : 12;
  return width_of(type);
}

GgufRead<std::uint64_t> read_gguf_count(GgufInput& in, std::uint32_t version) {
  std::uint64_t count = 0;
  if (std::string e = read_le(in, count, version == 1 ? 4 : 8); !e.empty()) return gguf_failed<std::uint64_t>(e);
  return {count, {}};
}

GgufRead<std::string> read_gguf_string(GgufInput& in, std::uint32_t version) {
  auto length = read_gguf_count(in, version);
  if (!length) return gguf_failed<std::string>(length.error);
  const std::uint64_t n = *length.value;
  if (n > kGgufMaxCount)
    return gguf_failed<std::string>("gguf: string length " + decimal(n) + " exceeds max " + decimal(kGgufMaxCount));
  if (n > in.remaining())
    return gguf_failed<std::string>("gguf: string length " + decimal(n) + " exceeds remaining file bytes " +
                                    decimal(in.remaining()));
  std::string bytes(static_cast<std::size_t>(n), '\0');
  if (std::string e = in.read(bytes.data(), n); !e.empty()) return gguf_failed<std::string>(e);
  while (!bytes.empty() && bytes.back() == '\0') bytes.pop_back();
  return {to_valid_utf8(bytes), {}};
}

GgufRead<GgufValue> read_gguf_value(GgufInput& in, std::uint32_t version, GgufType type, unsigned depth) {
  using Out = GgufRead<GgufValue>;
  if (depth > kGgufMaxDepth)
    return Out::failed("gguf: value nesting depth exceeds max " + decimal(kGgufMaxDepth));
  GgufValue value;
  value.type = type;
  switch (type) {
    case GgufType::U8: case GgufType::U16: case GgufType::U32: case GgufType::U64: {
      std::uint64_t v = 0;
      if (std::string e = read_le(in, v, static_cast<unsigned>(width_of(type))); !e.empty()) return Out::failed(e);
      value.v = v;
      break;
    }
    case GgufType::I8: case GgufType::I16: case GgufType::I32: case GgufType::I64: {
      const unsigned width = static_cast<unsigned>(width_of(type));
      std::uint64_t raw = 0;
      if (std::string e = read_le(in, raw, width); !e.empty()) return Out::failed(e);
      const unsigned shift = 64 - 8 * width;
      value.v = static_cast<std::int64_t>(raw << shift) >> shift;
      break;
    }
    case GgufType::F32: {
      std::uint32_t bits = 0;
      if (std::string e = read_le(in, bits, 4); !e.empty()) return Out::failed(e);
      float f;
      std::memcpy(&f, &bits, 4);
      value.v = static_cast<double>(f);
      break;
    }
    case GgufType::F64: {
      std::uint64_t bits = 0;
      if (std::string e = read_le(in, bits, 8); !e.empty()) return Out::failed(e);
      double d;
      std::memcpy(&d, &bits, 8);
      value.v = d;
      break;
    }
    case GgufType::Bool: {
      std::uint8_t byte = 0;
      if (std::string e = read_le(in, byte, 1); !e.empty()) return Out::failed(e);
      if (byte > 1) return Out::failed("unexpected bool value " + decimal(byte));
      value.v = std::uint64_t{byte};
      break;
    }
    case GgufType::String: {
      auto text = read_gguf_string(in, version);
      if (!text) return Out::failed(text.error);
      value.v = std::move(*text.value);
      break;
    }
    case GgufType::Array: {
      auto element = read_value_type(in);
      if (!element) return Out::failed(element.error);
      auto length = read_gguf_count(in, version);
      if (!length) return Out::failed(length.error);
      const std::uint64_t n = *length.value;
      if (n > kGgufMaxCount) return Out::failed("gguf: array length " + decimal(n) + " exceeds max " + decimal(kGgufMaxCount));
      // At most 2^30 × 12: no overflow.
      const std::uint64_t least = n * gguf_min_value_size(*element.value, version);
      if (least > in.remaining())
        return Out::failed("gguf: array of " + decimal(n) + " elements needs at least " + decimal(least) +
                           " bytes, only " + decimal(in.remaining()) + " remaining");
      auto array = std::make_shared<GgufValue::Array>();
      array->element = *element.value;
      // Grown as the elements arrive, never sized from the declared length.
      for (std::uint64_t i = 0; i < n; ++i) {
        auto item = read_gguf_value(in, version, *element.value, depth + 1);
        if (!item) return Out::failed(item.error);
        array->items.push_back(std::move(*item.value));
      }
      value.v = std::move(array);
      break;
    }
  }
  return {std::move(value), {}};
}

GgufRead<GgufHeader> read_gguf_header(GgufInput& in) {
  using Out = GgufRead<GgufHeader>;
  GgufHeader header;
  std::uint32_t magic = 0;
  if (std::string e = read_le(in, magic, 4); !e.empty()) return Out::failed(e);
  if (magic != kGgufMagic && magic != kGgufMagicSwapped) {
    char text[48];
    std::snprintf(text, sizeof text, "unknown magic 0x%08x", magic);
    return Out::failed(text);
  }
  if (std::string e = read_le(in, header.version, 4); !e.empty()) return Out::failed(e);
  if (header.version < 1 || header.version > 3)
    return Out::failed("gguf: unsupported magic/version Gguf/" + decimal(header.version));
  const std::uint32_t version = header.version;
  auto tensor_count = read_gguf_count(in, version);
  if (!tensor_count) return Out::failed(tensor_count.error);
  auto metadata_count = read_gguf_count(in, version);
  if (!metadata_count) return Out::failed(metadata_count.error);
  const std::uint64_t tensors = *tensor_count.value, entries = *metadata_count.value;
  if (tensors > kGgufMaxCount)
    return Out::failed("gguf: tensor_count " + decimal(tensors) + " exceeds max " + decimal(kGgufMaxCount));
  if (entries > kGgufMaxCount)
    return Out::failed("gguf: metadata_kv_count " + decimal(entries) + " exceeds max " + decimal(kGgufMaxCount));
  // Key length, value type and the smallest value; name length, dimension
  // count, type and offset.
  const std::uint64_t least = version == 1 ? entries * 9 + tensors * 20 : entries * 13 + tensors * 24;
  if (least > in.remaining())
    return Out::failed("gguf: header declares " + decimal(tensors) + " tensors and " + decimal(entries) +
                       " metadata entries, needs at least " + decimal(least) + " bytes, only " +
                       decimal(in.remaining()) + " remaining");

  for (std::uint64_t i = 0; i < entries; ++i) {
    auto key = read_gguf_string(in, version);
    if (!key) return Out::failed(key.error);
    auto type = read_value_type(in);
    if (!type) return Out::failed(type.error);
    auto value = read_gguf_value(in, version, *type.value, 0);
    if (!value) return Out::failed(value.error);
    header.metadata.insert_or_assign(std::move(*key.value), std::move(*value.value));
  }

  for (std::uint64_t i = 0; i < tensors; ++i) {
    auto name = read_gguf_string(in, version);
    if (!name) return Out::failed(name.error);
    std::uint32_t dim_count = 0;
    if (std::string e = read_le(in, dim_count, 4); !e.empty()) return Out::failed(e);
    if (dim_count > kGgufMaxDims)
      return Out::failed("gguf: tensor '" + *name.value + "' has " + decimal(dim_count) + " dimensions, max is " +
                         decimal(kGgufMaxDims));
    GgufTensorEntry entry;
    for (std::uint32_t d = 0; d < dim_count; ++d) {
      std::uint64_t size = 0;
      if (std::string e = read_le(in, size, version == 1 ? 4 : 8); !e.empty()) return Out::failed(e);
      entry.dims.push_back(size);
    }
    std::reverse(entry.dims.begin(), entry.dims.end());
    std::uint32_t type = 0;
    if (std::string e = read_le(in, type, 4); !e.empty()) return Out::failed(e);
    if (!is_accepted_ggml_type(type)) return Out::failed("unknown dtype for tensor " + decimal(type));
    entry.type = static_cast<GgmlType>(type);
    if (std::string e = read_le(in, entry.offset, 8); !e.empty()) return Out::failed(e);
    header.tensors.insert_or_assign(std::move(*name.value), std::move(entry));
  }

  const std::uint64_t at = in.position();
  const std::uint64_t alignment = alignment_of(header);
  const std::uint64_t rest = at % alignment;
  header.data_offset = rest == 0 ? at : offset_plus(at, alignment - rest);
  return {std::move(header), {}};
}

GgufRead<GgufTensor> read_gguf_tensor(GgufInput& in, const GgufHeader& header, std::string_view name) {
  using Out = GgufRead<GgufTensor>;
  auto found = header.tensors.find(name);
  if (found == header.tensors.end()) return Out::failed("cannot find tensor info for " + std::string(name));
  const GgufTensorEntry& entry = found->second;
  const GgufTypeInfo info = gguf_type_info(static_cast<std::uint32_t>(entry.type));
  std::uint64_t elements = 1;
  for (std::uint64_t d : entry.dims)
    if (__builtin_mul_overflow(elements, d, &elements))
      return Out::failed("tensor " + std::string(name) + " has more elements than 64 bits count");
  if (elements % info.block != 0)
    return Out::failed("the number of elements " + decimal(elements) + " is not divisible by the block size " +
                       decimal(info.block));
  std::uint64_t bytes = 0;
  if (__builtin_mul_overflow(elements / info.block, info.block_bytes, &bytes))
    return Out::failed("tensor " + std::string(name) + " has more bytes than 64 bits count");
  const std::uint64_t start = offset_plus(header.data_offset, entry.offset);
  GgufInput at_start = in;
  at_start.seek(start);
  const std::uint64_t remaining = at_start.remaining();
  if (bytes > remaining)
    return Out::failed("tensor needs " + decimal(bytes) + " bytes at offset " + decimal(start) + ", only " +
                       decimal(remaining) + " remaining in file");
  GgufTensor tensor;
  tensor.type = entry.type;
  tensor.dims = entry.dims;
  tensor.bytes.resize(static_cast<std::size_t>(bytes));
  in.seek(start);
  if (std::string e = in.read(tensor.bytes.data(), bytes); !e.empty()) return Out::failed(e);
  return {std::move(tensor), {}};
}

}  // namespace quendral
