#pragma once
// The data files built into the program, as they stand in core/chess/data:
// the Random64 table of the Polyglot book format and the table of opening
// names.

#include <string_view>

namespace quendral::chess {

std::string_view polyglot_random_text();
std::string_view eco_openings_text();

}  // namespace quendral::chess
