/*
 * Reads the facts of a Core ML model straight from its protobuf bytes, telling fields apart by
 * number and wire type. walk_message drives every level: it hands each field to a callback, which
 * either consumes the payload up to its end or leaves it untouched to be skipped. One walk over
 * the top message collects ports, converter, kind and counts in a CoremlWalk, and the final facts
 * are put together only afterwards, so the order of fields does not matter. For a package,
 * Manifest.json is followed to the model file, which then goes through the same reader.
 */
#include "core/models/coreml_facts.h"

#include <nlohmann/json.hpp>

#include "core/platform/capped_reader.h"
#include "core/platform/regular_file.h"
#include "core/models/proto_stream.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxPorts = 100'000;
constexpr std::uint64_t kManifestLimit = 1024 * 1024;
constexpr std::string_view kConverterVersionKey = "com.github.apple.coremltools.version";
constexpr std::string_view kConverterSourceKey = "com.github.apple.coremltools.source";

// What one pass gathers before the facts are worded. `layers` is optional so that a network with
// no layers differs from a model that has no layer list, while `operations` counts only for ML
// programs.
struct CoremlWalk {
  NeuralFacts facts;
  std::optional<std::uint64_t> format_version;
  std::string converter_version;
  std::string converter_source;
  std::optional<std::uint64_t> layers;
  std::uint64_t operations = 0;
  OperatorTally tally;
};

template <class Source>
bool pass(Source& s, const ProtoField& f) {
  // Only a length-delimited field still has its payload in the stream at this point, and `value`
  // is then its byte count. For the other wire types there is nothing left to pass over.
  return f.wire != ProtoWire::Length || proto_skip(s, f.value);
}

// Reads the message that ends at `end`, handing each field to `take`,
// which consumes it (or returns false to have it passed over).
template <class Source, class Take>
bool walk_message(Source& s, std::uint64_t end, Take&& take) {
  // The callback has a third answer beside true and false: nullopt means the data is broken and
  // ends the walk. It must decide on false before reading any of the payload, since the skip
  // counts the full length from the current position.
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    std::optional<bool> taken = take(*f);
    if (!taken) return false;
    if (!*taken && !pass(s, *f)) return false;
  }
  // Stopping past `end` means a nested field claimed more bytes than its parent holds, so the
  // message is refused.
  return s.position == end;
}

// The codes are a family plus a width in bits: 65536 + 16 is float16 and 131072 + 32 is int32. Any
// other code, also the 0 of a missing field, reads as "array".
std::string data_type_text(std::uint64_t code) {
  switch (code) {
    case 65552: return "float16";
    case 65568: return "float32";
    case 65600: return "float64";
    case 131080: return "int8";
    case 131104: return "int32";
    default: return "array";
  }
}

