#pragma once
// A script for /bin/sh as a command for the runner of outside programs, and
// the standard output of a shell command line (for checking what the real
// tools say of a file a test made).

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/platform/process_command.h"

namespace quendral::testing {

inline ProcessCommand sh(const std::string& script) {
  ProcessCommand c("/bin/sh");
  c.arg("-c").arg(script);
  return c;
}

// Everything the command line writes to its standard output; the caller
// adds any redirections.
inline std::string command_output(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

// A path in single quotes for a shell command line (test paths hold no quote).
inline std::string single_quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

}  // namespace quendral::testing
