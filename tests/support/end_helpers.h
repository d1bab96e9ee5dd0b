#pragma once
// The program a test starts starts its search helper too, and the helper
// stays ten minutes after the program, indexing from the home it was given.
// end_helpers_of ends every helper whose HOME is the test's own, so that no
// helper of a finished test goes on working beside the rest of the suite.

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quendral::testing {

// A file of /proc, or what could be read of it: a process that ends while
// its file is read makes the read fail (ESRCH), which the stream buffer
// throws through the iterators.
inline std::string proc_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  try {
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  } catch (const std::ios_base::failure&) {
    return {};
  }
}

// The search helpers running with `home` as their HOME.
inline std::vector<int> helpers_of(const std::filesystem::path& home) {
  std::vector<int> found;
  const std::string wanted = "HOME=" + home.string();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (proc_file(entry.path() / "cmdline").find(std::string("--index-helper")) == std::string::npos) continue;
    const std::string environ = proc_file(entry.path() / "environ");
    std::size_t at = 0;
    while (at < environ.size()) {
      const std::size_t end = environ.find('\0', at);
      const std::string variable = environ.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (variable == wanted) {
        found.push_back(std::stoi(name));
        break;
      }
      if (end == std::string::npos) break;
      at = end + 1;
    }
  }
  return found;
}

inline void end_helpers_of(const std::filesystem::path& home) {
  for (int pid : helpers_of(home)) ::kill(pid, SIGKILL);
}

}  // namespace quendral::testing
