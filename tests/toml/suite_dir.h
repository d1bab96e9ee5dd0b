#pragma once
// Where the shared toml-test suite lies. A work tree may sit deeper than the
// main checkout, so besides the configured test data folder the folders
// above the source tree are tried.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// The suite's TOML 1.0 documents whose paths start with `prefix`
// ("valid/", "invalid/"), in the order the suite lists them.
inline std::vector<std::string> listed_cases(const std::string& prefix) {
  std::ifstream list(suite_dir() / "files-toml-1.0.0");
  std::vector<std::string> out;
  std::string line;
  while (std::getline(list, line)) {
    if (line.rfind(prefix, 0) == 0 && line.size() > 5 && line.ends_with(".toml")) out.push_back(line);
  }
  return out;
}

}  // namespace quendral::toml::testing
