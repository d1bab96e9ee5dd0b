#include "core/indexer/duplicate_hashes.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using DuplicateCandidatesTest = testing::StoreTest;

std::vector<std::string> paths_of(const Result<std::vector<HashCandidate>>& found) {
  std::vector<std::string> paths;
  if (found)
    for (const HashCandidate& c : *found) paths.push_back(c.path);
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A search that found none is remembered; every change that could make a
// candidate must bring the search back.
TEST_F(DuplicateCandidatesTest, AnEmptyAnswerHoldsOnlyUntilAFileOrHashChanges) {
  add_file("/d/a", 10, 100);
  add_file("/d/b", 10, 100);
  add_file("/d/single", 99, 100);
  exec("INSERT INTO hashes(path, size, modified, hash) VALUES ('/d/a', 10, 100, 'h'), ('/d/b', 10, 100, 'h')");
  ASSERT_TRUE(duplicate_candidates(*store));
  EXPECT_EQ(paths_of(duplicate_candidates(*store)), std::vector<std::string>{});

  struct Change {
    const char* what;
    const char* sql;
    std::vector<std::string> candidates;
    const char* undo;
  };
  const Change changes[] = {
      {"a file of a shared size", "INSERT INTO files(path, size, modified) VALUES ('/d/c', 10, 100)", {"/d/c"},
       "DELETE FROM files WHERE path = '/d/c'"},
      {"a file grows to a shared size", "UPDATE files SET size = 10 WHERE path = '/d/single'", {"/d/single"},
       "UPDATE files SET size = 99 WHERE path = '/d/single'"},
      {"a file's time", "UPDATE files SET modified = 200 WHERE path = '/d/a'", {"/d/a"},
       "UPDATE files SET modified = 100 WHERE path = '/d/a'"},
      {"a hash gone", "DELETE FROM hashes WHERE path = '/d/b'", {"/d/b"},
       "INSERT INTO hashes(path, size, modified, hash) VALUES ('/d/b', 10, 100, 'h')"},
      {"a hash rewritten", "INSERT OR REPLACE INTO hashes(path, size, modified, hash) VALUES ('/d/a', 10, 50, 'h')",
       {"/d/a"}, "UPDATE hashes SET modified = 100 WHERE path = '/d/a'"},
  };
  for (const Change& change : changes) {
    exec(change.sql);
    EXPECT_EQ(paths_of(duplicate_candidates(*store)), change.candidates) << change.what;
    exec(change.undo);
    EXPECT_EQ(paths_of(duplicate_candidates(*store)), std::vector<std::string>{}) << change.what << " undone";
  }
}

// Candidates all written too recently to hash: the search is not made again
// until the clock has passed them, or something changed.
TEST_F(DuplicateCandidatesTest, HashingWaitsForTheNewestCandidatesOnly) {
  const std::int64_t now = store_now_seconds();
  add_file("/n/a", 10, now + 100);  // dated ahead of the clock
  add_file("/n/b", 10, now + 101);
  EXPECT_FALSE(hashing_waits(*store)) << "no search yet";
  EXPECT_EQ(paths_of(duplicate_candidates(*store)), (std::vector<std::string>{"/n/a", "/n/b"}));
  EXPECT_TRUE(hashing_waits(*store));
  exec("INSERT INTO files(path, size, modified) VALUES ('/n/old', 10, 1000)");
  EXPECT_FALSE(hashing_waits(*store)) << "a file added";
  EXPECT_EQ(paths_of(duplicate_candidates(*store)).size(), 3u);
  EXPECT_FALSE(hashing_waits(*store)) << "an old candidate can be hashed now";
}

}  // namespace
}  // namespace quendral
