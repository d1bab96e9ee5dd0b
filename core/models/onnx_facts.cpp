/*
 * Reads an ONNX model's facts in one forward pass over its protobuf fields, without loading the
 * weights. Each nested message has its own reader, which is given the position where the message
 * ends and must stop exactly there; a false from any of them ends the whole read with none. What
 * they find gathers in one walk record. Inputs are settled only after the pass, when the names of
 * all the stored weights are known.
 */
#include "core/models/onnx_facts.h"

#include <array>
#include <string_view>
#include <unordered_set>

#include "core/base/trim.h"
#include "core/platform/capped_reader.h"
#include "core/models/proto_stream.h"

namespace quendral {
namespace {

constexpr std::size_t kMaxOpsetsListed = 16;
constexpr std::size_t kMaxInitializerNames = 1'000'000;
constexpr std::size_t kMaxGraphPorts = 100'000;
constexpr std::size_t kMaxShownDims = 16;
constexpr std::size_t kMaxInitializerDims = 64;

// State shared by the readers of one pass. Graph inputs wait here, apart from `facts.inputs`,
// until they can be compared with the initializer names; outputs need no such check and go
// straight into `facts`.
struct OnnxWalk {
  NeuralFacts facts;
  std::optional<std::uint64_t> ir_version;
  std::string producer;
  std::string producer_version;
  bool graph_seen = false;
  std::vector<NeuralPort> inputs;
  std::unordered_set<std::string> initializer_names;
  std::uint64_t nodes = 0;
  std::uint64_t parameters = 0;
  OperatorTally tally;
};

// Passes over a field not wanted: a payload by position, others are read.
bool pass_over(ProtoStream& s, const ProtoField& f) {
  return f.wire != ProtoWire::Length || proto_skip(s, f.value);
}

bool pass_over(ProtoSlice& s, const ProtoField& f) {
  return f.wire != ProtoWire::Length || proto_skip(s, f.value);
}

// Right only directly after the field's header is read, while the position is at the start of the
// payload; for a Length field the value is the payload's size.
std::uint64_t end_of(const ProtoStream& s, const ProtoField& f) { return s.position + f.value; }
std::uint64_t end_of(const ProtoSlice& s, const ProtoField& f) { return s.position + f.value; }

bool read_opset(ProtoStream& s, std::uint64_t end, OnnxWalk& walk) {
  std::string domain;
  std::uint64_t version = 0;
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    if (f->number == 1 && f->wire == ProtoWire::Length) {
      std::optional<std::string> text = proto_read_string(s, f->value);
      if (!text) return false;
      domain = std::move(*text);
    } else if (f->number == 2 && f->wire == ProtoWire::Varint) {
      version = f->value;
    } else if (!pass_over(s, *f)) {
      return false;
    }
  }
  // The loop also stops when a field runs past the end, so this test is what rejects a message
  // whose contents do not fit its stated length. The other readers close the same way.
  if (s.position != end) return false;
  // Opsets past the sixteenth are still parsed, to keep the position right, but not listed. An
  // empty domain means the standard one: version 17 without a domain gives "ai.onnx 17".
  if (walk.facts.opsets.size() < kMaxOpsetsListed)
    walk.facts.opsets.push_back((domain.empty() ? std::string("ai.onnx") : domain) + " " + std::to_string(version));
  return true;
}

// Keeps only the operator type (field 4) and its domain (field 7). Attributes are passed over
// whole, so the nodes of a graph nested in one, such as a branch of an If, are not counted.
bool read_node(ProtoStream& s, std::uint64_t end, OnnxWalk& walk) {
  std::string op_type;
  std::string domain;
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    if ((f->number == 4 || f->number == 7) && f->wire == ProtoWire::Length) {
      std::optional<std::string> text = proto_read_string(s, f->value);
      if (!text) return false;
      (f->number == 4 ? op_type : domain) = std::move(*text);
    } else if (!pass_over(s, *f)) {
      return false;
    }
  }
  if (s.position != end) return false;
  // Standard operators go by their bare type and others carry their domain: "Conv", but
  // "custom.Foo" for type "Foo" in domain "custom". The node count below also rises when the tally
  // is full and drops a new name.
  tally_operator(walk.tally, domain.empty() || domain == "ai.onnx" ? op_type : domain + "." + op_type);
  ++walk.nodes;
  return true;
}

