/*
 * Answers one find by gathering hits from several searches and sharing them out into groups.
 * handle_find looks up names first, then runs a strict text query, a looser one if that gave
 * little, and the search by meaning. The text and meaning hits go into one FindLists, which the
 * three scoring functions read to fill groups that do not overlap and to order each by fused rank.
 * Scores come from positions in those lists, so the path index has to be made again once both are
 * complete.
 */
#include "core/store/find_request.h"

#include <algorithm>
#include <mutex>

#include "core/base/utf8.h"
#include "core/places/place_registry.h"
#include "core/index/name_search.h"
#include "core/index/path_components.h"
#include "core/store/full_text_search.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

constexpr float kFusionK = 60.0f;
constexpr float kFirstPassWeight = 1.0f;
constexpr float kWiderPassWeight = 0.0f;
// The first text hit scores 1/61 and the first meaning hit 2/61, so a path leading both lists gets
// 3/61. A hit found by meaning alone beats the best text-only hit until index 61, where 2/122
// equals 1/61.
constexpr float kMeaningWeight = 2.0f;

// A passage shown as a snippet: its words, at most 24 of them.
std::string passage_snippet(std::string_view passage) {
  const auto words = split_at_white_space(passage);
  std::string out;
  // A passage of exactly 24 words is shown whole; from 25 on, the first 24 are followed by an
  // ellipsis.
  const std::size_t shown = words.size() >= 25 ? 24 : words.size();
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ' ';
    out += words[i];
  }
  if (words.size() >= 25) out += " …";
  return out;
}

// Judges by the path alone, because text_hit_from_row has already taken the "git:" mark off.
bool in_git_place(const SearchHit& hit) { return in_history_place(hit.path); }

std::optional<std::size_t> position_of(const std::vector<SearchHit>& list, std::string_view path) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_path(list[i].path, path)) return i;
  return std::nullopt;
}

// Scans the list until index_find_lists has run and uses the map afterwards, so a hit added after
// that must be entered in the map too.
std::optional<std::size_t> text_position(const FindLists& lists, std::string_view path) {
  if (!lists.indexed) return position_of(lists.text, path);
  auto it = lists.text_positions.find(path_comparison_key(path));
  if (it == lists.text_positions.end()) return std::nullopt;
  return it->second;
}

std::optional<std::size_t> about_position(const FindLists& lists, std::string_view path) {
  if (!lists.indexed) return position_of(lists.about, path);
  auto it = lists.about_positions.find(path_comparison_key(path));
  if (it == lists.about_positions.end()) return std::nullopt;
  return it->second;
}

// Scores the hits, orders them by score (equal scores keep their order) and
// cuts them to rows; the total is the caller's.
std::vector<SearchHit> ranked(const FindLists& lists, std::vector<SearchHit> hits, std::uint64_t rows) {
  std::vector<std::pair<float, SearchHit>> scored;
  scored.reserve(hits.size());
  for (auto& hit : hits) {
    // Scored before the move, which may leave hit.path empty.
    const float score = fused_rank_score(lists, hit.path);
    scored.emplace_back(score, std::move(hit));
  }
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<SearchHit> out;
  for (auto& [score, hit] : scored) {
    if (out.size() >= rows) break;
    out.push_back(std::move(hit));
  }
  return out;
}

// Accepts a scope inside a read folder and also one that contains a read folder, since part of it
// can then be searched. With no read folders the answer is false.
bool scope_is_read(std::string_view scope, const std::vector<std::string>& read_folders) {
  for (const auto& folder : read_folders)
    if (path_lies_in(scope, folder) || path_lies_in(folder, scope)) return true;
  return false;
}

// Puts model files ahead of the name hits and leaves out a name hit whose file is already among
// them. The models are not cut to rows, and names only fill what is left: with 10 rows, 3 models
// leave space for 7 names, while 12 models give 12 hits and no names.
FindGroup names_group(const SharedNameIndex& names, std::string_view text, const FindRequest& request,
                      QueryShape shape, const FindSources& sources) {
  const std::optional<std::string_view> scope =
      request.scope ? std::optional<std::string_view>(*request.scope) : std::nullopt;
  NameResults found = handle_name_search(names, text, scope, request.rows);
  std::vector<SearchHit> models;
  if (shape != QueryShape::Pattern && sources.model_files) models = sources.model_files(text, request.scope, request.rows);
  FindGroup group;
  group.total = found.total + models.size();
  const std::size_t keep = std::max<std::uint64_t>(request.rows, models.size());
  group.hits = models;
  for (auto& hit : found.hits) {
    if (group.hits.size() >= keep) break;
    const bool is_model = std::any_of(models.begin(), models.end(),
                                      [&](const SearchHit& m) { return same_path(m.path, hit.path); });
    if (!is_model) group.hits.push_back(std::move(hit));
  }
  if (group.hits.size() > keep) group.hits.resize(keep);
  return group;
}

}  // namespace

