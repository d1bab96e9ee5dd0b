/*
 * Extracts facts from a TensorFlow Lite file without loading it whole. Small reads go through a
 * page cache, and the helpers for tables, vectors and strings use them to follow FlatBuffers
 * offsets. read_tflite_facts first collects the operator names and which buffers hold data,
 * because the later pass over the subgraphs looks both up by index. All reads draw on the one
 * budget in PagedFile. An empty optional means a failed read and is passed up until no facts are
 * returned, while an absent field is no failure and takes a default.
 */
#include "core/models/tflite_facts.h"

#include <array>
#include <string_view>

#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/platform/capped_reader.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

// Longer strings are cut at this length, not refused.
constexpr std::uint64_t kMaxStringBytes = 4096;
// This also limits how many inputs and outputs are listed, since their tensor indexes are read as
// an int vector.
constexpr std::uint64_t kMaxIntVector = 64;
constexpr std::uint64_t kMaxOperatorCodes = 4096;
constexpr std::uint64_t kMaxEntries = 10'000'000;
constexpr std::uint64_t kMaxSubgraphs = 1024;

// Offsets come from the file, so sums are checked: a wrapped sum would look like a valid position
// near the start.
std::optional<std::uint64_t> plus(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::nullopt;
  return sum;
}

// The byte at `at`, its page loaded (the cache emptied whole when full).
std::optional<std::uint8_t> byte_at(PagedFile& f, std::uint64_t at) {
  const std::uint64_t number = at / kPagedFilePageSize;
  auto page = f.pages.find(number);
  if (page == f.pages.end()) {
    // Dropping all pages needs no record of their use and holds the cache to 256 × 64 KiB = 16
    // MiB.
    if (f.pages.size() >= kPagedFilePages) f.pages.clear();
    const std::uint64_t start = number * kPagedFilePageSize;
    // The last page is shorter: in a file of 100,000 bytes, page 1 starts at 65,536 and holds
    // 34,464. `at` must lie below the file size, which read_le checks, or the subtraction could
    // wrap.
    std::string bytes(static_cast<std::size_t>(std::min(kPagedFilePageSize, f.size - start)), '\0');
    // A page that cannot be read in full is not cached, so a later read tries again.
    if (read_file_at(*f.file, start, bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
    page = f.pages.emplace(number, std::move(bytes)).first;
  }
  return static_cast<std::uint8_t>(page->second[at - number * kPagedFilePageSize]);
}

template <class T>
std::optional<T> read_le(PagedFile& f, std::uint64_t at) {
  std::optional<std::uint64_t> end = plus(at, sizeof(T));
  // The budget counts values, not bytes. Once it is spent every further read fails, which ends the
  // parse even if offsets in the file lead round in circles.
  if (!end || *end > f.size || f.budget == 0) return std::nullopt;
  --f.budget;
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    std::optional<std::uint8_t> b = byte_at(f, at + i);
    if (!b) return std::nullopt;
    // The lowest byte comes first, so 0x34 0x12 gives 0x1234 on any host. Going byte by byte also
    // lets a value be unaligned or cross two pages.
    value |= static_cast<std::uint64_t>(*b) << (8 * i);
  }
  return static_cast<T>(value);
}

// Where field `field` of the table at `table` lies; 0 when absent.
std::optional<std::uint64_t> field_at(PagedFile& f, std::uint64_t table, unsigned field) {
  std::optional<std::uint32_t> back = fb_read_u32(f, table);
  if (!back) return std::nullopt;
  // A table starts with the signed distance back to its vtable. At table 100, a stored 20 means a
  // vtable at 80, and -20 means one at 120.
  const std::int64_t vtable = static_cast<std::int64_t>(table) - static_cast<std::int32_t>(*back);
  if (vtable < 0) return std::nullopt;
  std::optional<std::uint16_t> vsize = fb_read_u16(f, static_cast<std::uint64_t>(vtable));
  if (!vsize) return std::nullopt;
  // Two 16-bit sizes open the vtable, so field 3 has its entry at 4 + 2 × 3 = 10. If the vtable is
  // only 10 bytes long, the entry lies past its end and the field is absent.
  const std::uint64_t entry = 4 + 2 * static_cast<std::uint64_t>(field);
  if (entry + 2 > *vsize) return std::uint64_t{0};
  std::optional<std::uint16_t> offset = fb_read_u16(f, static_cast<std::uint64_t>(vtable) + entry);
  if (!offset) return std::nullopt;
  if (*offset == 0) return std::uint64_t{0};
  // The offset is not 0 here, so the sum is above 0, and 0 stays free to mean absent.
  return plus(table, *offset);
}

// Keeps three results apart: empty for a failed read, `absent` for a field that is not stored, and
// otherwise the value. FlatBuffers normally leaves out fields that equal their default, so
// `absent` must be the schema's default.
template <class T>
std::optional<T> scalar_field(PagedFile& f, std::uint64_t table, unsigned field, T absent) {
  std::optional<std::uint64_t> at = field_at(f, table, field);
  if (!at) return std::nullopt;
  if (*at == 0) return absent;
  return read_le<T>(f, *at);
}

}  // namespace

