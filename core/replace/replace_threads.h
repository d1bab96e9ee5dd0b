#pragma once
// The threads a replace runs the pieces of a batch on: started for the
// batch and ended with it. The work pool's threads look for more work a
// while before they sleep; between the batches of a replace, which stop
// for the walk and for the syncs, that looking takes processor time from
// everything else on a loaded machine and gives nothing back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace quendral {

// How many pieces run at once: one per processor this process may run on,
// the calling thread included.
std::size_t replace_threads();
// The same, but no more than the descriptors this process has left allow
// (and at least one): each running piece may hold `each` open at once, and
// `kept` more are opened besides while they run. A process near its limit
// then runs fewer pieces at once rather than failing files for want of a
// descriptor.
std::size_t replace_threads(std::size_t each, std::size_t kept);

// Runs piece(i) for every i below `count` and returns when all have run:
// on the calling thread and up to `at_once` - 1 others, each taking the
// next piece not yet begun. What a piece throws is thrown again here once
// every thread has ended.
void run_replace_pieces(std::size_t count, const std::function<void(std::size_t)>& piece, std::size_t at_once);

// A folder by device and inode.
using ReplaceFolderKey = std::pair<std::uint64_t, std::uint64_t>;

// The items 0..n-1 of a batch, item i in folder folders[i], cut into
// pieces for run_replace_pieces: each piece holds items of one folder in
// their order, at most about a quarter of one thread's share of the batch
// (and never fewer than 32 unless the folder has no more), so that no
// thread is left with a whole large folder while the others wait. The
// pieces come round the folders in turn: those that run at once lie in
// different folders where there are enough of them, since names made,
// linked or renamed in one folder wait on one another in the system.
std::vector<std::vector<std::size_t>> replace_folder_pieces(const std::vector<ReplaceFolderKey>& folders,
                                                            std::size_t threads);

}  // namespace quendral
