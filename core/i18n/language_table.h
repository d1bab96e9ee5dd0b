#pragma once
// The UI languages the program offers: one row per catalog language, in the
// order the language lists show them.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace quendral {

struct Language {
  std::string_view code;         // catalog code: "da", or language and region: "de-CH"
  std::string_view native_name;  // the language's own name
  std::string_view flag;         // flag code: a country code, "es-ct", "es-pv", "derafsh"
  std::string_view group_key;    // catalog key of the region group in language lists
  // While today's date (UTC, "YYYY-MM-DD") sorts before this, the translation
  // counts as new.
  std::optional<std::string_view> new_until;
};

inline constexpr std::size_t kLanguageCount = 31;

// All rows, in table order.
std::span<const Language, kLanguageCount> language_table();

// The row index of a code (compared exactly), or nullopt.
std::optional<std::size_t> language_row(std::string_view code);

// Whether this build shows its screens in the language of `code`: it
// carries that language's catalog, or its base language's ("de" for
// "de-AT"); the English ones read the catalog every build carries.
bool language_in_build(std::string_view code);

}  // namespace quendral
