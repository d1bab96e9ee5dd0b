#pragma once
// Test helper: runs the numpy reference script beside these tests on files
// in a folder (see ggml_reference.py for its commands), with the system's
// Python, the one the Debian numpy is installed for.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace quendral::testing {

inline bool run_numpy_reference(const std::string& command, const std::filesystem::path& folder,
                                const std::vector<std::string>& args) {
  std::string line = std::string("/usr/bin/python3 '") + QUENDRAL_SOURCE_DIR + "/tests/models/ggml_reference.py' " +
                     command + " '" + folder.string() + "'";
  for (const std::string& a : args) line += " '" + a + "'";
  return std::system(line.c_str()) == 0;
}

}  // namespace quendral::testing
