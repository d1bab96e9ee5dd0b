#pragma once
// Collation of names made only of printable ASCII characters without the
// collation library: keys and comparisons in the order the UI language's
// collator gives such names, for the languages whose collation leaves
// ASCII as the common root order has it.
//
// A fast key compares correctly only against another fast key: a listing
// uses these for all its names or for none.

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

// Whether every byte of `text` is a printable ASCII character, " " to "~"
// (the empty text too). Control characters are left to the collator, which
// ignores them.
bool is_printable_ascii(std::string_view text);

// Whether the collation of the UI language `code` (a language table code)
// orders printable ASCII names as the fast keys do. Languages that treat
// some ASCII letters or letter pairs as their own letters ("aa", "ch", "y"),
// or that put upper case first, answer false.
bool ascii_collation_serves(std::string_view code);

// Appends the key of `text` (printable ASCII) to `out`; returns its length.
// Bytewise: punctuation and symbols, then digits one by one, then letters,
// all by their first difference; a name before its longer continuations;
// case decides only between otherwise equal names, lower case first at the
// first letter that differs in case.
std::size_t append_ascii_collation_key(std::string_view text, std::string& out);

// The order of two printable ASCII texts as their keys give it: -1, 0 or 1.
int ascii_collation_compare(std::string_view a, std::string_view b);

}  // namespace quendral
