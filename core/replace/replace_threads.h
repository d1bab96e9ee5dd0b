#pragma once
// The threads a replace runs the pieces of a batch on: started for the
// batch and ended with it. The work pool's threads look for more work a
// while before they sleep; between the batches of a replace, which stop
// for the walk and for the syncs, that looking takes processor time from
// everything else on a loaded machine and gives nothing back.

#include <cstddef>
#include <functional>

namespace quendral {

// How many pieces run at once: one per processor this process may run on,
// the calling thread included.
std::size_t replace_threads();

// Runs piece(i) for every i below `count` and returns when all have run:
// on the calling thread and up to replace_threads() - 1 others, each
// taking the next piece not yet begun. What a piece throws is thrown
// again here once every thread has ended.
void run_replace_pieces(std::size_t count, const std::function<void(std::size_t)>& piece);

}  // namespace quendral
