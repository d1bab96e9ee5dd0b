#pragma once
// What an XML reference stands for: the five predefined entities and
// numeric character references (decimal, or hexadecimal after "x").

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The character of the reference named `name` (the text between "&" and
// ";"); none for any other name and for a number that is no character.
std::optional<char32_t> xml_reference_char(std::string_view name);

// Appends the character of the reference, when it has one; whether it had.
bool append_xml_reference(std::string& out, std::string_view name);

}  // namespace quendral
