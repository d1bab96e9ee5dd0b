#pragma once
// draw.io diagrams as text: every page name and cell text as a line, and
// for each connector that joins two shapes with text one sentence in words
// ("Client to Server: requests."), so who is connected to whom can be found
// by the words of the drawing. Pages stored compressed are inflated within
// a budget shared by the whole document.

#include <cstdint>
#include <string>
#include <string_view>


namespace quendral {

class ByteRegex;

inline constexpr std::size_t DIAGRAM_TEXT_CAP = 4194304;
inline constexpr std::uint64_t DIAGRAM_INFLATE_BUDGET = 67108864;

// A tag, or a decimal, hexadecimal or named character reference.
const ByteRegex& diagram_label_markup_re();

// A label with comments removed, inline tags removed, block tags turned
// into line breaks and character references decoded.
std::string clean_diagram_label(std::string_view label);

// Appends the text of the diagram `xml` to `out`. Compressed pages are read
// while `budget` (lowered by what they inflate to) lasts; without one they
// give only their names.
void drawio_text(std::string_view xml, std::string& out, std::uint64_t* budget);

}  // namespace quendral
