#pragma once
// Test helpers: container images written as the tools write them, by
// tests/archive/make_image.py (python3 tarfile, gzip, zstd; no engine), and
// the tar bytes of single layers for the merge.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace quendral::testing {

// Writes the image `spec` describes (see make_image.py) at spec["out"];
// false when the script failed.
inline bool make_image(const nlohmann::json& spec, const std::filesystem::path& scratch) {
  const std::filesystem::path spec_file = scratch / ".image-spec.json";
  std::ofstream(spec_file) << spec.dump();
  const std::string command = std::string("python3 '") + QUENDRAL_SOURCE_DIR + "/tests/archive/make_image.py' < '" +
                              spec_file.string() + "'";
  return std::system(command.c_str()) == 0;
}

inline nlohmann::json image_file(std::string name, std::string data = "x") {
  return {{"name", std::move(name)}, {"data", std::move(data)}};
}
inline nlohmann::json image_link(std::string name, std::string target) {
  return {{"name", std::move(name)}, {"type", "symlink"}, {"link", std::move(target)}};
}

// The image of the examples: layer 0 holds f, usr/bin/ls and bin -> usr/bin;
// layer 1 whites f out.
inline nlohmann::json small_image(std::string format, const std::filesystem::path& out) {
  using nlohmann::json;
  return {{"format", std::move(format)},
          {"out", out.string()},
          {"tags", {"team/app:1.0"}},
          {"config", {{"os", "linux"}, {"architecture", "amd64"}, {"created", "2024-05-01T23:30:00-02:00"}}},
          {"layers",
           {{{"compress", "gzip"},
             {"entries", {image_file("f"), image_file("usr/bin/ls", "ELF"), image_link("bin", "usr/bin")}}},
            {{"compress", "gzip"}, {"entries", {image_file(".wh.f", "")}}}}}};
}

}  // namespace quendral::testing
