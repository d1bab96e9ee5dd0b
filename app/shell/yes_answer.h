#pragma once
// The answer to a yes-or-no question asked on a terminal's standard input.

#include <cstdio>
#include <string_view>

namespace quendral {

// Reads one line from `in`; true only when it is a single letter of
// `yes_letters`, white space around it aside. An empty line or the end of
// input is a no.
bool answered_yes(std::FILE* in, std::string_view yes_letters);

}  // namespace quendral
