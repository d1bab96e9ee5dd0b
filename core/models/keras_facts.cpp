/*
 * Extracts display facts (model kind, layer count, inputs, version) from Keras models stored in
 * three ways: a zip archive with config.json, an HDF5 file with the config embedded as JSON text,
 * or that JSON alone. Each entry point obtains the text in its own way, cuts out one JSON value
 * with parse_value and hands it to keras_config_facts, which fills NeuralFacts. HDF5 is not parsed
 * as a format; its leading bytes are searched for the config's opening. Sizes, nesting and the
 * number of inputs are capped, and input that does not fit gives no facts.
 */
#include "core/models/keras_facts.h"

#include <nlohmann/json.hpp>

#include "core/platform/regular_file.h"
#include "core/zip/zip_directory.h"
#include "core/zip/zip_member_reader.h"
#include "core/zip/zip_source.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::uint64_t kMemberLimit = 32 * 1024 * 1024;
// Only this much of the start of an HDF5 file is searched, so a config that ends beyond it is not
// found whole.
constexpr std::uint64_t kH5Window = 16 * 1024 * 1024;
constexpr std::size_t kMaxDepth = 128;
constexpr std::size_t kMaxInputs = 64;
constexpr std::size_t kMaxShapeEntries = 16;
constexpr std::size_t kMaxZipMembers = 100'000;
constexpr std::string_view kHdf5Signature = "\x89HDF\r\n\x1a\n";
constexpr std::string_view kConfigOpening = "{\"class_name\"";

// Where the JSON value that starts at `at` (after white space) ends, found
// by its brackets and strings alone; none past 128 levels or when it does
// not end within the text.
std::optional<std::size_t> value_end(std::string_view text, std::size_t at) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
  if (at >= text.size()) return std::nullopt;
  // Returning the whole rest means a scalar parses only when nothing but white space follows it.
  if (text[at] != '{' && text[at] != '[') return text.size();  // a scalar: the parser decides
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // Skips the escaped byte, so that \" does not end the string.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      // The depth is bounded here, before the parser builds any value from the text.
      if (++depth > kMaxDepth) return std::nullopt;
    } else if (c == '}' || c == ']') {
      // The first byte looked at is an opener, so depth is at least 1 here and cannot wrap. Braces
      // and brackets share one count; a mismatched pair such as {] gets past this scan and is
      // refused by the parser.
      if (--depth == 0) return i + 1;
    }
  }
  return std::nullopt;
}

