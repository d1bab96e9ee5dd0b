#include "core/replace/replace_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <vector>

namespace quendral {
namespace {

TEST(ReplacePieces, EveryPieceRunsOnceAndAFailureComesBackAfterTheRest) {
  for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{257}}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(count);
    run_replace_pieces(count, [&](std::size_t i) { runs[i].fetch_add(1); }, replace_threads());
    for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
  }

  std::vector<std::atomic<int>> runs(64);
  EXPECT_THROW(run_replace_pieces(runs.size(),
                                  [&](std::size_t i) {
                                    runs[i].fetch_add(1);
                                    if (i == 5) throw std::runtime_error("piece 5");
                                  },
                                  replace_threads()),
               std::runtime_error);
  for (std::size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

// Items of a batch in folders of 1000, 10 and 1: every item in exactly one
// piece, a piece holds one folder's items in order and no more than its
// share, and the pieces that start together lie in different folders.
TEST(ReplacePieces, AFolderIsCutIntoSharesAndThePiecesGoRoundTheFolders) {
  std::vector<ReplaceFolderKey> folders;
  for (int i = 0; i < 1000; ++i) folders.emplace_back(1, 10);
  for (int i = 0; i < 10; ++i) folders.emplace_back(1, 20);
  folders.emplace_back(1, 30);
  for (int i = 0; i < 500; ++i) folders.emplace_back(1, 10);  // the first folder again, after the others
  const std::size_t threads = 6;
  const auto pieces = replace_folder_pieces(folders, threads);

  std::vector<int> seen(folders.size());
  for (const auto& piece : pieces) {
    ASSERT_FALSE(piece.empty());
    EXPECT_LE(piece.size(), std::max<std::size_t>(32, (folders.size() + 4 * threads - 1) / (4 * threads)));
    for (std::size_t k = 0; k < piece.size(); ++k) {
      ++seen[piece[k]];
      EXPECT_EQ(folders[piece[k]], folders[piece.front()]);
      if (k > 0) {
        EXPECT_LT(piece[k - 1], piece[k]);
      }
    }
  }
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], 1) << i;
  ASSERT_GE(pieces.size(), 3u);
  EXPECT_EQ(folders[pieces[0].front()], ReplaceFolderKey(1, 10));
  EXPECT_EQ(folders[pieces[1].front()], ReplaceFolderKey(1, 20));
  EXPECT_EQ(folders[pieces[2].front()], ReplaceFolderKey(1, 30));
  EXPECT_TRUE(replace_folder_pieces({}, threads).empty());
}

}  // namespace
}  // namespace quendral
