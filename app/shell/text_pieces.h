#pragma once
// A line of plain texts and catalog messages from core (a repository's
// status line or facts) as one text in the user's language.

#include <string>

#include "core/vcs/status_line.h"

namespace quendral {

std::string render_pieces(const vcs::TextPieces& pieces);

}  // namespace quendral
