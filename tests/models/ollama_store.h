#pragma once
// Test helper: an Ollama store under `root` ("blobs" and "manifests"), with
// one manifest per model tag naming its layers by digest.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/file_io.h"

namespace quendral::testing {

struct OllamaLayer {
  std::string media_type;  // "application/vnd.ollama.image.model", ...
  std::string digest;      // "sha256:..."
};

// A manifest at manifests/<host>/<space>/<model>/<tag>, and an empty blob
// for each digest.
inline void add_ollama_model(const std::filesystem::path& root, const std::string& host, const std::string& space,
                             const std::string& model, const std::string& tag, const std::vector<OllamaLayer>& layers,
                             const std::string& config_digest = "sha256:c0") {
  const std::filesystem::path folder = root / "manifests" / host / space / model;
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(root / "blobs");
  std::string text = R"({"schemaVersion":2,"config":{"digest":")" + config_digest + R"("},"layers":[)";
  for (std::size_t i = 0; i < layers.size(); ++i) {
    if (i > 0) text += ',';
    text += R"({"mediaType":")" + layers[i].media_type + R"(","digest":")" + layers[i].digest + R"("})";
    std::string blob = layers[i].digest;
    if (auto colon = blob.find(':'); colon != std::string::npos) blob[colon] = '-';
    if (blob.find('/') == std::string::npos) write_file(root / "blobs" / blob, "");
  }
  write_file(folder / tag, text + "]}");
}

inline OllamaLayer weights(const std::string& digest) { return {"application/vnd.ollama.image.model", digest}; }
inline OllamaLayer licence(const std::string& digest) { return {"application/vnd.ollama.image.license", digest}; }

}  // namespace quendral::testing