std::vector<std::string> text_words(std::string_view text) {
  std::vector<std::string> words;
  for (std::string_view piece : split_at_white_space(text)) {
    std::string word;
    // The query builders put each word between double quotes, so a quote left inside would end the
    // quoted string early.
    for (char c : piece)
      if (c != '"') word += c;
    if (!word.empty()) words.push_back(std::move(word));
  }
  return words;
}

// Quoting makes the full-text engine take operators such as OR as plain words. Phrases separated
// by a space must all match, and the star after the last closing quote makes that word a prefix.
std::string first_pass_query(const std::vector<std::string>& words) {
  std::string query;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) query += ' ';
    query += '"' + words[i] + '"';
  }
  if (!words.empty()) query += '*';
  return query;
}

std::optional<std::string> wider_pass_query(const std::vector<std::string>& words) {
  std::string query;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Length is counted in characters, not bytes: "été" takes 5 bytes but has 3 characters, so it
    // is left out.
    if (to_code_points(words[i]).size() < 4) continue;
    if (!query.empty()) query += " OR ";
    query += '"' + words[i] + '"';
    // Only the last word typed may be unfinished. If it is too short and was skipped, no word gets
    // the star: apple tree of gives "apple" OR "tree".
    if (i + 1 == words.size()) query += '*';
  }
  if (query.empty()) return std::nullopt;
  return query;
}

void index_find_lists(FindLists& lists) {
  lists.text_positions.clear();
  lists.about_positions.clear();
  // emplace keeps an existing entry, so a path listed twice is known by its first, better
  // position.
  for (std::size_t i = 0; i < lists.text.size(); ++i) lists.text_positions.emplace(path_comparison_key(lists.text[i].path), i);
  for (std::size_t i = 0; i < lists.about.size(); ++i)
    lists.about_positions.emplace(path_comparison_key(lists.about[i].path), i);
  lists.indexed = true;
}

float fused_rank_score(const FindLists& lists, std::string_view path) {
  float score = 0.0f;
  if (auto r1 = text_position(lists, path)) {
    // Positions from first_count on belong to the wider pass, whose weight of zero leaves such a
    // hit ranked by meaning alone.
    const float weight = *r1 < lists.first_count ? kFirstPassWeight : kWiderPassWeight;
    score += weight / (static_cast<float>(*r1) + kFusionK + 1.0f);
  }
  if (auto r2 = about_position(lists, path))
    score += kMeaningWeight / (static_cast<float>(*r2) + kFusionK + 1.0f);
  return score;
}

bool keep_text_hit(const FindLists& lists, std::size_t index) {
  if (lists.about.empty() || index < lists.first_count) return true;
  return about_position(lists, lists.text[index].path).has_value();
}

FindGroup score_text_hits(const FindLists& lists, const std::vector<SearchHit>& kept, std::uint64_t rows,
                          std::uint64_t count, std::uint64_t history_in_text, bool wider_added) {
  std::vector<SearchHit> hits;
  for (const auto& hit : kept)
    if (!in_git_place(hit)) hits.push_back(hit);
  FindGroup group;
  group.total = hits.size();
  // The list is cut at the search limit while count is not, so the larger number is shown. With
  // count 120, 5 history hits and 35 others listed, the total is 115. The comparison keeps the
  // unsigned subtraction from wrapping. Once wider hits were added, count no longer describes the
  // list, and the kept hits are counted instead.
  if (!wider_added) group.total = std::max<std::uint64_t>(group.total, count > history_in_text ? count - history_in_text : 0);
  group.hits = ranked(lists, std::move(hits), rows);
  return group;
}

// Leaves out paths the text search also found. None is lost by that, since keep_text_hit keeps
// each text hit that the search by meaning found too.
FindGroup score_about_hits(const FindLists& lists, std::uint64_t rows) {
  std::vector<SearchHit> hits;
  for (const auto& hit : lists.about)
    if (!text_position(lists, hit.path) && !in_git_place(hit)) hits.push_back(hit);
  FindGroup group;
  group.total = hits.size();
  group.hits = ranked(lists, std::move(hits), rows);
  return group;
}

FindGroup score_history_hits(const FindLists& lists, const std::vector<SearchHit>& kept, std::uint64_t rows,
                             std::uint64_t history_in_text) {
  std::vector<SearchHit> hits;
  for (const auto& hit : kept)
    if (in_git_place(hit)) hits.push_back(hit);
  for (const auto& hit : lists.about)
    if (in_git_place(hit) && !text_position(lists, hit.path)) hits.push_back(hit);
  FindGroup group;
  group.total = std::max<std::uint64_t>(history_in_text, hits.size());
  group.hits = ranked(lists, std::move(hits), rows);
  return group;
}

