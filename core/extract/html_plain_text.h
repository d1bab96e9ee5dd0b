#pragma once
// HTML mail bodies (and the HTML bodies of Outlook messages) as plain text
// in one pass of one pattern: comments and the content of script, style,
// template and title vanish, inline tags vanish, every other tag becomes a
// line break, references are decoded; all other text, white space included,
// stays as it is.

#include <string>
#include <string_view>

namespace quendral {

// Never fails; an empty input gives an empty text.
std::string html_to_plain_text(std::string_view html);

}  // namespace quendral
