/*
 * Picks the reader for a model file by its extension, evens out the record it returns and turns
 * that record into rows of text. A path must first pass the test of its kind; then one reader
 * fills the facts, and the port lists are cut while their totals keep the full number. The row
 * builder works from the record alone and leaves out what the reader did not find.
 */
#include "core/models/neural_model_facts.h"

#include <sys/stat.h>

#include <cstdio>

#include "core/fs/file_kinds.h"
#include "core/models/coreml_facts.h"
#include "core/models/keras_facts.h"
#include "core/models/onnx_facts.h"
#include "core/models/proto_stream.h"
#include "core/models/tflite_facts.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPortsOnLine = 4;
constexpr std::size_t kOperatorsOnLine = 5;

void cut_ports(std::vector<NeuralPort>& ports, std::uint64_t& total) {
  // The total is taken before the cut and never lowered: a reader that left it at 0 with 100 ports
  // listed gets 100, while the list shrinks to 64.
  total = std::max<std::uint64_t>(total, ports.size());
  if (ports.size() > kNeuralPortsKept) ports.resize(kNeuralPortsKept);
}

std::string one_decimal(double value, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

bool is_neural_model(const fs::path& path) {
  const std::string ext = file_extension_lowercase(path.native());
  struct stat st {};
  if (ext == "h5" || ext == "onnx" || ext == "keras" || ext == "tflite" || ext == "mlmodel")
    return ::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
  if (ext == "mlpackage") return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  return false;
}

std::optional<NeuralFacts> read_neural_model_facts(const fs::path& path) {
  if (!is_neural_model(path)) return std::nullopt;
  const std::string ext = file_extension_lowercase(path.native());
  std::optional<NeuralFacts> facts;
  if (ext == "h5") {
    facts = read_keras_h5_facts(path);
  } else if (ext == "keras") {
    facts = read_keras_facts(path);
  } else if (ext == "mlpackage") {
    facts = read_coreml_package_facts(path);
  } else if (ext == "tflite") {
    facts = read_tflite_facts(path);
  } else if (std::optional<ProtoStream> stream = open_proto_stream(path)) {
    facts = ext == "onnx" ? read_onnx_facts(*stream) : read_coreml_facts(*stream);
  }
  if (!facts) return std::nullopt;
  cut_ports(facts->inputs, facts->inputs_total);
  cut_ports(facts->outputs, facts->outputs_total);
  return facts;
}

Message neural_port_list_text(const std::vector<NeuralPort>& ports, std::uint64_t total) {
  std::string text;
  for (std::size_t i = 0; i < ports.size() && i < kPortsOnLine; ++i) {
    if (i > 0) text += ", ";
    text += ports[i].name;
    if (!ports[i].description.empty()) text += " " + ports[i].description;
  }
  // The rest is counted from `total`, not from the list, which may have been cut: with a total of
  // 70 and 64 ports kept, four are shown and "more" says 66.
  if (total <= kPortsOnLine) return Message::as_is(std::move(text));
  return Message("neural.list_and_more",
                 {{"list", std::move(text)},
                  message_arg("more", Message("neural.more", {{"n", std::to_string(total - kPortsOnLine)}}))});
}

// Below 1000 the digits stand alone; above, the rounded figure is followed by the exact one, so
// 25557032 gives "25.6 M (25557032)". Only the G range has two decimals.
std::string compact_count_text(std::uint64_t n) {
  const std::string digits = std::to_string(n);
  if (n < 1000) return digits;
  if (n < 1'000'000) return one_decimal(static_cast<double>(n) / 1e3, 1) + " k (" + digits + ")";
  if (n < 1'000'000'000) return one_decimal(static_cast<double>(n) / 1e6, 1) + " M (" + digits + ")";
  return one_decimal(static_cast<double>(n) / 1e9, 2) + " G (" + digits + ")";
}

std::vector<FactRow> neural_facts_lines(const NeuralFacts& facts) {
  std::vector<FactRow> rows;
  Message format = facts.format;
  // A detail that is plain text and empty would leave the format with a blank addition, so it is
  // treated as absent.
  if (facts.format_detail && !(facts.format_detail->is_as_is() && facts.format_detail->arg("text")->empty()))
    format = Message("neural.format_detail", {message_arg("format", facts.format), message_arg("detail", *facts.format_detail)});
  rows.push_back({Message("facts.format"), std::move(format)});
  if (!facts.maker.empty()) rows.push_back({Message("facts.made_with"), Message::as_is(facts.maker)});
  std::string opsets;
  for (const std::string& set : facts.opsets) opsets += (opsets.empty() ? "" : ", ") + set;
  if (!opsets.empty()) rows.push_back({Message("neural.opsets"), Message::as_is(std::move(opsets))});
  if (facts.kind) rows.push_back({Message("facts.kind"), *facts.kind});
  // An empty list still gets a row when its total is above four, because the text then has a
  // number of further ports to tell.
  if (!facts.inputs.empty() || facts.inputs_total > kPortsOnLine)
    rows.push_back({Message("neural.inputs"), neural_port_list_text(facts.inputs, facts.inputs_total)});
  if (!facts.outputs.empty() || facts.outputs_total > kPortsOnLine)
    rows.push_back({Message("neural.outputs"), neural_port_list_text(facts.outputs, facts.outputs_total)});
  if (facts.nodes) rows.push_back({Message("neural.nodes"), Message::as_is(compact_count_text(*facts.nodes))});
  if (facts.parameters)
    rows.push_back({Message("neural.parameters"), Message::as_is(compact_count_text(*facts.parameters))});
  std::string used;
  for (std::size_t i = 0; i < facts.operators.size() && i < kOperatorsOnLine; ++i) {
    if (i > 0) used += ", ";
    used += facts.operators[i].name + " × " + std::to_string(facts.operators[i].count);
  }
  if (!used.empty()) rows.push_back({Message("neural.operators"), Message::as_is(std::move(used))});
  return rows;
}

}  // namespace quendral
