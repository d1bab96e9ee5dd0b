#include "core/replace/replace_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace quendral {
namespace {

TEST(ReplacePieces, EveryPieceRunsOnceAndAFailureComesBackAfterTheRest) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{257}}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    run_replace_pieces(count, [&](std::size_t i) { runs[i].fetch_add(1); });
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }

  std::vector<std::atomic<int>> runs(64);
  EXPECT_THROW(run_replace_pieces(runs.size(),
                                  [&](std::size_t i) {
                                    runs[i].fetch_add(1);
                                    if (i == 5) throw std::runtime_error("piece 5");
                                  }),
               std::runtime_error);
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

}  // namespace
}  // namespace quendral
