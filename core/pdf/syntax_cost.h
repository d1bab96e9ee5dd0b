#pragma once
// An estimate of how many objects a piece of PDF syntax parses into: an
// array costs 5, a dictionary or hex string 2, a name, literal string or
// procedure 1, every other token 1 (5 for a word that starts with a letter
// when `words` is on, which weighs content operators heavily).

#include <cstdint>
#include <string_view>

namespace quendral::pdf {

std::uint64_t syntax_cost(std::string_view text, bool words);

}  // namespace quendral::pdf
