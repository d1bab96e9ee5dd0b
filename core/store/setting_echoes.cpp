/*
 * Brings stored rows into line with two settings, archive indexing and excluded name patterns,
 * whose last applied values the store remembers. Both entry points take the store lock, compare
 * the new value with the remembered one and return at once when they are equal. Otherwise the row
 * changes run inside one in_vector_transaction call, which is also handed a Clear for the sign
 * index. The remembered value is written last, so a step that fails returns before the setting
 * counts as applied.
 */
#include "core/store/setting_echoes.h"

#include <algorithm>
#include <string_view>

#include "core/index/archive_members.h"
#include "core/store/vector_commit.h"

namespace quendral {
namespace {

// A path after some "/" (or "\") matches the pattern ?1.
#define QUENDRAL_EXCLUDE_MATCH "(path GLOB '*/' || ?1 OR path GLOB '*\\' || ?1)"

// A dot alone is enough: "notes.txt" is a pattern, "node_modules" is not. Other names change no
// rows here, yet they are part of the remembered value.
bool is_file_pattern(std::string_view name) { return name.find_first_of("*?.") != std::string_view::npos; }

// Undoes the joining by line feeds. An empty value gives one empty line, not an empty list;
// is_file_pattern then turns that line away.
std::vector<std::string> echo_lines(std::string_view value) {
  std::vector<std::string> lines;
  for (;;) {
    const std::size_t feed = value.find('\n');
    lines.emplace_back(value.substr(0, feed));
    // Must come before remove_prefix: npos + 1 wraps to 0, and the loop would never end.
    if (feed == std::string_view::npos) return lines;
    value.remove_prefix(feed + 1);
  }
}

// Each ?1 in a statement is the same parameter, so a single bind serves both halves of the match
// however often it occurs.
Status run_with_pattern(StoreConnection& connection, const char* sql, const std::string& pattern) {
  auto statement = connection.prepare(sql);
  if (!statement) return statement.error();
  return statement->bind_text(1, pattern).run();
}

// The last component of a path is a plain name that ends in an archive
// suffix.
bool names_an_archive(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return false;
  return has_index_archive_suffix(name);
}

}  // namespace

Status apply_archives_setting(SearchStore& store, bool archives) {
  const std::string_view value = archives ? "2" : "0";
  auto connection = lock_store(store);
  if (store_meta_get(*connection, "archives").value_or("") == value) return {};
  return in_vector_transaction(store, *connection, SignIndexChange::Clear, [&](StoreConnection& c) -> Status {
    // Text and chunks are found through the files rows, so those rows have to go last.
    Status dropped = c.exec(
        "DELETE FROM text WHERE rowid IN (SELECT id FROM files WHERE inside IS NOT NULL);\n"
        "             DELETE FROM chunks WHERE file IN (SELECT id FROM files WHERE inside IS NOT NULL);\n"
        "             DELETE FROM files WHERE inside IS NOT NULL;");
    if (!dropped) return dropped;
    if (archives) {
      std::vector<std::string> paths;
      {
        // The paths are collected first and the SELECT ends with this block, so files is not
        // updated while it is still being read.
        auto all = c.prepare("SELECT path FROM files");
        if (!all) return all.error();
        for (;;) {
          auto row = all->step();
          if (!row) return row.error();
          if (!*row) break;
          paths.push_back(all->text_at(0));
        }
      }
      for (const std::string& path : paths) {
        if (!names_an_archive(path)) continue;
        auto relist = c.cached("UPDATE files SET modified = -1 WHERE path = ?1");
        if (!relist) return relist.error();
        if (Status done = relist->bind_text(1, path).run(); !done) return done;
      }
    }
    return store_meta_set(c, "archives", value);
  });
}

Status apply_exclude_setting(SearchStore& store, const std::vector<std::string>& names) {
  std::string joined;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) joined += '\n';
    joined += names[i];
  }
  auto connection = lock_store(store);
  const std::string old_value = store_meta_get(*connection, "exclude").value_or("");
  if (old_value == joined) return {};
  const std::vector<std::string> old_lines = echo_lines(old_value);
  auto listed = [](const std::vector<std::string>& list, const std::string& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
  };
  return in_vector_transaction(store, *connection, SignIndexChange::Clear, [&](StoreConnection& c) -> Status {
    for (const std::string& line : old_lines) {
      // Only the difference between the lists is worked on. From "*.log", "*.tmp" to "*.tmp",
      // "*.bak", this loop handles "*.log", the next one "*.bak", and "*.tmp" is left alone.
      if (!is_file_pattern(line) || listed(names, line)) continue;
      if (Status done = run_with_pattern(c, "UPDATE files SET has_text = NULL WHERE has_text = 0 AND " QUENDRAL_EXCLUDE_MATCH, line);
          !done)
        return done;
    }
    for (const std::string& name : names) {
      if (!is_file_pattern(name) || listed(old_lines, name)) continue;
      // The UPDATE must stay last: the first DELETE picks its rows by has_text = 1, which the
      // UPDATE sets to 0.
      for (const char* sql :
           {"DELETE FROM text WHERE rowid IN (SELECT id FROM files WHERE has_text = 1 AND " QUENDRAL_EXCLUDE_MATCH ")",
            "DELETE FROM chunks WHERE file IN (SELECT id FROM files WHERE " QUENDRAL_EXCLUDE_MATCH ")",
            "DELETE FROM positions WHERE file IN (SELECT id FROM files WHERE " QUENDRAL_EXCLUDE_MATCH ")",
            "UPDATE files SET has_text = 0, embedded = NULL WHERE has_text = 1 AND " QUENDRAL_EXCLUDE_MATCH})
        if (Status done = run_with_pattern(c, sql, name); !done) return done;
    }
    return store_meta_set(c, "exclude", joined);
  });
}

#undef QUENDRAL_EXCLUDE_MATCH

}  // namespace quendral
