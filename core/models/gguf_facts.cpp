/*
 * Turns the header of a GGUF file into ModelFacts: descriptive texts, the cache cost of a token
 * and a list of tensors with their sizes. read_gguf_facts walks the file once through one
 * GgufInput, which carries the position, the limits and the noted fault from call to call, so
 * counts, metadata and tensor infos must be read in that order. Metadata worth keeping is reduced
 * to a text or a number and collected first; fill_facts picks from it once the last entry is in. A
 * failure in the metadata ends the reading, while one in the tensor list only shortens the list.
 */
#include "core/models/gguf_facts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <variant>
#include <vector>

#include "core/base/utf8.h"
#include "core/models/gguf_reader.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Caps the texts GgufMetadata::text hands out; fill_facts copies the chat template past this cap,
// whole.
constexpr std::size_t kMaxGgufText = 200;

// A facts reading of an unknown file: the first 64 MiB at most, sizes well
// below the loader's caps, values it does not keep passed over, and what the
// loader would refuse (a bool byte of 2, a tensor type it cannot run) taken
// as it stands.
constexpr GgufLimits kFactsLimits{
    .lowest_version = 2,
    .max_count = 1'048'576,
    .max_name = 65'536,
    .max_text = 16'777'216,
    .max_array = 67'108'864,
    .max_depth = 1,
    .depth_counts_arrays_only = true,
    .max_dims = 8,
    .least_header_size = false,
    .strict_bools = false,
    .empty_arrays_any_type = true,
    .accepted_tensor_types_only = false,
};

// The words the facts reader answers with, one a kind of fault.
std::string fault_word(GgufFault fault) {
  // The reader's own message is dropped on this path and only the word goes out. None and Other
  // share the word for a file that ends early.
  switch (fault) {
    case GgufFault::PastTheEnd: return "past the end";
    case GgufFault::NotGguf: return "not GGUF";
    case GgufFault::Version: return "version";
    case GgufFault::TooMany: return "too many";
    case GgufFault::StringTooLong: return "string too long";
    case GgufFault::ArrayTooLong: return "array too long";
    case GgufFault::UnknownValueType: return "unknown value type";
    case GgufFault::Dimensions: return "dimensions";
    case GgufFault::None: case GgufFault::Short: case GgufFault::Other: break;
  }
  return "short";
}

struct GgufText {
  std::string text;
};
struct GgufNumber {
  std::uint64_t value = 0;
};
// First in the variant, so a default-made GgufFactValue is this one. Stored under a key it still
// replaces an earlier value, and both lookups then answer nothing.
struct GgufOther {};
using GgufFactValue = std::variant<GgufOther, GgufText, GgufNumber>;

// What a kept value tells: a text, a number that is not negative, or
// nothing of use.
GgufFactValue fact_value(GgufValue value) {
  switch (value.type) {
    case GgufType::String: return GgufText{std::move(std::get<std::string>(value.v))};
    case GgufType::U8: case GgufType::U16: case GgufType::U32: case GgufType::U64:
      return GgufNumber{std::get<std::uint64_t>(value.v)};
    // A 32 stored as I32 and one stored as U32 both come out as the number 32. A -1 has to be
    // turned away before the cast, which would make it 2^64 - 1.
    case GgufType::I8: case GgufType::I16: case GgufType::I32: case GgufType::I64: {
      const std::int64_t v = std::get<std::int64_t>(value.v);
      if (v < 0) return GgufOther{};
      return GgufNumber{static_cast<std::uint64_t>(v)};
    }
    default: return GgufOther{};
  }
}

// An absent key and a value of the other kind both give nullopt, so callers cannot tell them
// apart. The transparent std::less<> lets find take a string_view without building a string.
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

