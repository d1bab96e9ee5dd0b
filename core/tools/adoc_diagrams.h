#pragma once
// The diagram blocks of an AsciiDoc document (adoc_blocks.h) drawn as SVG
// by the language's program in its container image, each replaced by one
// inline picture line whose data is that SVG: Asciidoctor PDF then needs no
// diagram support and no network. Only images already on the machine draw;
// a block that cannot be drawn for any reason stays as it was written. A
// stop ends the drawing: the running diagram is killed, and the blocks not
// drawn stay as written.

#include <string>

#include "core/base/stop.h"
#include "core/config/preview_config.h"
#include "core/tools/adoc_blocks.h"

namespace quendral {

// The document with its diagrams drawn; the text itself when it has none.
std::string render_adoc_diagrams(const PreviewConfig& config, const std::string& text, const StopFlag& stop);

}  // namespace quendral