// Takes a weight's shape and name and passes over its data, so the cost follows the number of
// tensors rather than their size.
bool read_initializer(ProtoStream& s, std::uint64_t end, OnnxWalk& walk) {
  std::vector<std::int64_t> dims;
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    if (f->number == 1 && f->wire == ProtoWire::Varint) {
      dims.push_back(static_cast<std::int64_t>(f->value));
    } else if (f->number == 1 && f->wire == ProtoWire::Length) {
      const std::uint64_t run_end = end_of(s, *f);
      while (s.position < run_end && dims.size() < kMaxInitializerDims) {
        std::optional<std::uint64_t> dim = proto_read_varint(s);
        if (!dim || s.position > run_end) return false;
        dims.push_back(static_cast<std::int64_t>(*dim));
      }
      // Steps over what is left of the run once the limit of 64 dimensions is reached. The check
      // in the loop has made sure the position is not past `run_end`, so the subtraction cannot
      // wrap round.
      if (!proto_skip(s, run_end - s.position)) return false;
    } else if (f->number == 8 && f->wire == ProtoWire::Length &&
               walk.initializer_names.size() < kMaxInitializerNames) {
      std::optional<std::string> name = proto_read_string(s, f->value);
      if (!name) return false;
      walk.initializer_names.insert(std::move(*name));
    } else if (!pass_over(s, *f)) {
      return false;
    }
  }
  if (s.position != end) return false;
  std::uint64_t elements = 1;
  // Dimensions 64, 3, 7 and 7 give 9408 elements. A tensor without dimensions is a scalar and
  // counts as 1, and a zero or negative dimension makes the count 0.
  for (std::int64_t dim : dims) elements = saturating_product(elements, dim < 1 ? 0 : static_cast<std::uint64_t>(dim));
  walk.parameters = saturating_sum(walk.parameters, elements);
  return true;
}

// The text of a Tensor or sparse tensor type: element type and shape.
bool tensor_type_text(ProtoSlice& s, std::uint64_t end, std::string& out) {
  std::uint64_t element = 0;
  std::optional<std::vector<std::string>> dims;
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    if (f->number == 1 && f->wire == ProtoWire::Varint) {
      element = f->value;
    } else if (f->number == 2 && f->wire == ProtoWire::Length) {
      const std::uint64_t shape_end = end_of(s, *f);
      // Made as soon as a shape field appears, even an empty one, so that a scalar reads
      // "float32[]" and a tensor of unstated shape just "float32".
      dims.emplace();
      while (s.position < shape_end) {
        std::optional<ProtoField> d = proto_next_field(s, shape_end);
        if (!d) return false;
        if (d->number != 1 || d->wire != ProtoWire::Length) {
          if (!pass_over(s, *d)) return false;
          continue;
        }
        const std::uint64_t dim_end = end_of(s, *d);
        // Stays "?" when the dimension has neither a number nor a name. With element type 1 and
        // dimensions "batch", 3 and one left blank, the text is "float32[batch,3,?]".
        std::string text = "?";
        while (s.position < dim_end) {
          std::optional<ProtoField> v = proto_next_field(s, dim_end);
          if (!v) return false;
          if (v->number == 1 && v->wire == ProtoWire::Varint) {
            text = std::to_string(static_cast<std::int64_t>(v->value));
          } else if (v->number == 2 && v->wire == ProtoWire::Length) {
            std::optional<std::string> param = proto_read_string(s, v->value);
            if (!param) return false;
            text = std::move(*param);
          } else if (!pass_over(s, *v)) {
            return false;
          }
        }
        if (s.position != dim_end) return false;
        // Dimensions past the sixteenth are read to keep the position right but do not appear in
        // the text.
        if (dims->size() < kMaxShownDims) dims->push_back(std::move(text));
      }
      if (s.position != shape_end) return false;
    } else if (!pass_over(s, *f)) {
      return false;
    }
  }
  if (s.position != end) return false;
  out += onnx_element_type_name(element);
  if (dims) {
    out += '[';
    for (std::size_t i = 0; i < dims->size(); ++i) {
      if (i > 0) out += ',';
      out += (*dims)[i];
    }
    out += ']';
  }
  return true;
}

// Only tensors, dense or sparse, are described in full; for a sequence, map or optional the kind
// is named and its contents are passed over. If several such fields occur, the last one decides
// the text.
bool type_text(ProtoSlice& s, std::uint64_t end, std::string& out) {
  out.clear();
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    if ((f->number == 1 || f->number == 8) && f->wire == ProtoWire::Length) {
      out = f->number == 8 ? "sparse " : "";
      if (!tensor_type_text(s, end_of(s, *f), out)) return false;
      continue;
    }
    if (f->wire == ProtoWire::Length) {
      if (f->number == 4) out = "sequence";
      if (f->number == 5) out = "map";
      if (f->number == 9) out = "optional";
    }
    if (!pass_over(s, *f)) return false;
  }
  return s.position == end;
}

std::optional<NeuralPort> value_port(std::string bytes) {
  ProtoSlice s(std::move(bytes));
  NeuralPort port;
  while (s.position < s.end) {
    std::optional<ProtoField> f = proto_next_field(s, s.end);
    if (!f) return std::nullopt;
    if (f->number == 1 && f->wire == ProtoWire::Length) {
      std::optional<std::string> name = proto_read_string(s, f->value);
      if (!name) return std::nullopt;
      port.name = std::move(*name);
    } else if (f->number == 2 && f->wire == ProtoWire::Length) {
      if (!type_text(s, end_of(s, *f), port.description)) return std::nullopt;
    } else if (!pass_over(s, *f)) {
      return std::nullopt;
    }
  }
  if (s.position != s.end) return std::nullopt;
  return port;
}

