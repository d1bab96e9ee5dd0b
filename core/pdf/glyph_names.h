#pragma once
// The text a glyph name stands for: names of the Adobe Glyph List
// ("Euro", "fi"), "uniXXXX" (one or more groups of four hexadecimal
// digits), "uXXXX" to "uXXXXXX", names joined from such parts by "_"
// ("f_f_i"), each with an optional suffix after "." ("a.sc").

#include <optional>
#include <string>
#include <string_view>

namespace quendral::pdf {

// The UTF-8 text of `name`; none when no part of it is known.
std::optional<std::string> glyph_name_text(std::string_view name);

}  // namespace quendral::pdf
