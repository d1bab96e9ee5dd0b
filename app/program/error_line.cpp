/*
 * Writes lines to standard error and looks up the working folder.
 */
#include "app/program/error_line.h"

#include <cstdio>
#include <string>

namespace quendral {

void print_error_line(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line += text;
  line += '\n';
  // One call for text and line end keeps another thread's output from landing between them.
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::filesystem::path current_folder() {
  std::error_code ec;
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path("/") : cwd;
}

}  // namespace quendral
