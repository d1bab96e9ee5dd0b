#include "core/models/gguf_facts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <variant>
#include <vector>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::uint64_t kGgufBuffer = 64 * 1024;
constexpr std::uint64_t kMaxGgufCount = 1'048'576;
constexpr std::uint64_t kMaxGgufKey = 65'536;
constexpr std::uint64_t kMaxGgufString = 16'777'216;
constexpr std::uint64_t kMaxGgufArray = 67'108'864;
constexpr std::size_t kMaxGgufText = 200;

struct GgufText {
  std::string text;
};
struct GgufNumber {
  std::uint64_t value = 0;
};
struct GgufOther {};
using GgufFactValue = std::variant<GgufOther, GgufText, GgufNumber>;

// The file behind a buffer, read no further than the window: every read
// and skip is tested against it first; a skip past the buffer only moves
// the position, so the next read starts there.
class GgufReader {
 public:
  GgufReader(RegularFile file, std::uint64_t window) : file_(std::move(file)), window_(window), buffer_(kGgufBuffer) {}

  const std::string& error() const { return error_; }
  bool fail(std::string kind) {
    if (error_.empty()) error_ = std::move(kind);
    return false;
  }

  bool read_bytes(char* out, std::uint64_t n) {
    std::uint64_t at = position_;
    if (!consume(n)) return false;
    if (at >= buffer_start_ && at - buffer_start_ + n <= buffer_length_) {
      std::memcpy(out, buffer_.data() + (at - buffer_start_), static_cast<std::size_t>(n));
      return true;
    }
    while (n > 0) {
      if (at < buffer_start_ || at >= buffer_start_ + buffer_length_) {
        const std::uint64_t want = std::min<std::uint64_t>(kGgufBuffer, window_ - at);
        buffer_start_ = at;
        buffer_length_ = read_file_at(file_, at, buffer_.data(), static_cast<std::size_t>(want));
        if (buffer_length_ == 0) return fail("short");
      }
      const std::uint64_t offset = at - buffer_start_;
      const std::uint64_t piece = std::min(n, buffer_length_ - offset);
      std::memcpy(out, buffer_.data() + offset, static_cast<std::size_t>(piece));
      out += piece;
      at += piece;
      n -= piece;
    }
    return true;
  }

  bool skip(std::uint64_t n) { return consume(n); }

  template <class T>
  bool read_number(T& value, unsigned width) {
    std::array<unsigned char, 8> bytes{};
    if (!read_bytes(reinterpret_cast<char*>(bytes.data()), width)) return false;
    std::uint64_t v = 0;
    for (unsigned i = width; i-- > 0;) v = (v << 8) | bytes[i];
    value = static_cast<T>(v);
    return true;
  }
  bool read_u32(std::uint32_t& v) { return read_number(v, 4); }
  bool read_u64(std::uint64_t& v) { return read_number(v, 8); }

  // A string's length tested against `limit`, then its bytes read (keep)
  // or skipped.
  bool read_string(std::uint64_t limit, bool keep, std::string* out) {
    std::uint64_t length = 0;
    if (!read_u64(length)) return false;
    if (length > limit) return fail("string too long");
    if (!keep) return skip(length);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (!read_bytes(bytes.data(), length)) return false;
    *out = to_valid_utf8(bytes);
    return true;
  }

 private:
  bool consume(std::uint64_t n) {
    if (n > UINT64_MAX - position_) return fail("overflow");
    if (position_ + n > window_) return fail("past the end");
    position_ += n;
    return true;
  }

  RegularFile file_;
  std::uint64_t window_;
  std::vector<char> buffer_;
  std::uint64_t buffer_start_ = 0;
  std::uint64_t buffer_length_ = 0;
  std::uint64_t position_ = 0;
  std::string error_;
};

// Bytes of a value of the fixed-size types; 0 for strings, arrays and
// unknown types.
std::uint64_t fixed_value_size(std::uint32_t type) {
  switch (type) {
    case 0: case 1: case 7: return 1;
    case 2: case 3: return 2;
    case 4: case 5: case 6: return 4;
    case 10: case 11: case 12: return 8;
    default: return 0;
  }
}

bool is_signed_type(std::uint32_t type) { return type == 1 || type == 3 || type == 5 || type == 11; }