// `size` is read through the member `file`, so `file` must stay declared before `size` in the
// struct.
PagedFile::PagedFile(std::unique_ptr<RegularFile> opened) : file(std::move(opened)), size(file->size()) {}
// Defaulted here and not in the header, where RegularFile is only declared; unique_ptr needs the
// complete type to destroy it.
PagedFile::PagedFile(PagedFile&&) noexcept = default;
PagedFile::~PagedFile() = default;

std::optional<PagedFile> open_paged_file(const std::filesystem::path& path) {
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  return PagedFile(std::make_unique<RegularFile>(std::move(*file)));
}

std::optional<std::uint8_t> fb_read_u8(PagedFile& f, std::uint64_t at) { return read_le<std::uint8_t>(f, at); }
std::optional<std::uint16_t> fb_read_u16(PagedFile& f, std::uint64_t at) { return read_le<std::uint16_t>(f, at); }
std::optional<std::uint32_t> fb_read_u32(PagedFile& f, std::uint64_t at) { return read_le<std::uint32_t>(f, at); }
std::optional<std::uint64_t> fb_read_u64(PagedFile& f, std::uint64_t at) { return read_le<std::uint64_t>(f, at); }

// The field holds an offset counted from its own place. At 200, a stored 40 puts the length at 240
// and the first element at 244. The count is not compared with the file size; reading the elements
// finds that out.
std::optional<FbVector> fb_vector_field(PagedFile& f, std::uint64_t table, unsigned field) {
  std::optional<std::uint64_t> at = field_at(f, table, field);
  if (!at) return std::nullopt;
  if (*at == 0) return FbVector{};
  std::optional<std::uint32_t> offset = fb_read_u32(f, *at);
  if (!offset) return std::nullopt;
  std::optional<std::uint64_t> head = plus(*at, *offset);
  if (!head) return std::nullopt;
  std::optional<std::uint32_t> count = fb_read_u32(f, *head);
  if (!count) return std::nullopt;
  std::optional<std::uint64_t> start = plus(*head, 4);
  if (!start) return std::nullopt;
  return FbVector{*start, *count};
}

// Each element is an offset counted from the element itself: with start 244 and i = 2 it lies at
// 252, and a stored 100 leads to the table at 352. Keeping i below the count is up to the caller.
std::optional<std::uint64_t> fb_vector_table(PagedFile& f, std::uint64_t start, std::uint64_t i) {
  std::optional<std::uint64_t> at = plus(start, 4 * i);
  if (!at) return std::nullopt;
  std::optional<std::uint32_t> offset = fb_read_u32(f, *at);
  if (!offset) return std::nullopt;
  return plus(*at, *offset);
}

std::optional<std::string> fb_read_string(PagedFile& f, std::uint64_t table, unsigned field) {
  std::optional<FbVector> v = fb_vector_field(f, table, field);
  if (!v) return std::nullopt;
  std::string bytes;
  for (std::uint64_t i = 0; i < v->count && i < kMaxStringBytes; ++i) {
    std::optional<std::uint8_t> b = fb_read_u8(f, v->start + i);
    if (!b) return std::nullopt;
    bytes += static_cast<char>(*b);
  }
  // The cut at kMaxStringBytes can split a character, and the file may hold bytes that are not
  // UTF-8, so the text is made valid last.
  return to_valid_utf8(bytes);
}

// Values past kMaxIntVector are left out without a sign; a caller that needs the real length must
// ask fb_vector_field.
std::optional<std::vector<std::int32_t>> fb_read_int_vector(PagedFile& f, std::uint64_t table, unsigned field) {
  std::optional<FbVector> v = fb_vector_field(f, table, field);
  if (!v) return std::nullopt;
  std::vector<std::int32_t> out;
  for (std::uint64_t i = 0; i < v->count && i < kMaxIntVector; ++i) {
    std::optional<std::uint32_t> value = fb_read_u32(f, v->start + 4 * i);
    if (!value) return std::nullopt;
    out.push_back(static_cast<std::int32_t>(*value));
  }
  return out;
}

