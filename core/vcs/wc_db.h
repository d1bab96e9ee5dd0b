#pragma once
// A Subversion working copy's database, .svn/wc.db, read without svn. The
// file comes from the user's disk and may have been made by anybody: it is
// opened read-only and immutable (no lock, no journal, nothing written),
// with SQLite's defensive mode on and the schema untrusted, 2 seconds of
// work for the whole life of the connection, and `nodes` and `actual_node`
// checked to be real tables.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

struct sqlite3;

namespace quendral::vcs {

class WcDb {
 public:
  WcDb(const WcDb&) = delete;
  WcDb& operator=(const WcDb&) = delete;
  ~WcDb();
  sqlite3* handle() const { return db_; }

 private:
  friend std::unique_ptr<WcDb> open_wc_db(const std::filesystem::path& path);
  WcDb() = default;
  sqlite3* db_ = nullptr;
  std::chrono::steady_clock::time_point opened_;
  static int progress(void* self);
};

// The connection, or nothing when the file does not open, a hardening
// setting fails or the schema check fails.
std::unique_ptr<WcDb> open_wc_db(const std::filesystem::path& path);

// The "file:" URI the database is opened by.
std::string wc_db_uri(std::string_view path);

// The repository root URL of the working copy whose top folder is `root`:
// its .svn/wc.db must be a regular file (a link is not followed), and the
// database must name exactly one repository.
std::optional<std::string> svn_repository_root(const std::filesystem::path& root);

struct BaseNode {
  std::string repos_path;
  std::int64_t revision = 0;
};
// The BASE layer (op_depth 0) of `relpath`; an error when there is none.
Result<BaseNode> svn_base_node(const WcDb& db, const std::string& relpath);

// Empty, or names separated by single "/", none "." or "..", no "\" or NUL.
bool is_clean_relpath(std::string_view path);

// One row of `nodes` as the status reader takes it.
struct WcNodeRow {
  std::string local_relpath;
  std::int64_t op_depth = 0;
  std::string presence;
  std::string kind;
  std::optional<std::int64_t> translated_size;
  std::optional<std::int64_t> last_mod_time;
  std::optional<std::string> checksum;
  std::optional<std::string> properties;
  std::optional<std::string> repos_path;
  std::optional<std::int64_t> revision;
};
// Every row of `nodes` by path and layer (at most 1,000,000), rows of other
// types passed over; false when the query cannot start.
bool read_wc_nodes(const WcDb& db, const std::function<void(WcNodeRow&&)>& row);

struct WcActualRow {
  std::string local_relpath;
  std::optional<std::string> properties;
  bool conflicted = false;
};
bool read_wc_actual(const WcDb& db, const std::function<void(WcActualRow&&)>& row);

}  // namespace quendral::vcs
