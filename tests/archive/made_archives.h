#pragma once
// Test helpers: archives made by the real tools a user has (Python's
// zipfile and tarfile, 7-Zip, xz), hostile ones included, and a listing of
// every path under a folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/file_io.h"

namespace quendral::testing {

// Runs `script` with Debian's python3 in `folder`; true when it exits 0.
inline bool run_python(const std::filesystem::path& folder, const std::string& script) {
  write_file(folder / "make.py", script);
  const std::string command = "cd '" + folder.string() + "' && /usr/bin/python3 make.py";
  return std::system(command.c_str()) == 0;
}

inline bool run_shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// Every path below `folder` ("/" after folders, "@" after links), links not
// followed.
inline std::vector<std::string> tree_below(const std::filesystem::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    std::string p = std::filesystem::relative(it->path(), folder).string();
    if (it->is_symlink()) p += "@";
    else if (it->is_directory()) p += "/";
    out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace quendral::testing