namespace {

std::string tensor_type_name(std::uint8_t code) {
  // The type code is the index, so the order must stay as it is: code 9 gives "int8". A code past
  // the end gives "?".
  static constexpr std::array<std::string_view, 19> kNames = {
      "float32", "float16", "int32",   "uint8",      "int64",    "string",   "bool",
      "int16",   "complex64", "int8",  "float64",    "complex128", "uint64", "resource",
      "variant", "uint32",  "uint16",  "int4",       "bfloat16"};
  return code < kNames.size() ? std::string(kNames[code]) : std::string("?");
}

}  // namespace

// Fields 3, 7, 0 and 1 are the name, the shape signature, the shape and the type. A type code of 0
// with the signature {-1, 224, 224, 3} gives "float32[?,224,224,3]".
std::optional<NeuralPort> tflite_tensor_port(PagedFile& f, const FbVector& tensors, std::int64_t index) {
  if (index < 0 || static_cast<std::uint64_t>(index) >= tensors.count) return std::nullopt;
  std::optional<std::uint64_t> tensor = fb_vector_table(f, tensors.start, static_cast<std::uint64_t>(index));
  if (!tensor) return std::nullopt;
  std::optional<std::string> name = fb_read_string(f, *tensor, 3);
  std::optional<std::vector<std::int32_t>> dims = fb_read_int_vector(f, *tensor, 7);
  if (!name || !dims) return std::nullopt;
  // The signature can mark sizes left open with -1, so it is preferred; the plain shape serves
  // when the signature is absent or empty.
  if (dims->empty()) dims = fb_read_int_vector(f, *tensor, 0);
  std::optional<std::uint8_t> type = scalar_field<std::uint8_t>(f, *tensor, 1, 0);
  if (!dims || !type) return std::nullopt;
  std::string description = tensor_type_name(*type) + "[";
  for (std::size_t i = 0; i < dims->size(); ++i) {
    if (i > 0) description += ',';
    description += (*dims)[i] < 0 ? std::string("?") : std::to_string((*dims)[i]);
  }
  description += ']';
  return NeuralPort{std::move(*name), std::move(description)};
}

