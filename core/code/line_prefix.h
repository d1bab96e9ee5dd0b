#pragma once
// Whether some line of a text begins, after its indentation, with one of a
// few prefixes: how languages that share an extension are told apart by
// their content.

#include <initializer_list>
#include <string_view>

namespace quendral {

// Lines end at "\n" (a "\r" before it dropped; a last line without one
// counts); the leading Unicode white space of each line is skipped.
bool any_line_starts_with(std::string_view text, std::initializer_list<std::string_view> prefixes);

}  // namespace quendral
