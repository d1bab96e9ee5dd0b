/*
 * Queues long embedded files for the meaning pass again after their kind is cut into passages
 * differently, and tells kinds of files apart by extension. The kind comes in as a path test and a
 * margin; matching files get their embedded column cleared, page by page, and the mark goes into
 * the meta table last. A call that finds the mark returns without reading file rows.
 */
#include "core/store/passage_marks.h"

#include <array>
#include <string>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/store/version_marks.h"

namespace quendral {
namespace {

constexpr std::int64_t kTextBound = 4194304;
constexpr std::int64_t kPage = 2000;

struct PassageCandidate {
  std::int64_t id = 0;
  std::string path;
  bool near_bound = false;
};

bool extension_among(std::string_view path, std::initializer_list<std::string_view> names) {
  const auto extension = path_extension(path);
  if (!extension) return false;
  const std::string lowered = ascii_lower(*extension);
  for (std::string_view name : names)
    if (lowered == name) return true;
  return false;
}

}  // namespace

// The result is a view into `path` and lives no longer than it. "a/b.tar.gz" gives "gz",
// ".profile" and "dir/" give none, and "name." gives an empty extension, not none.
std::optional<std::string_view> path_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

bool is_document_file(std::string_view path) {
  const auto extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return false;
  return extension_among(path, {"docx", "docm", "dotx", "xlsx", "xlsm", "xlsb", "pptx", "ppsx", "potx", "epub",
                                "html", "odt", "ott", "xls", "ods", "odp", "htm", "xhtml"});
}

bool is_xls_workbook(std::string_view path) { return extension_among(path, {"xls", "xlsb"}); }

bool is_book_or_page(std::string_view path) {
  const auto extension = path_extension(path);
  if (!extension || !is_valid_utf8(*extension)) return false;
  return extension_among(path, {"epub", "html", "xhtml", "htm"});
}

// Takes the store lock itself, once a page, so the caller must not hold it. An error returns
// before the mark is written, and the next call starts again from id 0.
Status apply_passages_setting(SearchStore& store, std::string_view key, std::int64_t margin,
                              const PathTest& concerns) {
  {
    auto connection = lock_store(store);
    if (version_mark_matches(store_meta_get(*connection, key).value_or(""), "1")) return {};
  }
  std::int64_t last_id = 0;
  for (;;) {
    auto connection = lock_store(store);
    std::vector<PassageCandidate> page;
    {
      // The cast makes length() count bytes, not characters: with a margin of 1,000, texts of
      // 4,193,304 bytes or more qualify. Paging by id instead of by offset skips no file when an
      // update takes earlier rows out of `embedded = 1`.
      auto query = connection->prepare(
          "SELECT f.id, f.path, length(CAST(t.body AS BLOB)) + ?1 >= ?2 FROM files f JOIN text t ON t.rowid = f.id "
          "WHERE f.embedded = 1 AND f.id > ?3 ORDER BY f.id LIMIT ?4");
      if (!query) return query.error();
      query->bind_int(1, margin).bind_int(2, kTextBound).bind_int(3, last_id).bind_int(4, kPage);
      for (;;) {
        auto row = query->step();
        if (!row) return row.error();
        if (!*row) break;
        page.push_back({query->int_at(0), query->text_at(1), query->int_at(2) != 0});
      }
    }
    if (page.empty()) break;
    last_id = page.back().id;
    Status done = in_transaction(*connection, [&](StoreConnection& c) -> Status {
      for (const PassageCandidate& file : page) {
        if (!file.near_bound || !concerns(file.path)) continue;
        auto update = c.cached("UPDATE files SET embedded = NULL WHERE id = ?1");
        if (!update) return update.error();
        if (Status ran = update->bind_int(1, file.id).run(); !ran) return ran;
      }
      return {};
    });
    if (!done) return done;
  }
  auto connection = lock_store(store);
  return store_meta_set(*connection, key, "1");
}

}  // namespace quendral