// One tensor info; nothing when it does not read.
std::optional<TensorEntry> read_tensor_facts(GgufInput& in, std::uint32_t version) {
  auto info = read_gguf_tensor_info(in, version);
  if (!info) return std::nullopt;
  // Starting at 1 gives a tensor without dimensions one element. After an overflow the product
  // stays empty, even if a later dimension is 0.
  std::optional<std::uint64_t> elements = 1;
  for (std::uint64_t d : info.value->second.dims)
    if (elements) elements = multiplied(*elements, d);
  if (!elements) return std::nullopt;
  TensorEntry out;
  out.name = std::move(info.value->first);
  GgufTypeInfo type = gguf_type_info(static_cast<std::uint32_t>(info.value->second.type));
  out.dtype = std::move(type.name);
  out.elements = *elements;
  // Rounds up to whole blocks: 100 elements of Q4_0 make (100 + 31) / 32 = 4 blocks of 18 bytes,
  // so 72. Block 0 marks a type without a known size and must not reach the division.
  if (type.block != 0) out.bytes = multiplied((*elements + type.block - 1) / type.block, type.block_bytes);
  return out;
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
  // The remaining keys begin with the architecture's own value, as in "llama.block_count", so
  // without it none of them can be looked up.
  if (!facts.architecture) return;
  auto arch_number = [&](std::string_view suffix) { return meta.number(*facts.architecture + "." + std::string(suffix)); };
  facts.context_length = arch_number("context_length");
  const auto layers = arch_number("block_count");
  const auto embedding = arch_number("embedding_length");
  const auto heads = arch_number("attention.head_count");
  // All three numbers are needed. A head_count_kv that is missing, or was an array and so not
  // kept, counts as equal to head_count.
  if (layers && embedding && heads)
    facts.kv_bytes_per_token =
        kv_bytes_per_token(*layers, *embedding, *heads, arch_number("attention.head_count_kv").value_or(*heads));
}

}  // namespace

bool is_retained_gguf_key(std::string_view key) {
  if (key.starts_with("general.") || key == "tokenizer.chat_template") return true;
  // Matches behind the first dot whatever the prefix, because "general.architecture" may come
  // later in the file than the keys named after it. "llama.block_count" passes; "a.b.block_count"
  // leaves "b.block_count" and does not.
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
  // Type number, name, elements per block, bytes per block. The numbers have gaps (4, 5 and 31 to
  // 33 among them), so rows are searched for and not indexed.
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
  // Indexed by the file type itself, so an entry's place is its meaning: 15 gives "Q4_K_M". Empty
  // strings hold the places of values without a name and must stay.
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
  // Divides before the last multiplication: 32 layers, 4096 embedding, 32 heads and 8 key-value
  // heads give 1,048,576 / 32 = 32,768, times 4 = 131,072 bytes.
  return multiplied(*lek / heads, 4);
}

ModelRead<ModelFacts> read_gguf_facts(const std::string& path, std::uint64_t size) {
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return ModelRead<ModelFacts>::failed("open");
  // Everything behind the window counts as past the end: metadata reaching over it fails the
  // reading, a tensor table reaching over it is cut.
  GgufInput in(*file, std::min(size, kGgufWindow), kFactsLimits);
  auto failed = [&] { return ModelRead<ModelFacts>::failed(fault_word(in.fault())); };

  auto counts = read_gguf_counts(in);
  if (!counts) return failed();
  const std::uint32_t version = counts.value->version;
  GgufMetadata meta;
  for (std::uint64_t i = 0; i < counts.value->entries; ++i) {
    auto key = read_gguf_string(in, version, true);
    if (!key) return failed();
    auto type = read_gguf_value_type(in);
    if (!type) return failed();
    // Arrays are never kept: their contents are passed over.
    const bool keep = is_retained_gguf_key(*key.value) && *type.value != GgufType::Array;
    auto value = read_gguf_value(in, version, *type.value, 0, keep);
    if (!value) return failed();
    // A repeated key takes its last kept value; a repeat that is an array is passed over and
    // leaves the earlier one standing.
    if (keep) meta.values.insert_or_assign(std::move(*key.value), fact_value(std::move(*value.value)));
  }

  ModelFacts facts;
  facts.format = Message::as_is("GGUF v" + std::to_string(version));
  // The whole size as the caller measured it, not the window the input was limited to.
  facts.total_bytes = size;
  fill_facts(meta, facts);
  // A tensor table cut short keeps the tensors before the cut.
  for (std::uint64_t i = 0; i < counts.value->tensors; ++i) {
    std::optional<TensorEntry> tensor = read_tensor_facts(in, version);
    if (!tensor) break;
    facts.tensors.push_back(std::move(*tensor));
  }
  return {std::move(facts), {}};
}

}  // namespace quendral