// Turns a feature's type message into a short text. The number of the field present tells the
// type, and only images and arrays are read further. The text stays empty when no known type is
// there; nullopt is kept for broken data.
std::optional<std::string> feature_type_text(ProtoSlice& s, std::uint64_t end) {
  std::string text;
  bool ok = walk_message(s, end, [&](const ProtoField& f) -> std::optional<bool> {
    if (f.wire != ProtoWire::Length) return false;
    // Taken before anything is read, because s.position moves as the payload is consumed.
    const std::uint64_t inner_end = s.position + f.value;
    switch (f.number) {
      // The field number alone settles these types, so false is returned to have the payload
      // skipped.
      case 1: text = "int64"; return false;
      case 2: text = "double"; return false;
      case 3: text = "string"; return false;
      case 6: text = "dictionary"; return false;
      case 7: text = "sequence"; return false;
      case 8: text = "state"; return false;
      case 4: {
        // Fields that are absent leave zeros. 224 by 224 with space 20 gives "image 224×224 RGB",
        // and a space not listed below adds nothing.
        std::uint64_t width = 0, height = 0, space = 0;
        if (!walk_message(s, inner_end, [&](const ProtoField& g) -> std::optional<bool> {
              if (g.wire != ProtoWire::Varint) return false;
              if (g.number == 1) width = g.value;
              if (g.number == 2) height = g.value;
              if (g.number == 3) space = g.value;
              return true;
            }))
          return std::nullopt;
        text = "image " + std::to_string(width) + "×" + std::to_string(height);
        if (space == 10) text += " grayscale";
        if (space == 20) text += " RGB";
        if (space == 30) text += " BGR";
        if (space == 40) text += " grayscale float16";
        return true;
      }
      case 5: {
        // Sizes 1, 3, 224, 224 with code 65568 give "float32[1,3,224,224]"; without any sizes the
        // brackets stay empty.
        std::vector<std::int64_t> shape;
        std::uint64_t type = 0;
        if (!walk_message(s, inner_end, [&](const ProtoField& g) -> std::optional<bool> {
              if (g.number == 1 && g.wire == ProtoWire::Varint) {
                shape.push_back(static_cast<std::int64_t>(g.value));
                return true;
              }
              // Protobuf may write repeated numbers one field each, as above, or packed into a
              // single run of varints, as here. Both forms must be accepted.
              if (g.number == 1 && g.wire == ProtoWire::Length) {
                const std::uint64_t run_end = s.position + g.value;
                while (s.position < run_end) {
                  std::optional<std::uint64_t> dim = proto_read_varint(s);
                  // A varint that crosses the end of the run means the lengths do not agree, so
                  // the whole read fails.
                  if (!dim || s.position > run_end) return std::nullopt;
                  // Sizes after the 64th are still read, so that the position reaches the end of
                  // the run, but they are not stored.
                  if (shape.size() < 64) shape.push_back(static_cast<std::int64_t>(*dim));
                }
                return true;
              }
              if (g.number == 2 && g.wire == ProtoWire::Varint) {
                type = g.value;
                return true;
              }
              return false;
            }))
          return std::nullopt;
        text = data_type_text(type) + "[";
        for (std::size_t i = 0; i < shape.size(); ++i) text += (i > 0 ? "," : "") + std::to_string(shape[i]);
        text += "]";
        return true;
      }
      default:
        return false;
    }
  });
  if (!ok) return std::nullopt;
  return text;
}

// Reads one input or output from its own copy of the bytes: field 1 is the name and field 3 the
// type. A broken type fails the port, and through read_description the whole model.
std::optional<NeuralPort> feature_port(std::string bytes) {
  ProtoSlice s(std::move(bytes));
  NeuralPort port;
  bool ok = walk_message(s, s.end, [&](const ProtoField& f) -> std::optional<bool> {
    if (f.wire != ProtoWire::Length) return false;
    if (f.number == 1) {
      std::optional<std::string> name = proto_read_string(s, f.value);
      if (!name) return std::nullopt;
      port.name = std::move(*name);
      return true;
    }
    if (f.number == 3) {
      std::optional<std::string> type = feature_type_text(s, s.position + f.value);
      if (!type) return std::nullopt;
      port.description = std::move(*type);
      return true;
    }
    return false;
  });
  if (!ok) return std::nullopt;
  return port;
}

// Field 100 is a protobuf map, stored as one small message per entry with the key in field 1 and
// the value in field 2. The key is tested only once the entry has been read, so either order
// within it works. Of all entries only the two about the converter are kept.
bool read_metadata(ProtoStream& s, std::uint64_t end, CoremlWalk& walk) {
  return walk_message(s, end, [&](const ProtoField& f) -> std::optional<bool> {
    if (f.number != 100 || f.wire != ProtoWire::Length) return false;
    std::string key, value;
    if (!walk_message(s, s.position + f.value, [&](const ProtoField& g) -> std::optional<bool> {
          if ((g.number != 1 && g.number != 2) || g.wire != ProtoWire::Length) return false;
          std::optional<std::string> text = proto_read_string(s, g.value);
          if (!text) return std::nullopt;
          (g.number == 1 ? key : value) = std::move(*text);
          return true;
        }))
      return std::nullopt;
    if (key == kConverterVersionKey) walk.converter_version = value;
    if (key == kConverterSourceKey) walk.converter_source = value;
    return true;
  });
}

