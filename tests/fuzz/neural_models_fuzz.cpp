// Fuzzes the neural-network model readers on one input each: as an ONNX
// model, a Core ML model, a TensorFlow Lite model, a Keras configuration
// and the first bytes of a Keras HDF5 file. Each ends, gives none or facts
// within its caps, and its lines can be built.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/models/coreml_facts.h"
#include "core/models/keras_facts.h"
#include "core/models/neural_model_facts.h"
#include "core/models/onnx_facts.h"
#include "core/models/proto_stream.h"
#include "core/models/tflite_facts.h"
#include "tests/fuzz/neural_file_fuzz.h"

namespace {

using namespace quendral;

void check(const std::optional<NeuralFacts>& facts) {
  if (!facts) return;
  if (facts->inputs.size() > 100'000 || facts->outputs.size() > 100'000 || facts->operators.size() > 4096 ||
      facts->opsets.size() > 16)
    std::abort();
  for (std::size_t i = 1; i < facts->operators.size(); ++i)
    if (facts->operators[i].count > facts->operators[i - 1].count) std::abort();
  if (neural_facts_lines(*facts).empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string path = neural_fuzz_file(data, size, "m.bin");
  if (std::optional<ProtoStream> s = open_proto_stream(path)) check(read_onnx_facts(*s));
  if (std::optional<ProtoStream> s = open_proto_stream(path)) check(read_coreml_facts(*s));
  check(read_tflite_facts(path));
  check(keras_config_text_facts(bytes));
  check(keras_h5_facts_of(std::string("\x89HDF\r\n\x1a\n", 8) + std::string(bytes)));
  (void)find_keras_version(bytes);
  return 0;
}
