/*
 * Checks a text handle whose copies share one counted text, and the folder rows that hold such
 * handles. One test follows the count through copies, moves and self-assignment, another makes and
 * drops copies on eight threads. The last builds row paths from a place that is either a folder or
 * a whole path.
 */
#include "core/places/entry_place.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

#include "core/places/read_folder.h"

namespace quendral {
namespace {

TEST(EntryPlace, KeepsItsTextAndSharesItWithItsCopies) {
  const EntryPlace none;
  EXPECT_FALSE(none.has_text());
  EXPECT_EQ(none.text(), "");
  EXPECT_EQ(none.use_count(), 0u);

  const EntryPlace empty("");
  EXPECT_TRUE(empty.has_text());
  EXPECT_EQ(empty.text(), "");

  // A NUL inside the text and a byte that is not valid UTF-8 must both survive, so the length is
  // 208 (6 + 200 + 1 + 1) and the terminator sits after it.
  const std::string path = std::string("/data/") + std::string(200, 'p') + '\0' + "\xff";
  EntryPlace place(path);
  EXPECT_EQ(place.text(), path);
  EXPECT_EQ(place.c_str()[path.size()], '\0');
  {
    EntryPlace copy = place;
    EntryPlace other("/elsewhere");
    other = place;
    EXPECT_TRUE(copy.shares_text_with(place));
    EXPECT_TRUE(other.shares_text_with(place));
    EXPECT_EQ(place.use_count(), 3u);

    // The move hands over copy's reference instead of adding one: place, other and moved still
    // make 3. Assigning none then drops moved's share, leaving 2.
    EntryPlace moved = std::move(copy);
    EXPECT_FALSE(copy.has_text());  // NOLINT: a moved-from place has none
    EXPECT_EQ(place.use_count(), 3u);
    moved = none;
    EXPECT_EQ(place.use_count(), 2u);

    EntryPlace& self = place;
    place = self;
    place = std::move(self);
    EXPECT_EQ(place.text(), path);
    EXPECT_EQ(place.use_count(), 2u);
  }
  EXPECT_EQ(place.use_count(), 1u);
}

TEST(EntryPlace, CopiesMadeAndDroppedOnManyThreadsKeepTheCountRight) {
  constexpr int kThreads = 8;
  constexpr int kCopies = 20000;
  std::vector<std::vector<FolderEntry>> listings(kThreads);
  {
    const EntryPlace shared("/srv/shared folder");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&, t] {
        std::vector<EntryPlace> held;
        for (int i = 0; i < kCopies; ++i) {
          held.push_back(shared);
          if (i % 3 == 0) held.pop_back();
          // Each thread appends only to its own listings[t], so the rows need no lock.
          listings[t].push_back(FolderEntry{.name = "f", .place_is_folder = true, .place = shared});
        }
      });
    for (std::thread& th : threads) th.join();
    // The held vectors died with their threads. What is left is shared itself and one reference
    // per row: 1 + 8 * 20000 = 160001.
    EXPECT_EQ(shared.use_count(), 1u + kThreads * kCopies);
  }
  // The rows outlive the place they were made from; the last ones to go
  // free the text, on threads of their own.
  EXPECT_EQ(listings[0].front().path(), "/srv/shared folder/f");
  std::vector<std::thread> droppers;
  for (auto& rows : listings) droppers.emplace_back([&rows] { std::vector<FolderEntry>().swap(rows); });
  for (std::thread& th : droppers) th.join();
}

TEST(FolderEntry, RowPathsComeFromTheSharedPlace) {
  const EntryPlace folder("/home/u/");
  const FolderEntry in_folder{.name = "a long file name.txt", .place_is_folder = true, .place = folder};
  EXPECT_EQ(in_folder.path(), "/home/u/a long file name.txt");
  // Without place_is_folder the place is the whole path, and the name plays no part in path().
  const FolderEntry whole{.name = "shown", .is_dir = true, .place = "/real/path"};
  EXPECT_EQ(whole.path(), "/real/path");
  EXPECT_EQ(FolderEntry{}.path(), "");
}

}  // namespace
}  // namespace quendral
