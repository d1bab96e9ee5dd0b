#pragma once
// One private folder for the files a fuzz target writes: made on first use
// under the temporary folder, named for the target, and removed with what
// is in it when the run ends.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline const std::filesystem::path& fuzz_folder(const char* name) {
  static const std::filesystem::path folder = [name] {
    static std::string made;
    made = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    if (::mkdtemp(made.data()) == nullptr) std::abort();
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(made, ec);
    });
    return std::filesystem::path(made);
  }();
  return folder;
}
