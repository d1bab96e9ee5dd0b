#pragma once
// Where the toml-test suite lies: a copy of it (with its licence) is kept
// in tests/data, so a fresh clone tests on its own.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace quendral::toml::testing {

inline std::filesystem::path suite_dir() {
  namespace fs = std::filesystem;
  return fs::path(QUENDRAL_TESTDATA_DIR) / "toml-test" / "tests";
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
