/*
 * Joins the pieces in their order with nothing between them, so any spacing must already be in the
 * pieces.
 */
#include "app/shell/text_pieces.h"

#include <variant>

#include "core/i18n/render.h"

namespace quendral {

std::string render_pieces(const vcs::TextPieces& pieces) {
  std::string out;
  for (const auto& piece : pieces) {
    if (const auto* text = std::get_if<std::string>(&piece))
      out += *text;
    else
      out += render(std::get<Message>(piece));
  }
  return out;
}

}  // namespace quendral
