/*
 * Reads the JSON headers of safetensors files and shard indexes into ModelFacts, leaving the
 * tensor data itself unread. A single file goes through a length check, a bounded JSON parse and a
 * check of each tensor entry against the data length. An index first yields its shard names and
 * counts; only when all the shards are present are their headers read by the same route and their
 * tensors joined. Sizes, counts and nesting are limited because they come from the file's own
 * contents. Single-file errors are short kinds, while the index reader just gives none.
 */
#include "core/models/safetensors_facts.h"

#include <array>
#include <cstring>

#include <nlohmann/json.hpp>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Applies to one header's entries and again to the tensors of all shards together.
constexpr std::uint64_t kMaxSafetensorsTensors = 1'048'576;
constexpr std::uint64_t kMaxIndexBytes = 16ull << 20;
constexpr std::uint64_t kMaxShardHeaders = 64ull << 20;
constexpr std::uint64_t kMaxShards = 256;
constexpr std::size_t kMaxShardNames = 10'000;
constexpr std::size_t kMaxJsonDepth = 128;

// JSON text parsed with arrays and objects nested at most 128 deep; a
// discarded (null) value for anything else.
json parse_bounded_json(std::string_view text) {
  bool too_deep = false;
  // The root arrives with depth 0, so a container at depth 127 is the 128th level and one at 128
  // is refused. Returning false only discards a value while parsing goes on, so the flag is needed
  // afterwards to reject the whole text.
  json::parser_callback_t within = [&](int depth, json::parse_event_t event, json&) {
    if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
        static_cast<std::size_t>(depth) >= kMaxJsonDepth)
      too_deep = true;
    return !too_deep;
  };
  // The last argument turns exceptions off, so malformed text comes back as a discarded value.
  // Callers see null for either failure and catch it with is_object().
  json value = json::parse(text.begin(), text.end(), within, false);
  if (too_deep || value.is_discarded()) return json();
  return value;
}

// Starts from the last byte, the most significant, so the result does not depend on the machine's
// byte order. Bytes 10 01 followed by six zeros (in hex) give 0x0110, or 272.
std::uint64_t little_endian_u64(const unsigned char* bytes) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | bytes[i];
  return v;
}

// The header length: the first 8 bytes of the file.
bool read_header_length(const RegularFile& file, std::uint64_t& length) {
  std::array<unsigned char, 8> bytes{};
  if (read_file_at(file, 0, reinterpret_cast<char*>(bytes.data()), 8) != 8) return false;
  length = little_endian_u64(bytes.data());
  return true;
}

struct SafetensorsHeader {
  json object;
  std::uint64_t data_length = 0;
};

// `file_size` is the caller's figure, and the data length is worked out from it: a file of 1,000
// bytes with a 200-byte header has 792 bytes of data.
ModelRead<SafetensorsHeader> read_safetensors_header(const std::string& path, std::uint64_t file_size) {
  using Read = ModelRead<SafetensorsHeader>;
  std::optional<RegularFile> file = open_regular_file(path);
  if (!file) return Read::failed("open");
  std::uint64_t n = 0;
  if (!read_header_length(*file, n)) return Read::failed("short");
  // The order of these checks matters. This one keeps n + 8 from wrapping, the next keeps the data
  // length from going below zero, and the limit holds before the text buffer is allocated.
  if (n > UINT64_MAX - 8) return Read::failed("overflow");
  if (n + 8 > file_size) return Read::failed("header length");
  if (n > kSafetensorsHeaderLimit) return Read::failed("header too big");
  std::string text(static_cast<std::size_t>(n), '\0');
  if (read_file_at(*file, 8, text.data(), text.size()) != text.size()) return Read::failed("short");
  json object = parse_bounded_json(text);
  if (!object.is_object()) return Read::failed("not JSON");
  return {SafetensorsHeader{std::move(object), file_size - 8 - n}, {}};
}

// Gives the bytes per element, or 0 for an unlisted type; tensor_of then skips its size comparison
// instead of refusing the tensor.
std::uint64_t dtype_size(std::string_view dtype) {
  static constexpr std::pair<std::string_view, std::uint64_t> kSizes[] = {
      {"BOOL", 1}, {"U8", 1},  {"I8", 1},   {"F8_E4M3", 1}, {"F8_E5M2", 1}, {"F8_E8M0", 1}, {"U16", 2},
      {"I16", 2},  {"F16", 2}, {"BF16", 2}, {"U32", 4},     {"I32", 4},     {"F32", 4},     {"U64", 8},
      {"I64", 8},  {"F64", 8}};
  for (const auto& [name, size] : kSizes)
    if (name == dtype) return size;
  return 0;
}

