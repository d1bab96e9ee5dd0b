/*
 * Helpers come in two layers. The sql_ functions work on a connection the caller has already
 * locked, while the StoreTest methods take the lock themselves for the length of one call.
 * GoogleTest builds a new fixture for each test, so no rows carry over.
 */
#pragma once
// A search store in a scratch folder for the store tests, and plain SQL on
// it for setting rows up and reading them back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "core/store/open_store.h"
#include "core/store/search_store.h"
#include "tests/support/scratch.h"

namespace quendral::testing {

// A failed ASSERT_TRUE leaves only this function; the calling test goes on with the failure
// recorded.
inline void sql_exec(StoreConnection& c, std::string_view sql) {
  Status done = c.exec(sql);
  ASSERT_TRUE(done) << sql << ": " << done.error().debug_text();
}

inline std::int64_t sql_int(StoreConnection& c, std::string_view sql) {
  auto s = c.prepare(sql);
  EXPECT_TRUE(s) << sql;
  if (!s) return -1;
  auto row = s->step();
  EXPECT_TRUE(row && *row) << sql;
  return row && *row ? s->int_at(0) : -1;
}

// Unlike sql_int this records no failure; the marker text is meant to show up in the caller's
// comparison.
inline std::string sql_text(StoreConnection& c, std::string_view sql) {
  auto s = c.prepare(sql);
  if (!s) return "<prepare failed>";
  auto row = s->step();
  return row && *row ? s->text_at(0) : "<no row>";
}

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_store(file());
    ASSERT_TRUE(opened) << opened.error().debug_text();
    store = *opened;
  }
  std::filesystem::path file() const { return dir / "search.db"; }
  void exec(std::string_view sql) {
    auto c = lock_store(*store);
    sql_exec(*c, sql);
  }
  std::int64_t count(std::string_view sql) {
    auto c = lock_store(*store);
    return sql_int(*c, sql);
  }
  // Adds a file row (and its text when given); returns its id.
  std::int64_t add_file(std::string_view path, std::int64_t size = 10, std::int64_t modified = 1000,
                        std::optional<std::string> text = std::nullopt) {
    auto c = lock_store(*store);
    auto s = c->prepare("INSERT INTO files(path, size, modified, has_text) VALUES (?1, ?2, ?3, ?4)");
    s->bind_text(1, path).bind_int(2, size).bind_int(3, modified);
    if (text) s->bind_int(4, 1); else s->bind_null(4);
    EXPECT_TRUE(s->run());
    // Must be read before the text insert below, and under the same lock, or it could give another
    // row's id.
    const std::int64_t id = sql_int(*c, "SELECT last_insert_rowid()");
    if (text) {
      auto t = c->prepare("INSERT INTO text(rowid, body) VALUES (?1, ?2)");
      EXPECT_TRUE(t->bind_int(1, id).bind_text(2, *text).run());
    }
    return id;
  }

  // Declared before store so that it is destroyed after it: the fixture lets go of the database
  // before its folder is removed.
  ScratchDir dir;
  std::shared_ptr<SearchStore> store;
};

}  // namespace quendral::testing