bool read_value_info(ProtoStream& s, const ProtoField& f, std::vector<NeuralPort>& target) {
  // An oversized entry is skipped and its port left out, which does not fail the read; an entry of
  // normal size that does not parse does.
  if (f.value > kProtoPayloadLimit) return proto_skip(s, f.value);
  std::optional<std::string> bytes = proto_read_bytes(s, f.value);
  if (!bytes) return false;
  // The bytes are already consumed here, so the stream stands at the next field although the port
  // is dropped.
  if (target.size() >= kMaxGraphPorts) return true;
  std::optional<NeuralPort> port = value_port(std::move(*bytes));
  if (!port) return false;
  target.push_back(std::move(*port));
  return true;
}

bool read_graph(ProtoStream& s, std::uint64_t end, OnnxWalk& walk) {
  while (s.position < end) {
    std::optional<ProtoField> f = proto_next_field(s, end);
    if (!f) return false;
    // The value of any other wire type was consumed with its header, so there is nothing to skip.
    if (f->wire != ProtoWire::Length) continue;
    bool ok = true;
    switch (f->number) {
      case 1: ok = read_node(s, end_of(s, *f), walk); break;
      case 5: ok = read_initializer(s, end_of(s, *f), walk); break;
      case 11: ok = read_value_info(s, *f, walk.inputs); break;
      case 12: ok = read_value_info(s, *f, walk.facts.outputs); break;
      default: ok = proto_skip(s, f->value); break;
    }
    if (!ok) return false;
  }
  return s.position == end;
}

}  // namespace

std::string onnx_element_type_name(std::uint64_t code) {
  static constexpr std::array<std::string_view, 24> kNames = {
      "undefined", "float32",  "uint8",          "int8",         "uint16",       "int16",
      "int32",     "int64",    "string",         "bool",         "float16",      "float64",
      "uint32",    "uint64",   "complex64",      "complex128",   "bfloat16",     "float8e4m3fn",
      "float8e4m3fnuz", "float8e5m2", "float8e5m2fnuz", "uint4", "int4",         "float4e2m1"};
  // Codes index the table directly, so 1 gives "float32"; 24 and above give "?".
  return code < kNames.size() ? std::string(kNames[code]) : std::string("?");
}

std::optional<NeuralFacts> read_onnx_facts(ProtoStream& s) {
  OnnxWalk walk;
  walk.facts.format = Message::as_is("ONNX");
  while (s.position < s.size) {
    std::optional<ProtoField> f = proto_next_field(s, s.size);
    if (!f) return std::nullopt;
    bool ok = true;
    if (f->number == 1 && f->wire == ProtoWire::Varint) {
      walk.ir_version = f->value;
    } else if ((f->number == 2 || f->number == 3) && f->wire == ProtoWire::Length) {
      std::optional<std::string> text = proto_read_string(s, f->value);
      if (!text) return std::nullopt;
      (f->number == 2 ? walk.producer : walk.producer_version) = std::move(*text);
    } else if (f->number == 7 && f->wire == ProtoWire::Length) {
      walk.graph_seen = true;
      ok = read_graph(s, end_of(s, *f), walk);
    } else if (f->number == 8 && f->wire == ProtoWire::Length) {
      ok = read_opset(s, end_of(s, *f), walk);
    } else {
      ok = pass_over(s, *f);
    }
    if (!ok) return std::nullopt;
  }
  // Unknown fields are passed over, so foreign or empty input could get this far; at least an IR
  // version or a graph is required before it counts as ONNX.
  if (s.position != s.size || (!walk.ir_version && !walk.graph_seen)) return std::nullopt;

  NeuralFacts& facts = walk.facts;
  if (walk.ir_version) facts.format_detail = Message("neural.ir", {{"n", std::to_string(*walk.ir_version)}});
  // Trimming removes the joining space when the producer or its version is missing.
  facts.maker = std::string(trim(walk.producer + " " + walk.producer_version));
  // Some models list their weights among the graph inputs as well; those are dropped, leaving the
  // inputs a caller has to supply. This must wait for the end of the pass, since fields may come
  // in any order and an input can precede its initializer.
  for (NeuralPort& port : walk.inputs)
    if (!walk.initializer_names.contains(port.name)) facts.inputs.push_back(std::move(port));
  facts.nodes = walk.nodes;
  facts.parameters = walk.parameters;
  facts.operators = sorted_operator_counts(walk.tally);
  return std::move(walk.facts);
}

}  // namespace quendral
