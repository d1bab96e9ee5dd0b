/*
 * Recognises a model file by its name and first bytes, has the matching reader turn the header
 * into one facts record, and lays that record out as labelled rows. A name that marks a pickle
 * ends the work before any header is parsed, and an index of shards goes straight to its own
 * reader. Other files must yield nine bytes, which choose between GGUF and safetensors. A header
 * over its limit still gives a record with format and size; other reader faults give no result.
 * The helpers group tensors by type and by name prefix, with sums that stop at the maximum instead
 * of wrapping.
 */
#include "core/models/model_file_facts.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/models/gguf_facts.h"
#include "core/models/memory_fit.h"
#include "core/models/model_stores.h"
#include "core/models/safetensors_facts.h"
#include "core/platform/regular_file.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxShownTypes = 6;
// Bounds the set of distinct layer numbers kept per group. Once it is full the shown count stays
// at 100,000, while the group's parameters still add up.
constexpr std::size_t kMaxLayerNumbers = 100'000;
constexpr std::size_t kTemplateStart = 40;

// Sizes come from file headers and can be absurd; a wrapped sum would look small and sort last, so
// an overflow sticks at the maximum.
std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

FactRow pickle_line() { return {Message("facts.format"), Message("local_models.pickle")}; }

// The texts joined with ", ", each a message of its own.
Message joined(std::vector<Message> parts) {
  // Builds from the back: for a, b, c it holds c, then (b, c), then (a, (b, c)). `parts` must not
  // be empty, since back() needs an element.
  Message out = std::move(parts.back());
  for (std::size_t i = parts.size() - 1; i-- > 0;)
    out = Message("local_models.list", {message_arg("first", std::move(parts[i])), message_arg("rest", std::move(out))});
  return out;
}

// Needs at least one tensor, because joined() cannot take an empty list; model_fact_lines checks
// this before calling.
Message types_value(const std::vector<TensorEntry>& tensors) {
  std::map<std::string, std::uint64_t> by_type;
  for (const TensorEntry& t : tensors) {
    std::uint64_t& sum = by_type[t.dtype];
    // The lookup above has already made the entry, so a type whose tensors have no known size
    // stays in the map with sum 0 and is later shown by name alone.
    if (t.bytes) sum = saturating_sum(sum, *t.bytes);
  }
  std::vector<std::pair<std::string, std::uint64_t>> order(by_type.begin(), by_type.end());
  // The map delivers the types in name order, and the stable sort keeps that order among equal
  // sums.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (order.size() > kMaxShownTypes) order.resize(kMaxShownTypes);
  std::vector<Message> parts;
  for (const auto& [type, sum] : order) {
    if (sum == 0) {
      parts.push_back(Message::as_is(type));
    } else {
      parts.push_back(Message("local_models.type_size", {{"type", type}, message_arg("size", size_message(sum))}));
    }
  }
  return joined(std::move(parts));
}

struct Group {
  std::string key;
  std::uint64_t params = 0;
  std::set<std::uint64_t> layers;
};

// The layer number a name component stands for: 1 to 6 ASCII digits.
std::optional<std::uint64_t> layer_number(std::string_view component) {
  // Six digits keep n at 999,999 or less, so the arithmetic cannot overflow. Leading zeros pass:
  // "07" and "7" are the same layer.
  if (component.empty() || component.size() > 6) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : component) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return n;
}

