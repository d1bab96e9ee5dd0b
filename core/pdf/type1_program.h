#pragma once
// What a text reader takes from an embedded Type 1 font program: its clear
// text part (up to "eexec"), and the built-in encoding written there.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace quendral::pdf {

// The bytes before the first "eexec" within the first 256 KiB, when they
// hold fewer than 65 of the characters < [ { ( together; else empty.
std::string type1_clear_text(std::string_view program);

// The encoding the clear text defines: "/Encoding StandardEncoding def"
// gives none (the Standard encoding is the default anyway), "dup 65 /A put"
// entries fill the codes they name. None when it defines no codes.
std::optional<std::array<std::string, 256>> type1_builtin_encoding(std::string_view clear_text);

}  // namespace quendral::pdf