bool read_description(ProtoStream& s, std::uint64_t end, CoremlWalk& walk) {
  return walk_message(s, end, [&](const ProtoField& f) -> std::optional<bool> {
    if (f.wire != ProtoWire::Length) return false;
    if (f.number == 1 || f.number == 10) {
      // The bytes are taken before the limit is tested, because the position has to move past the
      // field even when the port is dropped. Beyond kMaxPorts the walk goes on and the extra ports
      // are left out without an error.
      std::optional<std::string> bytes = proto_read_bytes(s, f.value);
      if (!bytes) return std::nullopt;
      std::vector<NeuralPort>& target = f.number == 1 ? walk.facts.inputs : walk.facts.outputs;
      if (target.size() >= kMaxPorts) return true;
      std::optional<NeuralPort> port = feature_port(std::move(*bytes));
      if (!port) return std::nullopt;
      target.push_back(std::move(*port));
      return true;
    }
    if (f.number == 100) {
      if (!read_metadata(s, s.position + f.value, walk)) return std::nullopt;
      return true;
    }
    return false;
  });
}

// Enters only the first entry numbered `number` of a message whose fields
// wanted lie in its map entries' field 2; `inner` reads that value.
template <class Inner>
bool first_entry_value(ProtoStream& s, std::uint64_t end, std::uint64_t number, Inner&& inner) {
  // Later entries with the same number are skipped once this is set. `inner` has to stop exactly
  // at the end it is given, or the walk around it will not finish at its own end.
  bool entered = false;
  return walk_message(s, end, [&](const ProtoField& f) -> std::optional<bool> {
    if (entered || f.number != number || f.wire != ProtoWire::Length) return false;
    entered = true;
    if (!walk_message(s, s.position + f.value, [&](const ProtoField& e) -> std::optional<bool> {
          if (e.number != 2 || e.wire != ProtoWire::Length) return false;
          if (!inner(s.position + e.value)) return std::nullopt;
          return true;
        }))
      return std::nullopt;
    return true;
  });
}

// Descends through the first entry of field 2, the functions, and the first entry of field 3, the
// blocks, then counts that block's operations. Further functions and blocks add nothing to the
// count.
bool read_program(ProtoStream& s, std::uint64_t end, CoremlWalk& walk) {
  return first_entry_value(s, end, 2, [&](std::uint64_t function_end) {
    return first_entry_value(s, function_end, 3, [&](std::uint64_t block_end) {
      return walk_message(s, block_end, [&](const ProtoField& op) -> std::optional<bool> {
        if (op.number != 3 || op.wire != ProtoWire::Length) return false;
        std::string type;
        if (!walk_message(s, s.position + op.value, [&](const ProtoField& g) -> std::optional<bool> {
              // Only the operation's type is read. Whatever else it holds is skipped, so blocks
              // nested in an operation are not counted and it stands as one.
              if (g.number != 1 || g.wire != ProtoWire::Length) return false;
              std::optional<std::string> text = proto_read_string(s, g.value);
              if (!text) return std::nullopt;
              type = std::move(*text);
              return true;
            }))
          return std::nullopt;
        tally_operator(walk.tally, type);
        ++walk.operations;
        return true;
      });
    });
  });
}

// Each field 1 is a layer; returning false has its contents skipped. The count is stored only
// after a complete walk, and a network without layers stores 0.
bool count_layers(ProtoStream& s, std::uint64_t end, CoremlWalk& walk) {
  std::uint64_t layers = 0;
  if (!walk_message(s, end, [&](const ProtoField& f) -> std::optional<bool> {
        if (f.number == 1) ++layers;
        return false;
      }))
    return false;
  walk.layers = layers;
  return true;
}

