#pragma once
// Plural categories of the UI languages, and digits in the UI language.

#include <cstdint>
#include <string>
#include <string_view>

namespace quendral {

// "zero", "one", "two", "few", "many" or "other": the category of a whole
// number `n` in the language `code` (its base language decides).
std::string_view plural_category(std::string_view code, std::uint64_t n);

// The text with ASCII digits written in the current UI language's digits
// (Extended Arabic-Indic for Persian; unchanged otherwise).
std::string localize_digits(std::string_view text);
std::string localize_digits_for(std::string_view code, std::string_view text);

}  // namespace quendral
