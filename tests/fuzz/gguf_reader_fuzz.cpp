// Fuzzes the strict GGUF reader the chat model is loaded with: the input is
// a GGUF file held in memory. The header either reads or ends with a text;
// what it reads keeps within its caps, and every tensor it then reads is no
// larger than the file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/models/gguf_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  GgufInput in(bytes);
  const GgufRead<GgufHeader> header = read_gguf_header(in);
  if (!header) {
    if (header.error.empty()) std::abort();
    return 0;
  }
  const GgufHeader& h = *header.value;
  if (h.version < 1 || h.version > 3 || in.position() > size || h.data_offset < in.position()) std::abort();
  int read = 0;
  for (const auto& [name, entry] : h.tensors) {
    if (entry.dims.size() > kGgufMaxDims || !is_accepted_ggml_type(static_cast<std::uint32_t>(entry.type)))
      std::abort();
    const GgufRead<GgufTensor> tensor = read_gguf_tensor(in, h, name);
    if (tensor ? tensor.value->bytes.size() > size : tensor.error.empty()) std::abort();
    if (++read == 16) break;
  }
  return 0;
}