// Counts the field 1s one level down, which suits both forms. In a pipeline classifier or
// regressor, field 1 wraps a pipeline whose own field 1s are the models. In a plain pipeline,
// field 1 is a model itself, counted through its single field 1, the format version.
bool count_pipeline(ProtoStream& s, std::uint64_t end, CoremlWalk& walk) {
  std::uint64_t models = 0;
  if (!walk_message(s, end, [&](const ProtoField& f) -> std::optional<bool> {
        if (f.number != 1 || f.wire != ProtoWire::Length) return false;
        if (!walk_message(s, s.position + f.value, [&](const ProtoField& g) -> std::optional<bool> {
              if (g.number == 1) ++models;
              return false;
            }))
          return std::nullopt;
        return true;
      }))
    return false;
  // Replaces the plain name that read_model_type has just set, so that assignment has to come
  // before this call.
  walk.facts.kind = Message("neural.pipeline", {{"n", std::to_string(models)}});
  return true;
}

// The field's number is the model's kind and its payload the model itself. Networks, programs and
// pipelines are entered for their counts; for any other kind the name is enough and the payload is
// skipped. An unknown number leaves the kind unset without failing the read.
bool read_model_type(ProtoStream& s, const ProtoField& f, CoremlWalk& walk) {
  const std::string kind = coreml_model_kind_name(f.number);
  walk.facts.kind = kind.empty() ? std::nullopt : std::optional<Message>(Message::as_is(kind));
  const std::uint64_t end = s.position + f.value;
  switch (f.number) {
    case 303:
    case 403:
    case 500: return count_layers(s, end, walk);
    case 502: return read_program(s, end, walk);
    case 200:
    case 201:
    case 202: return count_pipeline(s, end, walk);
    default: return proto_skip(s, f.value);
  }
}

// Accepts only a path that stays below the folder it is joined to: "a/model.mlmodel" passes, while
// an empty text, "/a", "a/../b" and "./a" are refused.
bool relative_plain_path(const std::string& text) {
  const fs::path path(text);
  if (text.empty() || path.has_root_path()) return false;
  bool first = true;
  for (const fs::path& part : path) {
    if (part == ".." || (first && part == ".")) return false;
    first = false;
  }
  return true;
}

}  // namespace

// Maps the number of the model-type field to its name. An empty result means the number is not
// known, which read_model_type turns into no kind.
std::string coreml_model_kind_name(std::uint64_t number) {
  switch (number) {
    case 200: return "pipeline classifier";
    case 201: return "pipeline regressor";
    case 202: return "pipeline";
    case 300: return "GLM regressor";
    case 301: return "support vector regressor";
    case 302: return "tree ensemble regressor";
    case 303: return "neural network regressor";
    case 304: return "Bayesian probit regressor";
    case 400: return "GLM classifier";
    case 401: return "support vector classifier";
    case 402: return "tree ensemble classifier";
    case 403: return "neural network classifier";
    case 404: return "k-nearest neighbours classifier";
    case 500: return "neural network";
    case 501: return "item similarity recommender";
    case 502: return "ML program";
    case 555: return "custom model";
    case 556: return "linked model";
    case 560: return "class converter";
    case 600: return "one-hot encoder";
    case 601: return "imputer";
    case 602: return "feature vectorizer";
    case 603: return "dictionary vectorizer";
    case 604: return "scaler";
    case 606: return "categorical mapping";
    case 607: return "normalizer";
    case 609: return "array feature extractor";
    case 610: return "non-maximum suppression";
    case 900: return "identity";
    case 2000: return "text classifier";
    case 2001: return "word tagger";
    case 2002: return "vision feature print";
    case 2003: return "sound analysis preprocessing";
    case 2004: return "gazetteer";
    case 2005: return "word embedding";
    case 2006: return "audio feature print";
    case 3000: return "serialized model";
    default: return {};
  }
}

