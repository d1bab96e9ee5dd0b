// Fuzzes the reading of an Ollama store's manifests: the input is one
// manifest of library/m:t. The labels it gives name only "sha256-" blobs
// without a path in them, each labelled with the model.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/models/store_labels.h"
#include "tests/fuzz/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  static const std::filesystem::path root = [] {
    const std::filesystem::path& made = fuzz_folder("ollama-manifest");
    std::filesystem::create_directories(made / "blobs");
    std::filesystem::create_directories(made / "manifests/registry.ollama.ai/library/m");
    return made;
  }();
  {
    std::ofstream out(root / "manifests/registry.ollama.ai/library/m/t", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (const auto& [blob, label] : ollama_store_labels(root / "blobs")) {
    if (!blob.starts_with("sha256-") || blob.find_first_of("/\\") != std::string::npos) std::abort();
    if (!label.starts_with("m:t")) std::abort();
  }
  return 0;
}
