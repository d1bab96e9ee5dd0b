#include "core/store/store_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "core/base/ascii_case.h"
#include "core/store/search_store.h"
#include "core/platform/regular_file.h"
#include "core/store/store_connection.h"

namespace quendral {
namespace {

Status check_sqlite_header(const std::filesystem::path& file) {
  auto opened = open_regular(file.string());
  if (!opened) return std::move(opened).error();
  char header[16];
  const std::size_t got = read_file_at(*opened, 0, header, sizeof header);
  if (got < sizeof header) return Error::message("store.short_file", {{"path", file.string()}});
  if (std::string_view(header, sizeof header) != std::string_view("SQLite format 3\0", 16))
    return Error::message("store.not_database");
  return {};
}

std::uint64_t count_of(StoreConnection& connection, std::string_view sql, std::optional<std::int64_t> bound = {}) {
  auto statement = connection.prepare(sql);
  if (!statement) return 0;
  if (bound) statement->bind_int(1, *bound);
  auto row = statement->step();
  if (!row || !*row) return 0;
  const std::int64_t n = statement->int_at(0);
  return n > 0 ? static_cast<std::uint64_t>(n) : 0;
}

std::optional<std::string> meta_text(StoreConnection& connection, std::string_view key) {
  auto statement = connection.prepare("SELECT value FROM meta WHERE key = ?1");
  if (!statement) return std::nullopt;
  statement->bind_text(1, key);
  auto row = statement->step();
  if (!row || !*row || statement->is_null(0)) return std::nullopt;
  return statement->text_at(0);
}

std::string part_of(std::string name) {
  while (name.starts_with("sqlite_autoindex_")) name.erase(0, 17);
  if (name.size() < 4) return "rest";
  if (name.starts_with("text")) return "text";
  if (name.starts_with("chunks")) return "vectors";
  if (name.starts_with("hashes")) return "hashes";
  if (name.starts_with("files")) return "files";
  return "rest";
}

}  // namespace

std::string report_kind_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return ascii_lower(name.substr(dot + 1));
}

Result<StoreReport> store_diagnostics(const std::filesystem::path& file) {
  if (Status header = check_sqlite_header(file); !header) return header.error();
  auto opened = StoreConnection::open(file, StoreConnection::Mode::ReadOnly);
  if (!opened) return opened.error();
  StoreConnection& db = *opened;
  std::set<std::string> tables;
  {
    auto names = db.prepare("SELECT name FROM sqlite_master WHERE type = 'table'");
    if (!names) return names.error();
    for (;;) {
      auto row = names->step();
      if (!row) return row.error();
      if (!*row) break;
      tables.insert(names->text_at(0));
    }
  }
  for (const char* needed : {"files", "text", "chunks", "meta", "hashes"})
    if (!tables.contains(needed)) return Error::message("store.not_search_store");

  StoreReport report;
  report.files_known = count_of(db, "SELECT count(*) FROM files WHERE path NOT LIKE 'git:%' AND inside IS NULL");
  report.files_read = count_of(db, "SELECT count(*) FROM files WHERE has_text = 1");
  report.commits = count_of(db, "SELECT count(*) FROM files WHERE path LIKE 'git:%'");
  report.read_inside_archives = count_of(db, "SELECT count(*) FROM files WHERE has_text = 1 AND inside IS NOT NULL");
  report.without_text = count_of(db, "SELECT count(*) FROM files WHERE has_text = 0 AND cloud IS NULL");
  report.cloud_only = count_of(db, "SELECT count(*) FROM files WHERE cloud = 1");
  report.waiting_to_read = count_of(db, "SELECT count(*) FROM files WHERE has_text IS NULL");
  report.passage_vectors = count_of(db, "SELECT count(*) FROM chunks WHERE file > 0");
  report.files_with_vectors = count_of(db,
                                       "SELECT count(*) FROM files f WHERE embedded = 1 OR (embedded IN (2, 3) AND "
                                       "EXISTS (SELECT 1 FROM chunks c WHERE c.file = f.id))");
  report.meaning_model = meta_text(db, "meaning_model").value_or("");
  if (auto read_at = meta_text(db, "read_at"); read_at && !read_at->empty()) {
    std::uint64_t value = 0;
    bool number = true;
    for (char c : *read_at) {
      if (c < '0' || c > '9') {
        number = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (number) report.read_at = value;
  }
  if (!report.meaning_model.empty()) {
    const std::int64_t settle_from = std::max<std::int64_t>(store_now_seconds() - 300, 0);
    report.vectors_waiting = count_of(db,
                                      "SELECT count(*) FROM files WHERE has_text = 1 AND embedded IS NULL AND "
                                      "(modified <= ?1 OR settled = modified)",
                                      settle_from);
    report.vectors_changing = count_of(db,
                                       "SELECT count(*) FROM files WHERE has_text = 1 AND embedded IS NULL AND "
                                       "modified > ?1 AND settled IS NOT modified",
                                       settle_from);
  }
  {
    std::map<std::string, std::uint64_t> kinds;
    if (auto paths = db.prepare("SELECT path FROM files WHERE has_text = 1 AND path NOT LIKE 'git:%'")) {
      for (;;) {
        auto row = paths->step();
        if (!row || !*row) break;
        if (!paths->is_text(0)) continue;
        ++kinds[report_kind_of(paths->text_at(0))];
      }
    }
    report.kinds.assign(kinds.begin(), kinds.end());
    std::stable_sort(report.kinds.begin(), report.kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
  }
  if (tables.contains("errors")) {
    if (auto errors = db.prepare("SELECT at, path, what FROM errors ORDER BY rowid DESC LIMIT 10")) {
      for (;;) {
        auto row = errors->step();
        if (!row || !*row) break;
        report.latest_errors.push_back({errors->int_at(0), errors->optional_text_at(1), errors->text_at(2)});
      }
    }
  }
  if (auto sizes = db.prepare("SELECT name, sum(pgsize) FROM dbstat GROUP BY name")) {
    std::map<std::string, std::uint64_t> bytes{{"text", 0}, {"vectors", 0}, {"hashes", 0}, {"files", 0}, {"rest", 0}};
    for (;;) {
      auto row = sizes->step();
      if (!row || !*row) break;
      const std::int64_t n = sizes->int_at(1);
      bytes[part_of(sizes->text_at(0))] += n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    for (const char* part : {"text", "vectors", "hashes", "files", "rest"}) report.part_sizes.emplace_back(part, bytes[part]);
  }
  return report;
}

}  // namespace quendral
