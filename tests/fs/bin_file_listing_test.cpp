/*
 * Lists scratch folders through list_folder_limited and checks which names come out and when the
 * listing ends, then checks the extension rule by itself on a table of names.
 */
#include "core/fs/bin_file_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// Drains the listing and sorts by bytes, so the folder's own order does not matter and "OTHER.BIN"
// comes before "book.bin".
std::vector<std::string> names_of(LimitedFolderListing listing) {
  std::vector<std::string> out;
  while (auto p = listing.next()) out.push_back(p->filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

TEST(BinFileListing, YieldsBinFilesUpToTheBudget) {
  testing::ScratchDir scratch;
  for (const char* name : {"book.bin", "OTHER.BIN", ".bin", "x.binary", "games.pgn", "plain"})
    std::ofstream(scratch / name) << "x";
  fs::create_directory(scratch / "folder.Bin");

  EXPECT_EQ(names_of(list_folder_limited(scratch.path(), 1000)),
            (std::vector<std::string>{"OTHER.BIN", "book.bin", "folder.Bin"}));

  // Three entries match, so the third call ends because of the budget of 2, not for lack of files.
  LimitedFolderListing two = list_folder_limited(scratch.path(), 2);
  EXPECT_TRUE(two.next());
  EXPECT_TRUE(two.next());
  EXPECT_FALSE(two.next());
  EXPECT_FALSE(two.next());  // ended for good

  // A missing folder gives an empty listing, not an error.
  EXPECT_TRUE(names_of(list_folder_limited(scratch / "missing", 10)).empty());
  EXPECT_TRUE(names_of(list_folder_limited(scratch.path(), 0)).empty());
}

TEST(BinFileListing, ExtensionIsAfterTheLastDot) {
  struct Case {
    const char* name;
    bool bin;
  } cases[] = {{"a.bin", true}, {"a.BiN", true}, {"a.tar.bin", true}, {".bin", false},
               {"a.bin.gz", false}, {"abin", false}, {"a.bi", false}, {"..", false}};
  for (const auto& c : cases) EXPECT_EQ(has_bin_extension(c.name), c.bin) << c.name;
}

}  // namespace
}  // namespace quendral
