#pragma once
// Where the shared toml-test suite lies. A work tree may sit deeper than the
// main checkout, so besides the configured test data folder the folders
// above the source tree are tried.

#include <filesystem>

namespace quendral::toml::testing {

inline std::filesystem::path suite_dir() {
  namespace fs = std::filesystem;
  fs::path direct = fs::path(QUENDRAL_TESTDATA_DIR) / "toml-test" / "tests";
  if (fs::exists(direct)) return direct;
  for (fs::path p = fs::path(QUENDRAL_SOURCE_DIR); !p.empty() && p != p.parent_path(); p = p.parent_path()) {
    fs::path candidate = p / "shared" / "testdata" / "toml-test" / "tests";
    if (fs::exists(candidate)) return candidate;
  }
  return direct;
}

}  // namespace quendral::toml::testing