std::optional<GgufFactValue> read_fact_value(GgufReader& in, std::uint32_t type, bool keep, unsigned depth) {
  if (const std::uint64_t width = fixed_value_size(type); width != 0) {
    if (type == 6 || type == 7 || type == 12) {
      if (!in.skip(width)) return std::nullopt;
      return GgufOther{};
    }
    std::uint64_t raw = 0;
    if (!in.read_number(raw, static_cast<unsigned>(width))) return std::nullopt;
    if (is_signed_type(type) && (raw >> (width * 8 - 1)) != 0) return GgufOther{};
    return GgufNumber{raw};
  }
  if (type == 8) {
    std::string text;
    if (!in.read_string(kMaxGgufString, keep, &text)) return std::nullopt;
    if (keep) return GgufText{std::move(text)};
    return GgufOther{};
  }
  if (type != 9) {
    in.fail("unknown value type");
    return std::nullopt;
  }
  if (depth >= 2) {
    in.fail("unknown value type");
    return std::nullopt;
  }
  std::uint32_t element = 0;
  std::uint64_t count = 0;
  if (!in.read_u32(element) || !in.read_u64(count)) return std::nullopt;
  if (count > kMaxGgufArray) {
    in.fail("array too long");
    return std::nullopt;
  }
  if (count == 0) return GgufOther{};
  if (element > 12) {
    in.fail("unknown value type");
    return std::nullopt;
  }
  if (const std::uint64_t width = fixed_value_size(element); width != 0) {
    if (!in.skip(count * width)) return std::nullopt;
    return GgufOther{};
  }
  for (std::uint64_t i = 0; i < count; ++i) {
    if (element == 8) {
      if (!in.read_string(kMaxGgufString, false, nullptr)) return std::nullopt;
    } else if (!read_fact_value(in, element, false, depth + 1)) {
      return std::nullopt;
    }
  }
  return GgufOther{};
}

struct GgufMetadata {
  std::map<std::string, GgufFactValue, std::less<>> values;

  std::optional<std::string> text(std::string_view key) const {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    if (const auto* t = std::get_if<GgufText>(&found->second)) return first_characters(t->text, kMaxGgufText);
    return std::nullopt;
  }
  std::optional<std::uint64_t> number(std::string_view key) const {
    auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    if (const auto* n = std::get_if<GgufNumber>(&found->second)) return n->value;
    return std::nullopt;
  }
};

std::optional<std::uint64_t> multiplied(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

// One tensor info; false when it does not read.
bool read_tensor_info(GgufReader& in, TensorEntry& out) {
  std::uint32_t dimensions = 0;
  if (!in.read_string(kMaxGgufKey, true, &out.name) || !in.read_u32(dimensions)) return false;
  if (dimensions > 8) return in.fail("dimensions");
  std::optional<std::uint64_t> elements = 1;
  for (std::uint32_t i = 0; i < dimensions; ++i) {
    std::uint64_t d = 0;
    if (!in.read_u64(d)) return false;
    if (elements) elements = multiplied(*elements, d);
  }
  if (!elements) return in.fail("overflow");
  std::uint32_t type = 0;
  std::uint64_t offset = 0;
  if (!in.read_u32(type) || !in.read_u64(offset)) return false;
  GgufTypeInfo info = gguf_type_info(type);
  out.dtype = std::move(info.name);
  out.elements = *elements;
  if (info.block != 0) out.bytes = multiplied((*elements + info.block - 1) / info.block, info.block_bytes);
  return true;
}

void fill_facts(const GgufMetadata& meta, ModelFacts& facts) {
  facts.architecture = meta.text("general.architecture");
  facts.name = meta.text("general.name");
  facts.size_label = meta.text("general.size_label");
  facts.licence = meta.text("general.license");
  if (auto type = meta.number("general.file_type"))
    if (auto name = gguf_file_type_name(*type)) facts.quantisation = std::string(*name);
  if (auto found = meta.values.find("tokenizer.chat_template"); found != meta.values.end())
    if (const auto* t = std::get_if<GgufText>(&found->second)) facts.chat_template = t->text;
  if (!facts.architecture) return;
  auto arch_number = [&](std::string_view suffix) { return meta.number(*facts.architecture + "." + std::string(suffix)); };
  facts.context_length = arch_number("context_length");
  const auto layers = arch_number("block_count");
  const auto embedding = arch_number("embedding_length");
  const auto heads = arch_number("attention.head_count");
  if (layers && embedding && heads)
    facts.kv_bytes_per_token =
        kv_bytes_per_token(*layers, *embedding, *heads, arch_number("attention.head_count_kv").value_or(*heads));
}

}  // namespace

bool is_retained_gguf_key(std::string_view key) {
  if (key.starts_with("general.") || key == "tokenizer.chat_template") return true;
  const std::size_t dot = key.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view rest = key.substr(dot + 1);
  return rest == "block_count" || rest == "context_length" || rest == "embedding_length" ||
         rest == "attention.head_count" || rest == "attention.head_count_kv";
}