// Accepts a signed integer too if it is not negative. A number written as 3.0 is a float in JSON
// terms and is refused.
bool is_count(const json& v) { return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0); }

// The reading of one tensor's entry; an error kind or empty.
std::string tensor_of(const std::string& key, const json& value, std::uint64_t data_length, TensorEntry& out) {
  if (!value.is_object() || value.empty()) return "dtype";
  auto dtype = value.find("dtype");
  if (dtype == value.end() || !dtype->is_string()) return "dtype";
  auto shape = value.find("shape");
  if (shape == value.end() || !shape->is_array()) return "shape";
  if (shape->size() > 8) return "dimensions";
  // Starting from 1 makes an empty shape a scalar with one element. A dimension of 0 gives no
  // elements, so a known type must then have equal offsets.
  std::uint64_t elements = 1;
  for (const json& d : *shape) {
    if (!is_count(d)) return "shape";
    if (__builtin_mul_overflow(elements, d.get<std::uint64_t>(), &elements)) return "shape";
  }
  auto offsets = value.find("data_offsets");
  if (offsets == value.end() || !offsets->is_array() || offsets->size() != 2 || !is_count((*offsets)[0]) ||
      !is_count((*offsets)[1]))
    return "offsets";
  const std::uint64_t begin = (*offsets)[0].get<std::uint64_t>();
  const std::uint64_t end = (*offsets)[1].get<std::uint64_t>();
  // Offsets count from the start of the data, not of the file. Refusing end < begin here also
  // keeps the subtractions below from wrapping.
  if (end < begin || end > data_length) return "offsets";
  const std::string& type = dtype->get_ref<const std::string&>();
  std::uint64_t expected = 0;
  // For a known type the shape must account for the byte range: F16 with shape [2, 3] is 6 × 2 =
  // 12 bytes, so offsets [0, 12] pass and [0, 16] give "size".
  if (const std::uint64_t size = dtype_size(type);
      size != 0 && !__builtin_mul_overflow(elements, size, &expected) && expected != end - begin)
    return "size";
  out.name = first_characters(to_valid_utf8(key), 200);
  out.dtype = first_characters(to_valid_utf8(type), 16);
  out.elements = elements;
  out.bytes = end - begin;
  return {};
}

}  // namespace

// `header` must be a JSON object, since the loop asks for keys; read_safetensors_header has made
// sure of that for its callers.
ModelRead<std::vector<TensorEntry>> parse_safetensors_tensors(const json& header, std::uint64_t data_length) {
  using Read = ModelRead<std::vector<TensorEntry>>;
  if (header.size() > kMaxSafetensorsTensors) return Read::failed("too many");
  std::vector<TensorEntry> tensors;
  for (auto it = header.begin(); it != header.end(); ++it) {
    // Holds free-form metadata, not a tensor, and would otherwise fail as an entry without a
    // dtype. It still counts towards the limit above.
    if (it.key() == "__metadata__") continue;
    TensorEntry tensor;
    if (std::string error = tensor_of(it.key(), it.value(), data_length, tensor); !error.empty())
      return Read::failed(std::move(error));
    tensors.push_back(std::move(tensor));
  }
  return {std::move(tensors), {}};
}

ModelRead<ModelFacts> read_safetensors_facts(const std::string& path, std::uint64_t size) {
  using Read = ModelRead<ModelFacts>;
  ModelRead<SafetensorsHeader> header = read_safetensors_header(path, size);
  if (!header) return Read::failed(std::move(header.error));
  ModelRead<std::vector<TensorEntry>> tensors = parse_safetensors_tensors(header.value->object, header.value->data_length);
  if (!tensors) return Read::failed(std::move(tensors.error));
  ModelFacts facts;
  facts.format = Message::as_is("safetensors");
  facts.tensors = std::move(*tensors.value);
  // Counts the tensor data only, without the header and its 8-byte length.
  facts.total_bytes = header.value->data_length;
  if (auto meta = header.value->object.find("__metadata__"); meta != header.value->object.end() && meta->is_object())
    if (auto name = meta->find("name"); name != meta->end() && name->is_string())
      facts.name = first_characters(to_valid_utf8(name->get_ref<const std::string&>()), 200);
  return {std::move(facts), {}};
}

