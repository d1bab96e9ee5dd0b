#pragma once
// A script for /bin/sh as a command for the runner of outside programs.

#include <string>

#include "core/platform/process_command.h"

namespace quendral::testing {

inline ProcessCommand sh(const std::string& script) {
  ProcessCommand c("/bin/sh");
  c.arg("-c").arg(script);
  return c;
}

}  // namespace quendral::testing
