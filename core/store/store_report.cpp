/*
 * Examines a search store file and describes it as titled sections of labelled rows.
 * `store_diagnostics` checks the file, opens it read-only and gathers the numbers into a
 * StoreReport; `store_disk_report` turns such a report into rows, and `store_file_report` does
 * both for a path. A file that cannot be opened, is no SQLite database or lacks a needed table
 * gives an error. Past those checks a query that fails leaves its number at zero or its list short
 * or empty, so the rest of the report still appears.
 */
#include "core/store/store_report.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>

#include "core/base/ascii_case.h"
#include "core/index/name_index_file.h"
#include "core/platform/regular_file.h"
#include "core/platform/dates_labels.h"
#include "core/store/search_store.h"
#include "core/platform/regular_file.h"
#include "core/store/store_connection.h"

namespace quendral {
namespace {

// The length is given because a view made from the literal alone would stop before the zero byte,
// at 15 characters, and never equal a 16-byte header.
constexpr std::string_view kSqliteHeader("SQLite format 3\0", 16);

Status check_sqlite_header(const std::filesystem::path& file) {
  // The header is checked before SQLite sees the file, since SQLite would take an empty file for a
  // database without tables.
  auto opened = open_regular(file.string());
  if (!opened) return std::move(opened).error();
  char header[16];
  const std::size_t got = read_file_at(*opened, 0, header, sizeof header);
  if (got < sizeof header) return Error::message("store.short_file", {{"path", file.string()}});
  if (std::string_view(header, sizeof header) != kSqliteHeader)
    return Error::message("store.not_database");
  return {};
}

std::uint64_t count_of(StoreConnection& connection, std::string_view sql, std::optional<std::int64_t> bound = {}) {
  auto statement = connection.prepare(sql);
  // A query that fails, gives no row or gives a negative number counts as 0, so callers cannot
  // tell a failure from a true zero.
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
  // A missing key and a NULL value both read as none, but an empty text is returned as it is, so
  // callers check for that themselves.
  if (!row || !*row || statement->is_null(0)) return std::nullopt;
  return statement->text_at(0);
}

std::string part_of(std::string name) {
  while (name.starts_with("sqlite_autoindex_")) name.erase(0, 17);
  // The name may be a table's or an index's. "sqlite_autoindex_files_1" has lost its 17-character
  // prefix by now and counts as "files", and "chunks" counts as "vectors". An index with a name of
  // its own is placed by that name, not by its table.
  if (name.size() < 4) return "rest";
  if (name.starts_with("text")) return "text";
  if (name.starts_with("chunks")) return "vectors";
  if (name.starts_with("hashes")) return "hashes";
  if (name.starts_with("files")) return "files";
  return "rest";
}

Message part_label(std::string_view part) {
  if (part == "text") return Message("disk.report.part_text");
  if (part == "vectors") return Message("disk.report.part_vectors");
  if (part == "hashes") return Message("disk.report.part_hashes");
  if (part == "files") return Message("disk.report.part_files");
  return Message("disk.report.part_rest");
}

void add_count_row(ReportSection& section, Message label, std::uint64_t n) {
  if (n > 0) section.rows.push_back(ReportRow{std::move(label), {Message::as_is(std::to_string(n))}});
}

}  // namespace

bool starts_as_sqlite(const std::filesystem::path& file) {
  // Any failure, a file under 16 bytes included, answers false. True speaks only for the header:
  // whether the tables are those of a search store is left to `store_diagnostics`.
  const auto opened = open_regular_file(file.string());
  if (!opened) return false;
  char header[16];
  return read_file_at(*opened, 0, header, sizeof header) == sizeof header &&
         std::string_view(header, sizeof header) == kSqliteHeader;
}

DiskReport store_disk_report(const StoreReport& store, const std::filesystem::path& path, std::uint64_t size,
                             bool live) {
  // The kinds and errors sections always appear, with a "none" row when empty, while the section
  // of part sizes is left out when there are none.
  DiskReport report;
  report.item = "store";
  report.live = live;

  ReportSection summary{Message("disk.report.store_title"), {}};
  summary.rows.push_back(ReportRow{
      Message("disk.report.files"),
      {Message("disk.report.files_value", {{"known", std::to_string(store.files_known)}, {"read", std::to_string(store.files_read)}})}});
  add_count_row(summary, Message("disk.report.commits"), store.commits);
  add_count_row(summary, Message("disk.report.in_archives"), store.read_inside_archives);
  add_count_row(summary, Message("disk.report.without_text"), store.without_text);
  add_count_row(summary, Message("disk.report.cloud_only"), store.cloud_only);
  add_count_row(summary, Message("disk.report.waiting"), store.waiting_to_read);
  // Vectors without a recorded model still get their row, so either sign is enough to show it.
  if (!store.meaning_model.empty() || store.passage_vectors > 0) {
    summary.rows.push_back(ReportRow{Message("disk.report.vectors"),
                                     {Message("disk.report.vectors_value",
                                              {{"passages", std::to_string(store.passage_vectors)},
                                               {"files", std::to_string(store.files_with_vectors)}})}});
    if (!store.meaning_model.empty())
      summary.rows.push_back(ReportRow{Message("disk.report.model"), {Message::as_is(store.meaning_model)}});
    if (store.vectors_waiting > 0 || store.vectors_changing > 0)
      summary.rows.push_back(ReportRow{Message("disk.report.vectors_waiting"),
                                       {Message("disk.report.vectors_waiting_value",
                                                {{"waiting", std::to_string(store.vectors_waiting)},
                                                 {"changing", std::to_string(store.vectors_changing)}})}});
  }
  if (store.read_at)
    summary.rows.push_back(
        ReportRow{Message("disk.report.read_at"), {Message::as_is(format_date_time_minutes(*store.read_at))}});
  summary.rows.push_back(ReportRow{Message("disk.report.size"), {size_message(size)}});
  summary.rows.push_back(store_location_row(path, live, search_store_path()));
  report.sections.push_back(std::move(summary));

  ReportSection kinds{Message("disk.report.kinds"), {}};
  for (const auto& [kind, n] : store.kinds)
    kinds.rows.push_back(ReportRow{kind.empty() ? Message("disk.report.no_extension") : Message::as_is(kind),
                                   {Message::as_is(std::to_string(n))}});
  if (kinds.rows.empty()) kinds.rows.push_back(ReportRow{Message("disk.report.none"), {}});
  report.sections.push_back(std::move(kinds));

  if (!store.part_sizes.empty()) {
    ReportSection parts{Message("disk.report.parts"), {}};
    for (const auto& [part, bytes] : store.part_sizes)
      parts.rows.push_back(ReportRow{part_label(part), {size_message(bytes)}});
    report.sections.push_back(std::move(parts));
  }

  ReportSection errors{Message("disk.report.errors"), {}};
  for (const StoreErrorRow& error : store.latest_errors) {
    // A negative time becomes 0, because the conversion to unsigned would turn it into a huge
    // date.
    const std::uint64_t at = error.at > 0 ? static_cast<std::uint64_t>(error.at) : 0;
    ReportRow row{Message::as_is(format_date_time_minutes(at)), {}};
    if (error.path) row.value.push_back(Message::as_is(*error.path + ": "));
    row.value.push_back(Message::as_is(error.what));
    errors.rows.push_back(std::move(row));
  }
  if (errors.rows.empty()) errors.rows.push_back(ReportRow{Message("disk.report.none"), {}});
  report.sections.push_back(std::move(errors));
  return report;
}

Result<DiskReport> store_file_report(const std::filesystem::path& path) {
  auto store = store_diagnostics(path);
  if (!store) return std::move(store).error();
  // The report is marked live when `path` is the file at `search_store_path()`.
  return store_disk_report(*store, path, size_with_journal(path), same_store_file(path, search_store_path()));
}

std::string report_kind_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // Only the last component counts, and a dot at its start makes no extension: "a.d/README" and
  // ".profile" give an empty kind, "x/Scan.PDF" gives "pdf" and "b.tar.gz" gives "gz".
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
  // These tables mark the database as a search store. "errors" is not among them, so a store
  // without it is still reported.
  for (const char* needed : {"files", "text", "chunks", "meta", "hashes"})
    if (!tables.contains(needed)) return Error::message("store.not_search_store");