std::optional<NeuralFacts> read_tflite_facts(const std::filesystem::path& path) {
  std::optional<PagedFile> opened = open_paged_file(path);
  if (!opened) return std::nullopt;
  PagedFile& f = *opened;
  std::optional<std::uint32_t> ident = fb_read_u32(f, 4);
  std::optional<std::uint32_t> root = fb_read_u32(f, 0);
  // The identifier follows the root offset in bytes 4 to 7. Read with the lowest byte first, the
  // letters T F L 3 form this number. A file shorter than 8 bytes already fails in the reads
  // above.
  if (!ident || !root || *ident != 0x334C4654u) return std::nullopt;  // "TFL3"
  const std::uint64_t model = *root;

  NeuralFacts facts;
  facts.format = Message::as_is("TensorFlow Lite");
  std::optional<std::uint32_t> version = scalar_field<std::uint32_t>(f, model, 0, 0);
  std::optional<std::string> description = fb_read_string(f, model, 3);
  if (!version || !description) return std::nullopt;
  facts.format_detail = Message("neural.schema", {{"n", std::to_string(*version)}});
  facts.maker = std::string(trim(*description));

  // One name for each operator code, in file order. Every branch below must add exactly one,
  // because operators refer to them by index.
  std::vector<std::string> names;
  std::optional<FbVector> codes = fb_vector_field(f, model, 1);
  if (!codes) return std::nullopt;
  for (std::uint64_t i = 0; i < codes->count && i < kMaxOperatorCodes; ++i) {
    std::optional<std::uint64_t> entry = fb_vector_table(f, codes->start, i);
    if (!entry) return std::nullopt;
    std::optional<std::int8_t> deprecated = scalar_field<std::int8_t>(f, *entry, 0, 0);
    std::optional<std::int32_t> builtin = scalar_field<std::int32_t>(f, *entry, 3, 0);
    if (!deprecated || !builtin) return std::nullopt;
    // Older files store the code only in the 8-bit field 0, newer ones in the 32-bit field 3 as
    // well. Code 150 does not fit the small field, which then holds 127, so the larger value is
    // the right one.
    const std::int64_t code = std::max<std::int64_t>(*deprecated, *builtin);
    // Code 32 marks a custom operator, whose name is stored in field 1.
    if (code == 32) {
      std::optional<std::string> custom = fb_read_string(f, *entry, 1);
      if (!custom) return std::nullopt;
      names.push_back(std::move(*custom));
    } else if (std::string builtin_name = tflite_builtin_operator_name(code); !builtin_name.empty()) {
      names.push_back(std::move(builtin_name));
    } else {
      names.push_back("op " + std::to_string(code));
    }
  }

  std::vector<bool> holds_data;
  std::optional<FbVector> buffers = fb_vector_field(f, model, 4);
  if (!buffers) return std::nullopt;
  for (std::uint64_t i = 0; i < buffers->count && i < kMaxEntries; ++i) {
    std::optional<std::uint64_t> buffer = fb_vector_table(f, buffers->start, i);
    if (!buffer) return std::nullopt;
    std::optional<FbVector> data = fb_vector_field(f, *buffer, 0);
    std::optional<std::uint64_t> outside = scalar_field<std::uint64_t>(f, *buffer, 2, 0);
    if (!data || !outside) return std::nullopt;
    // Large models can keep weights outside the FlatBuffer, with an empty data vector and their
    // position in field 2, so either sign counts as data.
    holds_data.push_back(data->count > 0 || *outside != 0);
  }

  std::optional<FbVector> subgraphs = fb_vector_field(f, model, 2);
  if (!subgraphs) return std::nullopt;
  std::uint64_t nodes = 0;
  std::uint64_t parameters = 0;
  OperatorTally tally;
  for (std::uint64_t g = 0; g < subgraphs->count && g < kMaxSubgraphs; ++g) {
    std::optional<std::uint64_t> graph = fb_vector_table(f, subgraphs->start, g);
    if (!graph) return std::nullopt;
    std::optional<FbVector> tensors = fb_vector_field(f, *graph, 0);
    if (!tensors) return std::nullopt;
    if (g == 0) {
      for (unsigned field : {1u, 2u}) {
        // Read twice on purpose: once for the full count, which becomes the total, and once for
        // the indexes of the ports that are listed.
        std::optional<FbVector> indexes = fb_vector_field(f, *graph, field);
        std::optional<std::vector<std::int32_t>> first = fb_read_int_vector(f, *graph, field);
        if (!indexes || !first) return std::nullopt;
        std::vector<NeuralPort>& ports = field == 1 ? facts.inputs : facts.outputs;
        for (std::int32_t index : *first) {
          std::optional<NeuralPort> port = tflite_tensor_port(f, *tensors, index);
          if (!port) return std::nullopt;
          ports.push_back(std::move(*port));
        }
        (field == 1 ? facts.inputs_total : facts.outputs_total) = indexes->count;
      }
    }
    for (std::uint64_t t = 0; t < tensors->count && t < kMaxEntries; ++t) {
      std::optional<std::uint64_t> tensor = fb_vector_table(f, tensors->start, t);
      if (!tensor) return std::nullopt;
      std::optional<std::uint32_t> buffer = scalar_field<std::uint32_t>(f, *tensor, 2, 0);
      if (!buffer) return std::nullopt;
      // Buffer 0 is by convention the empty one. Tensors that use it, or a buffer without data or
      // past the table, hold no constants and add no parameters.
      if (*buffer == 0 || *buffer >= holds_data.size() || !holds_data[*buffer]) continue;
      std::optional<std::vector<std::int32_t>> shape = fb_read_int_vector(f, *tensor, 0);
      if (!shape) return std::nullopt;
      std::uint64_t elements = 1;
      // A shape {3, 3, 32} counts 288 elements. An empty shape is a scalar and counts 1, while a
      // size below 1 makes the whole product 0.
      for (std::int32_t dim : *shape) elements = saturating_product(elements, dim < 1 ? 0 : static_cast<std::uint64_t>(dim));
      parameters = saturating_sum(parameters, elements);
    }
    std::optional<FbVector> operators = fb_vector_field(f, *graph, 3);
    if (!operators) return std::nullopt;
    for (std::uint64_t o = 0; o < operators->count && o < kMaxEntries; ++o) {
      std::optional<std::uint64_t> op = fb_vector_table(f, operators->start, o);
      if (!op) return std::nullopt;
      std::optional<std::uint32_t> index = scalar_field<std::uint32_t>(f, *op, 0, 0);
      if (!index) return std::nullopt;
      // An index past the operator codes is counted under "?" and does not fail the file.
      tally_operator(tally, *index < names.size() ? names[*index] : std::string("?"));
    }
    // Takes the vector's full count, so the number of nodes is not limited by kMaxEntries as the
    // tally is.
    nodes = saturating_sum(nodes, operators->count);
  }
  facts.nodes = nodes;
  facts.parameters = parameters;
  facts.operators = sorted_operator_counts(tally);
  return facts;
}

}  // namespace quendral