std::optional<NeuralFacts> read_coreml_facts(ProtoStream& s) {
  CoremlWalk walk;
  walk.facts.format = Message::as_is("Core ML");
  bool ok = walk_message(s, s.size, [&](const ProtoField& f) -> std::optional<bool> {
    if (f.number == 1 && f.wire == ProtoWire::Varint) {
      walk.format_version = f.value;
      return true;
    }
    if (f.number == 2 && f.wire == ProtoWire::Length) {
      if (!read_description(s, s.position + f.value, walk)) return std::nullopt;
      return true;
    }
    // The model type has no fixed field number, so each length-delimited field from 200 on is
    // tried as one; smaller unknown fields are skipped.
    if (f.number >= 200 && f.wire == ProtoWire::Length) {
      if (!read_model_type(s, f, walk)) return std::nullopt;
      return true;
    }
    return false;
  });
  // A missing format version is treated as "not a Core ML model", since other data may happen to
  // parse as protobuf fields.
  if (!ok || !walk.format_version) return std::nullopt;

  NeuralFacts& facts = walk.facts;
  facts.format_detail = Message("neural.format_version", {{"n", std::to_string(*walk.format_version)}});
  // With both entries present the maker reads "coremltools <version> (<source>)"; without a
  // version the source stands alone, and it may be empty.
  if (!walk.converter_version.empty()) {
    facts.maker = "coremltools " + walk.converter_version;
    if (!walk.converter_source.empty()) facts.maker += " (" + walk.converter_source + ")";
  } else {
    facts.maker = walk.converter_source;
  }
  // A layer count wins even when it is 0. Operations count only when there are some, so a model
  // with neither leaves the number of nodes unset.
  if (walk.layers)
    facts.nodes = walk.layers;
  else if (walk.operations > 0)
    facts.nodes = walk.operations;
  facts.operators = sorted_operator_counts(walk.tally);
  // `facts` refers to a member of `walk`, which a plain return would copy, hence the explicit
  // move.
  return std::move(walk.facts);
}

std::optional<NeuralFacts> read_coreml_package_facts(const fs::path& folder) {
  std::optional<RegularFile> manifest = open_regular_file((folder / "Manifest.json").string());
  if (!manifest) return std::nullopt;
  // One byte more than the limit is asked for, so a manifest that is too long shows itself by
  // filling the extra byte: 1,048,577 bytes read means refused.
  std::string bytes(kManifestLimit + 1, '\0');
  const std::size_t got = read_file_at(*manifest, 0, bytes.data(), bytes.size());
  if (got > kManifestLimit) return std::nullopt;
  bytes.resize(got);
  // With exceptions turned off, text that is not JSON gives a discarded value, which the is_object
  // test below refuses like any other wrong form.
  const nlohmann::json json = nlohmann::json::parse(bytes, nullptr, false);
  if (!json.is_object()) return std::nullopt;
  auto root = json.find("rootModelIdentifier");
  auto entries = json.find("itemInfoEntries");
  if (root == json.end() || !root->is_string() || entries == json.end() || !entries->is_object()) return std::nullopt;
  // The manifest names its main model by an identifier, and the entry under that identifier holds
  // the path, relative to the package's Data folder.
  auto entry = entries->find(root->get<std::string>());
  if (entry == entries->end() || !entry->is_object()) return std::nullopt;
  auto path = entry->find("path");
  if (path == entry->end() || !path->is_string() || !relative_plain_path(path->get<std::string>())) return std::nullopt;
  std::optional<ProtoStream> stream = open_proto_stream(folder / "Data" / path->get<std::string>());
  if (!stream) return std::nullopt;
  std::optional<NeuralFacts> facts = read_coreml_facts(*stream);
  if (!facts) return std::nullopt;
  // Only the format name differs from a single model file; the version, ports and counts stay as
  // read.
  facts->format = Message("neural.coreml_package");
  return facts;
}

}  // namespace quendral
