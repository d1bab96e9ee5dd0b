#include "core/store/log_checkpointer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/store/store_fixture.h"

namespace quendral {
namespace {

using testing::StoreTest;

class LogCheckpointerTest : public StoreTest {
 protected:
  // Commits `pages` pages' worth of rows, 100 pages a transaction.
  void commit_pages(int pages) {
    for (int done = 0; done < pages; done += 100) {
      auto c = lock_store(*store);
      testing::sql_exec(*c,
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
                        "INSERT INTO errors(at, what) SELECT i, zeroblob(4000) FROM n");
    }
  }
  std::uintmax_t store_file_size() { return std::filesystem::file_size(file()); }
  // Waits up to ten seconds for the thread's checkpoints to reach `count`.
  bool copied(int count) {
    for (int i = 0; i < 1000 && store->checkpointer->copies() < count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return store->checkpointer->copies() >= count;
  }
};

// The store's own connection never copies the log back while it holds the
// store lock: the checkpointer's thread does, into the store file, and what
// was committed reads back after a reopening.
TEST_F(LogCheckpointerTest, TheThreadCopiesTheLogIntoTheStoreFile) {
  ASSERT_NE(store->checkpointer, nullptr);
  const std::uintmax_t before = store_file_size();
  commit_pages(LOG_WAKE_PAGES / 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(store->checkpointer->copies(), 0) << "woken below the log's limit";

  commit_pages(LOG_WAKE_PAGES);
  ASSERT_TRUE(copied(1));
  EXPECT_GE(store_file_size(), before + 4096u * LOG_WAKE_PAGES / 2) << "the checkpoint copied nothing";

  const std::int64_t rows = count("SELECT count(*) FROM errors");
  store.reset();
  auto reopened = open_store(file());
  ASSERT_TRUE(reopened) << reopened.error().debug_text();
  auto c = lock_store(**reopened);
  EXPECT_EQ(testing::sql_int(*c, "SELECT count(*) FROM errors"), rows);
}

}  // namespace
}  // namespace quendral