// The parts are views into `name`, which must outlive them. There is always at least one part: ""
// gives one empty part, and "a..b" gives "a", "" and "b".
std::vector<std::string_view> components_of(std::string_view name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = name.find('.', start);
    parts.push_back(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

std::string joined_components(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

// Keys are unique within each list, so the tie-break gives one fixed order for the same tensors.
void sort_groups(std::vector<Group>& groups) {
  std::sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
    if (a.params != b.params) return a.params > b.params;
    return a.key < b.key;
  });
}

// Groups tensors by what precedes the first numeric component: "model.layers.3.mlp.weight" counts
// layer 3 under "model.layers". Names without such a number drop their last component, so
// "model.embed_tokens.weight" falls under "model.embed_tokens", and a name with no dot is its own
// key.
void add_layer_lines(const std::vector<TensorEntry>& tensors, std::vector<FactRow>& rows) {
  std::map<std::string, Group> layered, plain;
  for (const TensorEntry& t : tensors) {
    const std::vector<std::string_view> parts = components_of(t.name);
    std::size_t at = 0;
    std::optional<std::uint64_t> number;
    for (; at < parts.size(); ++at)
      if ((number = layer_number(parts[at]))) break;
    // A name that begins with a number has no prefix to group under, so it goes to the plain
    // groups: "0.weight" gets the key "0".
    if (number && at >= 1) {
      std::string prefix = joined_components(parts, at);
      // The lookup copies `prefix` into the map before the next line moves it away, so these two
      // steps must stay in this order.
      Group& g = layered[prefix];
      g.key = std::move(prefix);
      if (g.layers.size() < kMaxLayerNumbers) g.layers.insert(*number);
      g.params = saturating_sum(g.params, t.elements);
    } else {
      std::string key = parts.size() == 1 ? t.name : joined_components(parts, parts.size() - 1);
      Group& g = plain[key];
      g.key = std::move(key);
      g.params = saturating_sum(g.params, t.elements);
    }
  }
  std::vector<Group> layers, others;
  for (auto& [k, g] : layered) layers.push_back(std::move(g));
  for (auto& [k, g] : plain) others.push_back(std::move(g));
  sort_groups(layers);
  sort_groups(others);
  std::vector<Message> lines;
  for (const Group& g : layers)
    lines.push_back(Message("local_models.layer_group", {{"n", std::to_string(g.layers.size())},
                                                         {"prefix", g.key},
                                                         message_arg("params", format_parameter_count(g.params))}));
  // Layer groups are all shown, and the plain groups share what is left of eight lines. With 2
  // layer groups, room is 6: six plain groups all fit, but of nine only five are shown and the
  // last line sums up the other four. Room never falls below 1, which keeps room - 1 from
  // wrapping.
  const std::size_t room = layers.size() >= 8 ? 1 : 8 - layers.size();
  const std::size_t shown = others.size() <= room ? others.size() : room - 1;
  for (std::size_t i = 0; i < shown; ++i)
    lines.push_back(Message("local_models.plain_group",
                            {{"key", others[i].key}, message_arg("params", format_parameter_count(others[i].params))}));
  if (shown < others.size()) {
    std::uint64_t rest = 0;
    for (std::size_t i = shown; i < others.size(); ++i) rest = saturating_sum(rest, others[i].params);
    lines.push_back(Message("local_models.more_tensors", {{"n", std::to_string(others.size() - shown)},
                                                          message_arg("params", format_parameter_count(rest))}));
  }
  // Only the first line carries the label; the rest get an empty one and read as its continuation.
  bool first = true;
  for (Message& line : lines) {
    rows.push_back({first ? Message("local_models.layers") : Message::as_is(std::string()), std::move(line)});
    first = false;
  }
}

Message template_value(const std::string& text) {
  std::uint64_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Counts a last line that has no newline: "a\nb" is 2 lines and "a\n" is 1. An empty template is
  // raised to 1 below.
  if (!text.empty() && text.back() != '\n') ++lines;
  lines = std::max<std::uint64_t>(lines, 1);
  // Runs of white space, line breaks included, shrink to one space so that the excerpt fits on a
  // single row.
  std::string words;
  for (std::string_view word : split_at_white_space(text)) {
    if (!words.empty()) words += ' ';
    words += word;
  }
  // The repair must come before the cut, because first_characters expects valid UTF-8.
  std::string start = first_characters(to_valid_utf8(words), kTemplateStart) + "\u2026";
  return Message::plural("local_models.template_value", lines,
                         {{"lines", std::to_string(lines)}, {"start", std::move(start)}});
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The lower-cased extension after the name's last dot, unless that dot
// starts the name; empty for none.
std::string extension_of(const std::string& name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

bool names_a_pickle(std::string label) {
  lower_ascii_in_place(label);
  for (std::string_view end : {".pt", ".pth", ".ckpt", ".bin"})
    if (label.ends_with(end)) return true;
  return false;
}

}  // namespace

// The unit is chosen before rounding, so 999,999,999 stays in millions and reads "1000", while
// 8,030,000,000 reads "8.0" billion.
Message format_parameter_count(std::uint64_t n) {
  if (n >= 1'000'000'000) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.1f", static_cast<double>(n) / 1e9);
    return Message("local_models.billion", {{"n", text.data()}});
  }
  if (n >= 1'000'000) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.0f", static_cast<double>(n) / 1e6);
    return Message("local_models.million", {{"n", text.data()}});
  }
  return Message::as_is(std::to_string(n));
}

std::vector<FactRow> model_fact_lines(const ModelFacts& facts) {
  std::vector<FactRow> rows;
  rows.push_back({Message("facts.format"), facts.format});
  if (present(facts.name)) rows.push_back({Message("local_models.name"), Message::as_is(*facts.name)});
  if (present(facts.architecture))
    rows.push_back({Message("local_models.architecture"), Message::as_is(*facts.architecture)});
  if (facts.shards) {
    const auto [have, total] = *facts.shards;
    Message value = Message::as_is(std::to_string(total));
    if (have != total)
      value = Message("local_models.shards_here", {{"have", std::to_string(have)}, {"n", std::to_string(total)}});
    rows.push_back({Message("local_models.shards"), std::move(value)});
  }
  std::uint64_t parameters = 0;
  bool counted = true;
  // On overflow the builtin stores the wrapped value, so `counted` must discard the total. The
  // header's own size label then takes its place, as it does when the total is 0.
  for (const TensorEntry& t : facts.tensors)
    if (__builtin_add_overflow(parameters, t.elements, &parameters)) counted = false;
  if (counted && parameters > 0)
    rows.push_back({Message("local_models.parameters"), format_parameter_count(parameters)});
  else if (present(facts.size_label))
    rows.push_back({Message("local_models.parameters"), Message::as_is(*facts.size_label)});
  if (present(facts.quantisation))
    rows.push_back({Message("local_models.quantisation"), Message::as_is(*facts.quantisation)});
  if (facts.context_length)
    rows.push_back({Message("local_models.context"),
                    Message("local_models.tokens", {{"n", std::to_string(*facts.context_length)}})});
  if (present(facts.licence)) rows.push_back({Message("local_models.licence"), Message::as_is(*facts.licence)});
  // Tests only that a template exists, not that it has text, so an empty one still gets a row.
  if (facts.chat_template) rows.push_back({Message("local_models.chat_template"), template_value(*facts.chat_template)});
  if (!facts.tensors.empty()) {
    rows.push_back({Message("local_models.tensors"), Message::as_is(std::to_string(facts.tensors.size()))});
    rows.push_back({Message("local_models.types"), types_value(facts.tensors)});
    add_layer_lines(facts.tensors, rows);
  }
  for (FactRow& row : memory_fit_lines(facts)) rows.push_back(std::move(row));
  return rows;
}

std::optional<ModelFileFacts> read_model_file_facts(const fs::path& path) {
  const fs::path file_name = path.filename();
  // A path that ends in a slash has an empty file name and is turned away here too.
  if (file_name.empty() || file_name == "." || file_name == ".." || !is_valid_utf8(file_name.native()))
    return std::nullopt;
  const std::string& name = file_name.native();
  const std::string ext = is_valid_utf8(extension_of(name)) ? extension_of(name) : std::string();
  // Decided by extension alone, so these files are not opened here.
  if (ext == "pt" || ext == "pth" || ext == "ckpt") return ModelFileFacts{{pickle_line()}, std::nullopt};
  if (is_pytorch_weights_file(path, name)) return ModelFileFacts{{pickle_line()}, std::nullopt};
  const std::optional<std::string> known = known_model_for_path(path.parent_path(), name);
  // The known label may carry a pickle's extension even when the file's own name has none.
  if (known && names_a_pickle(*known)) return ModelFileFacts{{pickle_line()}, std::nullopt};

  std::optional<ModelFacts> facts;
  // Must precede the extension check in the other branch, which would refuse "json".
  if (name.ends_with(".safetensors.index.json")) {
    facts = read_sharded_index_facts(path);
    if (!facts) return std::nullopt;
  } else {
    // A name without an extension passes, and its first bytes decide.
    if (!ext.empty() && ext != "gguf" && ext != "safetensors") return std::nullopt;
    std::uint64_t size = 0;
    std::array<char, 9> head{};
    {
      // Nine bytes cover the GGUF magic at 0 and the safetensors brace at index 8; a shorter file
      // is no model. The inner block ends the handle's scope before a reader is given the path.
      std::optional<RegularFile> file = open_regular_file(path.string());
      if (!file || read_file_at(*file, 0, head.data(), head.size()) != head.size()) return std::nullopt;
      size = file->size();
    }
    // The content outranks the extension: a file named .safetensors that starts with "GGUF" is
    // read as GGUF.
    if (std::string_view(head.data(), 4) == "GGUF") {
      ModelRead<ModelFacts> read = read_gguf_facts(path.string(), size);
      // Running past the end counts as a header too big only when the file is larger than the
      // window; in a smaller file the same fault gives no facts.
      if (read) {
        facts = std::move(read.value);
      } else if (read.error == "past the end" && size > kGgufWindow) {
        facts = header_too_big_facts(size, Message::as_is("GGUF"), kGgufWindow);
      } else {
        return std::nullopt;
      }
    } else if (head[8] == '{' || ext == "safetensors") {
      // Safetensors puts an 8-byte header length before its JSON, hence the brace at index 8. The
      // extension alone also leads here and leaves the verdict to the reader.
      ModelRead<ModelFacts> read = read_safetensors_facts(path.string(), size);
      if (read) {
        facts = std::move(read.value);
      } else if (read.error == "header too big") {
        facts = header_too_big_facts(size, Message::as_is("safetensors"), kSafetensorsHeaderLimit);
      } else {
        return std::nullopt;
      }
    } else {
      return std::nullopt;
    }
  }
  ModelFileFacts out;
  if (known) out.lines.push_back({Message("local_models.model"), Message::as_is(*known)});
  for (FactRow& row : model_fact_lines(*facts)) out.lines.push_back(std::move(row));
  // Moved out only now, since model_fact_lines above still reads the template for its own row.
  out.chat_template = std::move(facts->chat_template);
  return out;
}

std::optional<std::vector<FactRow>> local_model_facts(const fs::path& path) {
  std::optional<ModelFileFacts> facts = read_model_file_facts(path);
  if (!facts) return std::nullopt;
  return std::move(facts->lines);
}

}  // namespace quendral
