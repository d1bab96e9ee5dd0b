#pragma once
// The diagram inside a draw.io file: a plain .drawio file is the diagram,
// and draw.io keeps a copy of it inside the pictures it exports (in a text
// chunk of a PNG, in the "content" attribute of an SVG, there often
// compressed). Also the names of the diagram's pages. Pure bytes in, text
// out: hostile files give no diagram, never more than 32 MiB of text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/base64.h"
#include "core/base/message.h"

namespace quendral {

// The most of an input that is read, and of a compressed diagram inflated.
inline constexpr std::size_t kDiagramReadCap = 33554432;

// The diagram's XML in the bytes of a file named `name` (".png" and ".svg"
// endings by their embedded copy, any other name when it holds "<mxfile" or
// "<mxGraphModel"); none when there is none to be found.
std::optional<std::string> drawio_diagram_text(std::string_view name, std::string_view bytes);

// The pages, in order: the name of each "<diagram" element (its entities
// decoded) when it holds more than white space, else "Page {n}"; one page
// for a bare mxGraphModel; none without either.
std::vector<Message> drawio_pages(std::string_view diagram);

// "%41" and "%+A" (a plus sign leading the pair) become their byte; any
// other "%" stays; the bytes are then read as UTF-8, broken sequences
// replaced.
std::string percent_decode_lossy(std::string_view text);

}  // namespace quendral
