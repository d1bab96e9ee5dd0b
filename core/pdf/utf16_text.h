#pragma once
// UTF-16 code units (of ToUnicode maps and ActualText strings) as UTF-8.

#include <optional>
#include <string>
#include <string_view>

namespace quendral::pdf {

// The UTF-8 text of `units`; none when a surrogate is unpaired.
std::optional<std::string> utf8_from_utf16(std::u16string_view units);

}  // namespace quendral::pdf
