#pragma once
// Reading a pipe piece by piece, each piece ended by a NUL byte, as the
// logs and listings of git with "-z" come.

#include <chrono>
#include <functional>
#include <string_view>

#include "core/base/result.h"

namespace quendral::vcs {

// Reads `fd` to its end through an 8 KiB buffer, waiting for it no later
// than `deadline`, and hands each piece without its NUL to `piece` (the last
// piece may end at the end of the stream instead) while `piece` answers
// true. True when the deadline came before the end of the stream (what is
// pending then is not handed over, a piece cut in two being no piece),
// false when the stream ended or `piece` said false; or the read error, the
// pieces handed over until then standing.
Result<bool> read_nul_pieces_before(int fd, std::chrono::steady_clock::time_point deadline,
                                    const std::function<bool(std::string_view)>& piece);

}  // namespace quendral::vcs