  StoreReport report;
  // In `has_text`, 1 means read, 0 no text and NULL not read yet. Commits are the rows whose path
  // starts with "git:". This count leaves out commits and archive contents, whereas the next takes
  // every row with text, those included.
  report.files_known = count_of(db, "SELECT count(*) FROM files WHERE path NOT LIKE 'git:%' AND inside IS NULL");
  report.files_read = count_of(db, "SELECT count(*) FROM files WHERE has_text = 1");
  report.commits = count_of(db, "SELECT count(*) FROM files WHERE path LIKE 'git:%'");
  report.read_inside_archives = count_of(db, "SELECT count(*) FROM files WHERE has_text = 1 AND inside IS NOT NULL");
  report.without_text = count_of(db, "SELECT count(*) FROM files WHERE has_text = 0 AND cloud IS NULL");
  report.cloud_only = count_of(db, "SELECT count(*) FROM files WHERE cloud = 1");
  report.waiting_to_read = count_of(db, "SELECT count(*) FROM files WHERE has_text IS NULL");
  report.passage_vectors = count_of(db, "SELECT count(*) FROM chunks WHERE file > 0");
  // A file marked 1 counts by its mark alone; one marked 2 or 3 counts only while it has rows in
  // `chunks`.
  report.files_with_vectors = count_of(db,
                                       "SELECT count(*) FROM files f WHERE embedded = 1 OR (embedded IN (2, 3) AND "
                                       "EXISTS (SELECT 1 FROM chunks c WHERE c.file = f.id))");
  report.meaning_model = meta_text(db, "meaning_model").value_or("");
  // An empty value is ruled out first, since the loop would accept it as the number 0. One
  // character that is not a digit leaves `read_at` unset, and the report then has no such row.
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
    // A file counts as waiting once unchanged for 300 seconds or settled at its present time. With
    // the clock at 1000 the limit is 700: a file modified at 650 waits, one modified at 900 waits
    // if `settled` is 900 and is otherwise changing. IS NOT in the second query makes a NULL
    // `settled` count as different, where <> would drop the row from both counts.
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
    // The map yields the kinds in order of name, and the stable sort keeps that order among equal
    // counts: md 2, pdf 5, txt 2 becomes pdf, md, txt.
    report.kinds.assign(kinds.begin(), kinds.end());
    std::stable_sort(report.kinds.begin(), report.kinds.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
  }
  if (tables.contains("errors")) {
    // Descending rowid puts the most recently numbered rows first, and the ten taken keep that
    // order in the report.
    if (auto errors = db.prepare("SELECT at, path, what FROM errors ORDER BY rowid DESC LIMIT 10")) {
      for (;;) {
        auto row = errors->step();
        if (!row || !*row) break;
        report.latest_errors.push_back({errors->int_at(0), errors->optional_text_at(1), errors->text_at(2)});
      }
    }
  }
  // The dbstat table exists only where SQLite was built with it. Elsewhere the prepare fails,
  // `part_sizes` stays empty and the report has no parts section.
  if (auto sizes = db.prepare("SELECT name, sum(pgsize) FROM dbstat GROUP BY name")) {
    std::map<std::string, std::uint64_t> bytes{{"text", 0}, {"vectors", 0}, {"hashes", 0}, {"files", 0}, {"rest", 0}};
    for (;;) {
      auto row = sizes->step();
      if (!row || !*row) break;
      const std::int64_t n = sizes->int_at(1);
      bytes[part_of(sizes->text_at(0))] += n > 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    // The parts are listed in this fixed order, not the map's alphabetical one, and a part without
    // pages is listed with 0 bytes.
    for (const char* part : {"text", "vectors", "hashes", "files", "rest"}) report.part_sizes.emplace_back(part, bytes[part]);
  }
  return report;
}

}  // namespace quendral
