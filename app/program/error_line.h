#pragma once
// Lines the program writes to standard error before or after the screen is
// up, and the folder it was started in.

#include <filesystem>
#include <string_view>

namespace quendral {

// Writes the text and a line end to standard error and flushes it.
void print_error_line(std::string_view text);

// The working folder; "/" when it cannot be known (it was removed).
std::filesystem::path current_folder();

}  // namespace quendral
