/*
 * Runs one full-text query against the store twice, first to count the matches and then to fetch
 * the best ranked ones up to the limit. Both statements share the same folder conditions and bound
 * keys, and the store stays locked across them. Each row becomes a SearchHit with a cleaned
 * snippet, and an error at any step gives an empty result, even if the count was known.
 */
#include "core/store/full_text_search.h"

#include <algorithm>
#include <mutex>

#include "core/text/white_space.h"

namespace quendral {
namespace {

std::string collapse_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (const std::size_t n = white_space_length_at(text, at); n > 0) {
      if (out.empty() || out.back() != ' ') out += ' ';
      at += n;
      // A run counts as one space, however it is made up.
      while (const std::size_t more = white_space_length_at(text, at)) at += more;
      continue;
    }
    out += text[at++];
  }
  return out;
}

// Removes the two characters that the query has excerpt put around matched words.
std::string without_markers(std::string_view snippet) {
  std::string out;
  out.reserve(snippet.size());
  for (char c : snippet)
    if (c != '\x01' && c != '\x02') out += c;
  return out;
}

// The conditions after "text MATCH ?1" and the texts bound to them, from ?2 on.
struct Conditions {
  std::string text;
  std::vector<std::string> keys;
};

// Placeholders are numbered from the keys gathered so far, so text and keys must grow together.
// One withheld folder takes ?2 and ?3, the scope then ?4 to ?7, which leaves ?8 for the limit.
Conditions folder_conditions(SearchStore& store, const std::optional<std::string>& scope) {
  Conditions c;
  std::vector<std::string> withheld;
  {
    std::lock_guard lock(store.withheld_lock);
    withheld = store.withheld_folders;
  }
  for (const auto& folder : withheld) {
    const KeyRange range = path_range_keys(folder);
    const std::size_t n = 2 + c.keys.size();
    c.text += " AND NOT (f.path > ?" + std::to_string(n) + " AND f.path < ?" + std::to_string(n + 1) + ")";
    c.keys.push_back(range.low);
    c.keys.push_back(range.high);
  }
  if (scope) {
    if (auto key = store_path_key(*scope)) {
      const KeyRange range = path_range_keys(*key);
      const std::size_t n = 2 + c.keys.size();
      c.text += " AND ((f.path > ?" + std::to_string(n) + " AND f.path < ?" + std::to_string(n + 1) +
                ") OR (f.path > ?" + std::to_string(n + 2) + " AND f.path < ?" + std::to_string(n + 3) + "))";
      c.keys.push_back(range.low);
      c.keys.push_back(range.high);
      // History rows are stored with "git:" before their path, outside the plain range, so the
      // scope needs a second one.
      c.keys.push_back("git:" + range.low);
      c.keys.push_back("git:" + range.high);
    }
  }
  return c;
}

}  // namespace

SearchHit text_hit_from_row(std::string_view path, std::string_view snippet,
                            const std::optional<std::string>& subject) {
  SearchHit hit;
  hit.path = path.starts_with("git:") ? std::string(path.substr(4)) : std::string(path);
  std::string shown = collapse_white_space(snippet);
  // The markers are ignored in this comparison, since one inside the subject would hide it. A
  // subject "Fix typo" with the snippet "in the readme" gives "Fix typo · in the readme".
  if (path.starts_with("git:") && subject && without_markers(shown).find(*subject) == std::string::npos)
    shown = *subject + " · " + shown;
  hit.snippet = std::move(shown);
  return hit;
}

TextSearch full_text_search(SearchStore& store, std::string_view fts_query, const std::optional<std::string>& scope,
                            std::int64_t limit) {
  auto connection = lock_store(store);
  const Conditions c = folder_conditions(store, scope);
  const auto bind_all = [&](StoreStatement& s) {
    s.bind_text(1, fts_query);
    for (std::size_t i = 0; i < c.keys.size(); ++i) s.bind_text(static_cast<int>(i + 2), c.keys[i]);
  };

  TextSearch found;
  auto count = connection->cached("SELECT count(*) FROM text JOIN files f ON f.id = text.rowid WHERE text MATCH ?1" +
                                  c.text);
  if (!count) return {};
  bind_all(*count);
  auto counted = count->step();
  if (!counted) return {};
  if (*counted) found.count = static_cast<std::uint64_t>(std::max<std::int64_t>(0, count->int_at(0)));

  const std::size_t limit_parameter = 2 + c.keys.size();
  // The third column is the body's first line for history rows and null for others, hence the
  // optional read below.
  auto hits = connection->cached(
      "SELECT f.path, excerpt(text, 0, char(1), char(2), '…', 18), CASE WHEN f.path LIKE 'git:%' THEN "
      "substr(text.body, 1, instr(text.body, char(10)) - 1) END FROM text JOIN files f ON f.id = text.rowid\n"
      "                 WHERE text MATCH ?1" +
      c.text + " ORDER BY rank LIMIT ?" + std::to_string(limit_parameter));
  if (!hits) return {};
  bind_all(*hits);
  hits->bind_int(static_cast<int>(limit_parameter), limit);
  for (;;) {
    auto row = hits->step();
    // A failed step discards the hits read so far, while a false row is the normal end.
    if (!row) return {};
    if (!*row) break;
    found.hits.push_back(text_hit_from_row(hits->text_at(0), hits->text_at(1), hits->optional_text_at(2)));
  }
  return found;
}

}  // namespace quendral