// One JSON value at the start of `text`; what follows it is not looked at.
std::optional<json> parse_value(std::string_view text) {
  std::optional<std::size_t> end = value_end(text, 0);
  if (!end) return std::nullopt;
  // The false turns exceptions off: bad JSON comes back as a discarded value.
  json value = json::parse(text.substr(0, *end), nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

bool non_empty_object(const json& v) { return v.is_object() && !v.empty(); }

// The pointer reaches into `object` and is valid only while that lives unchanged. Null stands for
// a missing name and for a value that is no object, so lookups can be chained on unchecked JSON.
const json* member(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// The member's bytes, at most kMemberLimit of them; none when missing.
std::optional<std::string> member_bytes(ZipSource& source, const std::vector<ZipMember>& members,
                                        std::string_view name) {
  for (const ZipMember& m : members) {
    if (m.name != name) continue;
    Result<std::uint64_t> at = zip_member_data_at(source, m);
    if (!at) return std::nullopt;
    // The reader is opened on a copy that carries the data position just resolved; the directory
    // list stays as it was.
    ZipMember located = m;
    located.data_at = *at;
    Result<std::unique_ptr<ZipMemberReader>> reader = open_zip_member_reader(source, located, ZipMemberCheck::none);
    if (!reader) return std::nullopt;
    std::string out;
    std::uint8_t chunk[8192];
    // A longer member is cut at the limit without an error. A JSON value left open by the cut is
    // then refused by value_end.
    while (out.size() < kMemberLimit) {
      const std::size_t want = std::min<std::uint64_t>(sizeof chunk, kMemberLimit - out.size());
      Result<std::size_t> got = (*reader)->read(std::span<std::uint8_t>(chunk, want));
      if (!got) return std::nullopt;
      if (*got == 0) break;
      out.append(reinterpret_cast<const char*>(chunk), *got);
    }
    return out;
  }
  return std::nullopt;
}

}  // namespace

// Writes a shape as text: [null, 28, 28, 1] becomes "[?,28,28,1]". Entries after the sixteenth are
// dropped without a mark.
std::optional<std::string> keras_shape_text(const json& shape) {
  if (!shape.is_array()) return std::nullopt;
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size() && i < kMaxShapeEntries; ++i) {
    if (i > 0) text += ',';
    const json& entry = shape[i];
    // An unsigned value above INT64_MAX would not fit the int64_t conversion below, so it is shown
    // as '?'.
    if (entry.is_number_integer() && (entry.is_number_unsigned() ? entry.get<std::uint64_t>() <= INT64_MAX : true))
      text += std::to_string(entry.get<std::int64_t>());
    else
      text += '?';
  }
  return text + "]";
}

// Every return of false comes before the first write, so `facts` is unchanged then. Once a layers
// array is found the result is true, even with no layers or inputs in it.
bool keras_config_facts(NeuralFacts& facts, const json& model) {
  if (!non_empty_object(model)) return false;
  const json* class_name = member(model, "class_name");
  const json* config = member(model, "config");
  if (class_name == nullptr || !class_name->is_string() || config == nullptr || !non_empty_object(*config))
    return false;
  const json* layers = member(*config, "layers");
  if (layers == nullptr || !layers->is_array()) return false;
  const std::string kind = class_name->get<std::string>();
  facts.kind = kind.empty() ? std::nullopt : std::optional<Message>(Message::as_is(kind));
  // Counts all entries of the array, including those the loop below passes over.
  facts.nodes = layers->size();
  std::size_t taken = 0;
  for (const json& layer : *layers) {
    if (!non_empty_object(layer)) continue;
    const json* layer_config = member(layer, "config");
    if (layer_config == nullptr || !non_empty_object(*layer_config)) continue;
    const json* name = member(*layer_config, "name");
    const json* shape = member(*layer_config, "batch_shape");
    if (shape == nullptr) shape = member(*layer_config, "batch_input_shape");
    if (shape == nullptr) continue;
    const json* layer_class = member(layer, "class_name");
    const bool input_layer = layer_class != nullptr && layer_class->is_string() && *layer_class == "InputLayer";
    // InputLayer entries are taken up to the cap. Another layer that carries a shape counts only
    // while nothing has been taken, which covers models whose first layer states the input shape
    // itself.
    if (input_layer ? taken >= kMaxInputs : taken > 0) continue;
    std::string element = "float32";
    if (const json* dtype = member(*layer_config, "dtype")) {
      // dtype is either a plain string or an object whose config holds the name; in other forms
      // "float32" stays.
      if (dtype->is_string()) {
        element = dtype->get<std::string>();
      } else if (const json* dtype_config = member(*dtype, "config")) {
        const json* dtype_name = member(*dtype_config, "name");
        if (dtype_name != nullptr && dtype_name->is_string()) element = dtype_name->get<std::string>();
      }
    }
    // Type and shape are joined, as in "float32[?,28,28,1]"; a shape that is no array leaves the
    // type alone.
    facts.inputs.push_back({name != nullptr && name->is_string() ? name->get<std::string>() : std::string(),
                            element + keras_shape_text(*shape).value_or("")});
    ++taken;
  }
  // The last resort is the shape the model was built with, listed under the name "input" and
  // without an element type.
  if (facts.inputs.empty()) {
    const json* build = member(model, "build_config");
    const json* input_shape = build != nullptr ? member(*build, "input_shape") : nullptr;
    if (input_shape != nullptr)
      if (std::optional<std::string> text = keras_shape_text(*input_shape)) facts.inputs.push_back({"input", *text});
  }
  return true;
}

std::optional<std::string> find_keras_version(std::string_view bytes) {
  const std::size_t p = bytes.find("keras_version");
  if (p == std::string_view::npos) return std::nullopt;
  // The search stays within 160 bytes of the key's start, so digits far away in the file are not
  // taken for its version.
  const std::size_t end = std::min(bytes.size(), p + 160);
  // 13 is the length of "keras_version".
  std::size_t start = p + 13;
  while (start < end && !(bytes[start] >= '0' && bytes[start] <= '9')) ++start;
  if (start >= end) return std::nullopt;
  auto token_byte = [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.';
  };
  std::size_t stop = start;
  while (stop < end && token_byte(bytes[stop])) ++stop;
  // A token that runs up to the window's end may be cut short, so it is refused.
  if (stop >= end) return std::nullopt;
  const std::string_view token = bytes.substr(start, stop - start);
  // The dot tells a version from a stray number: "2.15.0" passes, "2" does not.
  if (token.find('.') == std::string_view::npos) return std::nullopt;
  return std::string(token);
}

std::optional<NeuralFacts> keras_config_text_facts(std::string_view text) {
  std::optional<json> model = parse_value(text);
  if (!model) return std::nullopt;
  NeuralFacts facts;
  facts.format = Message::as_is("Keras");
  if (!keras_config_facts(facts, *model)) return std::nullopt;
  return facts;
}

std::optional<NeuralFacts> keras_h5_facts_of(std::string_view bytes) {
  if (bytes.size() < 8 || !bytes.starts_with(kHdf5Signature)) return std::nullopt;
  NeuralFacts facts;
  facts.format = Message("neural.keras_h5");
  bool found = false;
  for (std::size_t at = bytes.find(kConfigOpening); at != std::string_view::npos;
       at = bytes.find(kConfigOpening, at + 1)) {
    // The value ends at its matching bracket, so the binary data after it does no harm.
    std::optional<json> value = parse_value(bytes.substr(at));
    if (!value) continue;
    const json* config = member(*value, "config");
    // Single layers can open with the same text; only an object whose config has layers is taken
    // for the model.
    if (config == nullptr || member(*config, "layers") == nullptr) continue;
    if (keras_config_facts(facts, *value)) {
      found = true;
      break;
    }
    facts.inputs.clear();
  }
  if (!found) return std::nullopt;
  if (std::optional<std::string> version = find_keras_version(bytes)) facts.format_detail = Message::as_is(*version);
  return facts;
}

std::optional<NeuralFacts> read_keras_h5_facts(const fs::path& path) {
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(std::min(kH5Window, file->size())), '\0');
  // Shrinks the buffer to the bytes really read, so that no zero padding is searched.
  bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
  return keras_h5_facts_of(bytes);
}

std::optional<NeuralFacts> read_keras_facts(const fs::path& path) {
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  ZipFileSource source(file->fd(), file->size());
  Result<std::vector<ZipMember>> members = read_zip_directory_records(source, kMaxZipMembers);
  if (!members) return std::nullopt;
  std::optional<std::string> config = member_bytes(source, *members, "config.json");
  if (!config) return std::nullopt;
  std::optional<json> model = parse_value(*config);
  if (!model) return std::nullopt;
  NeuralFacts facts;
  facts.format = Message::as_is("Keras");
  // The metadata only adds the version; when it is missing or malformed the facts are still
  // returned.
  if (std::optional<std::string> metadata = member_bytes(source, *members, "metadata.json"))
    if (std::optional<json> meta = parse_value(*metadata))
      if (const json* version = member(*meta, "keras_version"); version != nullptr && version->is_string())
        facts.format_detail = Message::as_is(version->get<std::string>());
  if (!keras_config_facts(facts, *model)) return std::nullopt;
  return facts;
}

}  // namespace quendral
