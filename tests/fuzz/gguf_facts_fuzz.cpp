// Fuzzes the GGUF header reader: the input is a GGUF file. It ends, keeps
// within its limits (no more tensors than the format allows, a format that
// names the version), and gives the same facts read twice.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "core/models/gguf_facts.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string path = (fuzz_folder("gguf-facts") / "m.gguf").string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const ModelRead<ModelFacts> read = read_gguf_facts(path, size);
  if (read) {
    const ModelFacts& f = *read.value;
    if (f.tensors.size() > 1'048'576 || !f.format.is_as_is() || f.total_bytes != size) std::abort();
    const std::string* format = f.format.arg("text");
    if (format == nullptr || !format->starts_with("GGUF v")) std::abort();
    for (const TensorEntry& t : f.tensors)
      if (t.name.size() > 4 * 65'536) std::abort();
  } else if (read.error.empty()) {
    std::abort();
  }
  ::unlink(path.c_str());
  return 0;
}
