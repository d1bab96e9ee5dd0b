#pragma once
// The short table of the find query language: shown by the find dialog on
// F1 and among the sections of the help screen.

#include <vector>

#include "app/term/text.h"

namespace quendral {

// Twelve unstyled lines: the heading, nine examples with what they mean
// (the meanings start in column 18), an empty line and the kind prefixes.
std::vector<term::Line> find_syntax_lines();

}  // namespace quendral
