#pragma once
// The diagram blocks of an AsciiDoc document: a block attribute list whose
// style names a diagram language ([plantuml], [graphviz#id, svg] …), block
// titles, and the source between two equal rule lines; and the document
// written back with the drawn ones as inline pictures. Pure text: what is
// not drawn comes back byte for byte.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct DiagramBlock {
  std::string style;               // lower case: "plantuml", "graphviz" …
  std::string body;                // the lines between the delimiters
  std::size_t attribute_line = 0;  // the "[style]" line
  std::size_t closing_line = 0;    // the closing delimiter
};

// The styles that name a diagram language.
bool is_diagram_style(std::string_view style);

// The lines of `text` split at every "\n" (a "\r" stays in its line).
std::vector<std::string_view> document_lines(std::string_view text);

// The diagram blocks, in order; a block's body is not searched.
std::vector<DiagramBlock> find_diagram_blocks(const std::vector<std::string_view>& lines);

// The document with each block whose `drawn` SVG is given (empty: not drawn)
// replaced by its title lines and one image line.
std::string write_drawn_document(const std::vector<std::string_view>& lines, const std::vector<DiagramBlock>& blocks,
                                 const std::vector<std::string>& drawn);

// Standard padded Base64.
std::string encode_base64(std::string_view bytes);

// A line of at least four characters, all "-" or all ".".
bool is_dash_or_dot_rule(std::string_view line);

}  // namespace quendral
