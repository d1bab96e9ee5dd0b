// Fuzzes the safetensors readers. The first byte picks the reader: even, the
// rest is one safetensors file; odd, the rest up to the first NUL is an
// index and what follows is the one shard it may name, "s.safetensors".
// Each ends, a failure names its fault, and tensors stay within the data.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/models/safetensors_facts.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

void write_bytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  const std::filesystem::path& folder = fuzz_folder("safetensors-facts");
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    const std::string path = (folder / "m.safetensors").string();
    write_bytes(path, rest);
    const ModelRead<ModelFacts> read = read_safetensors_facts(path, rest.size());
    if (read) {
      for (const TensorEntry& t : read.value->tensors)
        if (!t.bytes || *t.bytes > read.value->total_bytes) std::abort();
    } else if (read.error.empty()) {
      std::abort();
    }
    ::unlink(path.c_str());
    return 0;
  }
  const std::size_t nul = rest.find('\0');
  const std::string index = (folder / "m.safetensors.index.json").string();
  const std::string shard = (folder / "s.safetensors").string();
  write_bytes(index, rest.substr(0, nul));
  write_bytes(shard, nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1));
  if (auto facts = read_sharded_index_facts(index)) {
    if (!facts->shards || facts->shards->first > facts->shards->second) std::abort();
    if (!facts->tensors.empty() && facts->shards->first != facts->shards->second) std::abort();
  }
  ::unlink(index.c_str());
  ::unlink(shard.c_str());
  return 0;
}
