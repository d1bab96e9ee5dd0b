// Fuzzes the reading of a project's manifests: the first byte picks the
// kind of manifest, the rest is its text. The line names the file first
// and ends with its one line feed.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/code/project_manifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  static constexpr std::array<std::string_view, 18> kNames = {
      "package.json", "composer.json", "Cargo.toml",     "pyproject.toml", "Pipfile",       "requirements.txt",
      "go.mod",       "pom.xml",       "x.csproj",       "build.gradle",   "Gemfile",       "mix.exs",
      "pubspec.yaml", "Dockerfile",    "meson.build",    "Package.swift",  "CMakeLists.txt", "docker-compose.yml"};
  if (size == 0) return 0;
  const std::string_view name = kNames[data[0] % kNames.size()];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string line = project_line("dir/" + std::string(name), name, text);
  if (!line.starts_with("dir/") || !line.ends_with('\n')) std::abort();
  (void)workflow_line(".github/workflows/ci.yml", text);
  for (const std::string& item : quoted_items(text))
    if (item.empty()) std::abort();
  return 0;
}
