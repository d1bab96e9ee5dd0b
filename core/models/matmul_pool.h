#pragma once
// The threads the quantized products share: started with the first product
// and kept for the process, so that the hundreds of products of one token
// start no thread each. One product at a time uses them; another that comes
// meanwhile starts threads of its own.

#include <cstddef>
#include <functional>

namespace quendral {

// Calls `work(slice)` for every slice of 0..slices-1 and returns once all
// are done; the calling thread works too.
void run_matmul_slices(std::size_t slices, const std::function<void(std::size_t)>& work);

// The slices of a product: at most one per processor, and at most 8.
std::size_t matmul_threads();

}  // namespace quendral