FindAnswer handle_find(const SharedNameIndex& names, StoreOrOff store_or_off,
                       const std::vector<std::string>& read_folders, const FindRequest& request,
                       const FindSources& sources) {
  QueryKind kind = request.kind;
  std::string text = request.query;
  // A mode written in the query itself overrides the kind in the request, and only the rest is
  // searched for.
  if (auto mode = split_query_mode(request.query)) {
    kind = mode->kind;
    text = std::move(mode->rest);
  }
  FindAnswer answer;
  if (kind == QueryKind::Ask || trim_white_space(text).empty()) return answer;
  const QueryShape shape = query_shape(text);

  if (kind_includes_names(kind)) answer.names = names_group(names, text, request, shape, sources);
  // A pattern is matched against names only, so a search of all kinds ends here for it.
  if (kind == QueryKind::Names || (kind == QueryKind::All && shape == QueryShape::Pattern)) return answer;

  if (const auto* off = std::get_if<FindOff>(&store_or_off)) {
    answer.off.push_back(*off);
    return answer;
  }
  SearchStore& store = *std::get<SearchStore*>(store_or_off);
  // The names already found stay in the answer; only the searches inside files are given up.
  if (request.scope && !scope_is_read(*request.scope, read_folders)) {
    answer.off.push_back(FindOff{FindOffReason::NotRead, *request.scope});
    return answer;
  }
  const std::uint64_t rows = request.rows;
  // Fetches four times the rows, 200 for 50, because hits are later dropped or moved to other
  // groups. At 2^62 rows the product would wrap to 0, so -1 is passed, which SQLite takes as no
  // limit.
  const std::int64_t limit = rows >= (std::uint64_t{1} << 62) ? -1 : static_cast<std::int64_t>(rows * 4);
  const auto full = [&](std::size_t n) { return limit >= 0 && n >= static_cast<std::uint64_t>(limit); };

  FindLists lists;
  std::uint64_t count = 0;
  bool wider_added = false;
  if (kind != QueryKind::About) {
    const auto words = text_words(text);
    if (!words.empty()) {
      TextSearch first = full_text_search(store, first_pass_query(words), request.scope, limit);
      count = first.count;
      lists.text = std::move(first.hits);
      // Has to be set before wider hits are appended, as it marks where the first pass ends.
      lists.first_count = lists.text.size();
      const auto wider_query = wider_pass_query(words);
      // With a single word the wider query could only repeat the first one.
      if (lists.text.size() < 10 && words.size() > 1 && wider_query) {
        // The store lock is let go between the two passes.
        TextSearch wider = full_text_search(store, *wider_query, request.scope, limit);
        count = std::max(count, wider.count);
        index_find_lists(lists);
        for (auto& hit : wider.hits) {
          if (full(lists.text.size())) break;
          // Records the path at the index it is about to take, so this must come before push_back.
          // A path already listed is refused and keeps its first-pass position.
          if (!lists.text_positions.emplace(path_comparison_key(hit.path), lists.text.size()).second) continue;
          lists.text.push_back(std::move(hit));
          wider_added = true;
        }
      }
    }
  }

  if (!store.meaning_on.load()) {
    answer.off.push_back(FindOff{FindOffReason::MeaningOff, std::nullopt});
  } else if (request.about_later) {
    // A later search is announced only when there is a source to run it.
    answer.about_later = static_cast<bool>(sources.about_files);
  } else if (sources.about_files) {
    for (auto& found : sources.about_files(text, limit, request.scope))
      lists.about.push_back(SearchHit{std::move(found.path), false, passage_snippet(found.passage), found.score});
  }
  // A meaning error is told by the answer that searched by meaning.
  if (!answer.about_later) {
    std::lock_guard lock(store.meaning_error_lock);
    const bool meaning_off = std::any_of(answer.off.begin(), answer.off.end(),
                                         [](const FindOff& o) { return o.reason == FindOffReason::MeaningOff; });
    // The error is told only when meaning gave no hits and was not already reported as off.
    if (store.meaning_error && lists.about.empty() && !meaning_off)
      answer.off.push_back(FindOff{FindOffReason::MeaningError, *store.meaning_error});
  }

  // The meaning hits came after any earlier indexing, so both maps are rebuilt before scoring.
  index_find_lists(lists);
  // Counted over the whole list, before keep_text_hit drops some hits.
  const auto history_in_text =
      static_cast<std::uint64_t>(std::count_if(lists.text.begin(), lists.text.end(), in_git_place));
  std::vector<SearchHit> kept;
  for (std::size_t i = 0; i < lists.text.size(); ++i)
    if (keep_text_hit(lists, i)) kept.push_back(lists.text[i]);

  answer.in_files = score_text_hits(lists, kept, rows, count, history_in_text, wider_added);
  answer.about = score_about_hits(lists, rows);
  answer.history = score_history_hits(lists, kept, rows, history_in_text);
  return answer;
}

}  // namespace quendral
