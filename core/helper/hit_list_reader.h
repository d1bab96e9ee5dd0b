#pragma once
// The quick reader of the two replies that carry lists of hits, `Results`
// and `Found`, as the helper writes them: compact, "re" first, every member
// in the writer's order. It reads the paths and texts straight from the line
// into the reply, without building a tree of the line first.
//
// It only ever says yes or "not mine": for any other kind of reply, any
// other layout (white space, members in another order, unknown members, a
// number that is not a plain unsigned integer, a score, an escaped
// surrogate) and any fault, it gives none, and the caller hands the line to
// the full reader, which then accepts or refuses it with its error. When it
// gives a reply, that is the reply the full reader would have given.

#include <optional>
#include <string_view>

#include "core/helper/reply.h"

namespace quendral::helper {

std::optional<Reply> read_hit_list_reply(std::string_view line);

}  // namespace quendral::helper
