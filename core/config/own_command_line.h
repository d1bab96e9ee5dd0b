#pragma once
// The command line that runs this program again, for the terminal to run
// (the search set-up) or for the user to read and type.

#include <span>
#include <string>

namespace quendral {

// The program word and `arguments`, each quoted for a POSIX shell, joined by
// single spaces. The program word is the AppImage file when the program runs
// as one (APPIMAGE), else "quendral" when that word on PATH is this program,
// else this program's own path.
std::string own_command_line(std::span<const std::string> arguments);

}  // namespace quendral