GgufTypeInfo gguf_type_info(std::uint32_t type) {
  struct Row {
    std::uint32_t type;
    const char* name;
    std::uint64_t block, bytes;
  };
  static constexpr Row kTypes[] = {
      {0, "F32", 1, 4},          {1, "F16", 1, 2},         {2, "Q4_0", 32, 18},      {3, "Q4_1", 32, 20},
      {6, "Q5_0", 32, 22},       {7, "Q5_1", 32, 24},      {8, "Q8_0", 32, 34},      {9, "Q8_1", 32, 36},
      {10, "Q2_K", 256, 84},     {11, "Q3_K", 256, 110},   {12, "Q4_K", 256, 144},   {13, "Q5_K", 256, 176},
      {14, "Q6_K", 256, 210},    {15, "Q8_K", 256, 292},   {16, "IQ2_XXS", 256, 66}, {17, "IQ2_XS", 256, 74},
      {18, "IQ3_XXS", 256, 98},  {19, "IQ1_S", 256, 50},   {20, "IQ4_NL", 32, 18},   {21, "IQ3_S", 256, 110},
      {22, "IQ2_S", 256, 82},    {23, "IQ4_XS", 256, 136}, {24, "I8", 1, 1},         {25, "I16", 1, 2},
      {26, "I32", 1, 4},         {27, "I64", 1, 8},        {28, "F64", 1, 8},        {29, "IQ1_M", 256, 56},
      {30, "BF16", 1, 2},        {34, "TQ1_0", 256, 54},   {35, "TQ2_0", 256, 66},   {39, "MXFP4", 32, 17},
  };
  for (const Row& row : kTypes)
    if (row.type == type) return {row.name, row.block, row.bytes};
  return {"type " + std::to_string(type), 0, 0};
}

std::optional<std::string_view> gguf_file_type_name(std::uint64_t value) {
  static constexpr std::string_view kNames[] = {
      "F32",     "F16",     "Q4_0",    "Q4_1",   "",       "",       "",      "Q8_0",   "Q5_0",   "Q5_1",
      "Q2_K",    "Q3_K_S",  "Q3_K_M",  "Q3_K_L", "Q4_K_S", "Q4_K_M", "Q5_K_S", "Q5_K_M", "Q6_K",  "IQ2_XXS",
      "IQ2_XS",  "Q2_K_S",  "IQ3_XS",  "IQ3_XXS", "IQ1_S", "IQ4_NL", "IQ3_S", "IQ3_M",  "IQ2_S",  "IQ2_M",
      "IQ4_XS",  "IQ1_M",   "BF16",    "",       "",       "",       "TQ1_0", "TQ2_0",  "MXFP4_MOE"};
  if (value >= std::size(kNames) || kNames[value].empty()) return std::nullopt;
  return kNames[value];
}

std::optional<std::uint64_t> kv_bytes_per_token(std::uint64_t layers, std::uint64_t embedding, std::uint64_t heads,
                                                std::uint64_t kv_heads) {
  if (heads == 0) return std::nullopt;
  const auto le = multiplied(layers, embedding);
  if (!le) return std::nullopt;
  const auto lek = multiplied(*le, kv_heads);
  if (!lek) return std::nullopt;
  return multiplied(*lek / heads, 4);
}

ModelRead<ModelFacts> read_gguf_facts(const std::string& path, std::uint64_t size) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return ModelRead<ModelFacts>::failed("open");
  GgufReader in(std::move(*file), std::min(size, kGgufWindow));
  auto failed = [&] { return ModelRead<ModelFacts>::failed(in.error()); };

  char magic[4];
  std::uint32_t version = 0;
  if (!in.read_bytes(magic, 4)) return failed();
  if (std::memcmp(magic, "GGUF", 4) != 0) return ModelRead<ModelFacts>::failed("not GGUF");
  if (!in.read_u32(version)) return failed();
  if (version != 2 && version != 3) return ModelRead<ModelFacts>::failed("version");
  std::uint64_t tensor_count = 0, metadata_count = 0;
  if (!in.read_u64(tensor_count) || !in.read_u64(metadata_count)) return failed();
  if (tensor_count > kMaxGgufCount || metadata_count > kMaxGgufCount) return ModelRead<ModelFacts>::failed("too many");

  GgufMetadata meta;
  for (std::uint64_t i = 0; i < metadata_count; ++i) {
    std::string key;
    std::uint32_t type = 0;
    if (!in.read_string(kMaxGgufKey, true, &key) || !in.read_u32(type)) return failed();
    const bool keep = is_retained_gguf_key(key);
    std::optional<GgufFactValue> value = read_fact_value(in, type, keep, 0);
    if (!value) return failed();
    if (keep) meta.values.insert_or_assign(std::move(key), std::move(*value));
  }

  ModelFacts facts;
  facts.format = Message::as_is("GGUF v" + std::to_string(version));
  facts.total_bytes = size;
  fill_facts(meta, facts);
  for (std::uint64_t i = 0; i < tensor_count; ++i) {
    TensorEntry tensor;
    if (!read_tensor_info(in, tensor)) break;
    facts.tensors.push_back(std::move(tensor));
  }
  return {std::move(facts), {}};
}

}  // namespace quendral