std::set<std::string> sharded_weight_files(const json& weight_map) {
  std::set<std::string> names;
  std::size_t taken = 0;
  for (const json& value : weight_map) {
    if (taken == kMaxShardNames) break;
    if (!value.is_string()) continue;
    const std::string& name = value.get_ref<const std::string&>();
    // A separator or ".." could make the joined path point outside the index's folder, so such
    // names are passed over.
    if (name.empty() || name == ".." || name.find_first_of("/\\") != std::string::npos) continue;
    // Counts accepted values, not distinct names, so many tensors in one shard use up the limit
    // although the set holds a single name.
    ++taken;
    names.insert(name);
  }
  return names;
}

std::vector<fs::path> existing_shard_paths(const fs::path& folder, const std::set<std::string>& names) {
  std::vector<fs::path> paths;
  for (const std::string& name : names) {
    fs::path path = folder / name;
    std::error_code ec;
    // With the error code overload a failed lookup does not throw; the shard simply counts as
    // absent.
    if (fs::is_regular_file(path, ec)) paths.push_back(std::move(path));
  }
  return paths;
}

std::optional<ModelFacts> read_sharded_index_facts(const fs::path& index) {
  std::optional<RegularFile> file = open_regular_file(index.string());
  if (!file) return std::nullopt;
  // A longer index is cut here, and its JSON then no longer parses unless only trailing white
  // space was lost.
  std::string text(static_cast<std::size_t>(std::min(file->size(), kMaxIndexBytes)), '\0');
  text.resize(read_file_at(*file, 0, text.data(), text.size()));
  if (!is_valid_utf8(text)) return std::nullopt;
  const json document = parse_bounded_json(text);
  if (!document.is_object()) return std::nullopt;
  auto weight_map = document.find("weight_map");
  if (weight_map == document.end() || !weight_map->is_object()) return std::nullopt;
  const std::set<std::string> names = sharded_weight_files(*weight_map);
  const std::uint64_t total = names.size();
  if (!index.has_parent_path()) return std::nullopt;
  const std::vector<fs::path> shards = existing_shard_paths(index.parent_path(), names);
  const std::uint64_t present = shards.size();

  ModelFacts facts;
  facts.format = Message("local_models.sharded");
  facts.shards = std::pair{present, total};
  if (auto meta = document.find("metadata"); meta != document.end() && meta->is_object())
    if (auto size = meta->find("total_size"); size != meta->end() && is_count(*size))
      facts.total_bytes = size->get<std::uint64_t>();
  // An incomplete set, or one of more than 256 shards, is still an answer: the counts and declared
  // size are returned without tensors and without opening a shard.
  if (present != total || total < 1 || total > kMaxShards) return facts;

  std::uint64_t header_sum = 0;
  for (const fs::path& shard : shards) {
    std::error_code ec;
    const std::uint64_t size = fs::file_size(shard, ec);
    if (ec) return std::nullopt;
    std::optional<RegularFile> opened = open_regular_file(shard.string());
    std::uint64_t length = 0;
    // The length is read on its own first, so the running total is tested before this shard's
    // header is loaded and parsed. Four headers of 16 MiB reach 64 MiB exactly and pass; any
    // further one exceeds it.
    if (!opened || !read_header_length(*opened, length)) return std::nullopt;
    opened.reset();
    // On overflow the sum sticks at the maximum, since a wrapped one could fall back under the
    // limit.
    if (__builtin_add_overflow(header_sum, length, &header_sum)) header_sum = UINT64_MAX;
    if (header_sum > kMaxShardHeaders) {
      ModelFacts too_big = header_too_big_facts(facts.total_bytes, Message("local_models.sharded"), kMaxShardHeaders);
      // The replacement facts are built afresh, so the shard counts have to be carried over.
      too_big.shards = facts.shards;
      return too_big;
    }
    ModelRead<SafetensorsHeader> header = read_safetensors_header(shard.string(), size);
    if (!header) return std::nullopt;
    ModelRead<std::vector<TensorEntry>> tensors =
        parse_safetensors_tensors(header.value->object, header.value->data_length);
    if (!tensors) return std::nullopt;
    for (TensorEntry& t : *tensors.value) facts.tensors.push_back(std::move(t));
    if (facts.tensors.size() > kMaxSafetensorsTensors) return std::nullopt;
  }
  return facts;
}

}  // namespace quendral
