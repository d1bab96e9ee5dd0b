#pragma once
// AsciiDoc's inline markup as plain text, for a readable sample of a
// document without any tool: cross references and links become their text,
// footnotes a remark in parentheses, keyboard, button and menu macros their
// labels, pictures their alternative text; the marks of strong, emphasis,
// monospace and highlight go; attribute references are filled in. A fixed,
// ordered list of rewrites on PCRE2 (opened on first use), the same on
// every machine.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

using AsciidocAttributes = std::map<std::string, std::string, std::less<>>;

// The text with its inline markup rewritten, then its attribute references
// filled in ("{name}" stays as it is for a name the map lacks). Without
// PCRE2 the text comes back unchanged.
std::string asciidoc_inline_to_text(std::string_view text, const AsciidocAttributes& attributes);

// The same in the other order, for reading: the attribute references are
// filled in first, so markup an attribute's value carries is rewritten too.
std::string asciidoc_inline_text(std::string_view text, const AsciidocAttributes& attributes);

// The text cut at every `separator` (empty pieces kept, also at the ends),
// each piece trimmed and passed through asciidoc_inline_to_text.
std::vector<std::string> asciidoc_cells_to_text(std::string_view text, std::string_view separator,
                                                const AsciidocAttributes& attributes);

}  // namespace quendral
