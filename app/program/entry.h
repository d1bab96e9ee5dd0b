#pragma once
// The program's entry: checks the command line, runs a one-shot command or
// starts the terminal program.

#include <optional>
#include <string>
#include <vector>

namespace quendral {

int program_main(int argc, char** argv);

// The argument list after the Settings start option has been taken off: a
// first argument "--settings" or "--settings=…" is removed and its value
// (every leading "=" dropped; empty for the bare option) returned.
std::optional<std::string> take_settings_start(std::vector<std::string>& args);

}  // namespace quendral
