#include "core/chess/game_list_filter.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <numeric>
#include <string_view>

#include "core/base/ascii_case.h"
#include "core/chess/game_list.h"
#include "core/chess/game_rows.h"
#include "core/i18n/language.h"
#include "core/index/loaded_pool.h"
#include "core/text/collation.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

constexpr std::size_t kNamesPerTask = 512;

// Which names contain `needle` (already lower case), any case.
std::vector<bool> names_containing(const std::vector<std::string>& names, const std::string& needle) {
  std::vector<bool> marks(names.size(), false);
  for (std::size_t i = 0; i < names.size(); ++i) marks[i] = lower_case(names[i]).find(needle) != std::string::npos;
  return marks;
}

bool marked(const std::vector<bool>& marks, std::uint32_t name) { return name < marks.size() && marks[name]; }

struct KeyTask {
  const std::vector<std::string>* names;
  std::vector<std::string>* keys;
  std::size_t first;
  std::exception_ptr failure;
  std::mutex failure_lock;
};

void make_keys(void* context, std::size_t slice) {
  auto* task = static_cast<KeyTask*>(context);
  try {
    const std::size_t from = task->first + slice * kNamesPerTask;
    const std::size_t to = std::min(from + kNamesPerTask, task->names->size());
    for (std::size_t i = from; i < to; ++i) (*task->keys)[i] = collation_key((*task->names)[i]);
  } catch (...) {
    std::lock_guard lock(task->failure_lock);
    task->failure = std::current_exception();
  }
}

// Makes the collation keys of the names that have none yet, on the pool.
// Names are only ever added, so a key once made stays right while the UI
// language stays.
void bring_name_keys_up_to_date(GameList& list) {
  const std::string_view language = current_language();
  if (list.name_keys_language != language) {
    list.name_keys.clear();
    list.name_keys_language = std::string(language);
  }
  const std::size_t first = list.name_keys.size();
  if (first >= list.names.size()) return;
  list.name_keys.resize(list.names.size());
  KeyTask task{&list.names, &list.name_keys, first, nullptr, {}};
  const std::size_t slices = (list.names.size() - first + kNamesPerTask - 1) / kNamesPerTask;
  if (const LoadedPool* pool = loaded_pool(); pool != nullptr && slices > 1)
    pool->run(slices, make_keys, &task);
  else
    for (std::size_t s = 0; s < slices; ++s) make_keys(&task, s);
  if (task.failure) {
    list.name_keys.resize(first);
    std::rethrow_exception(task.failure);
  }
}

// The place of every name in collation order.
std::vector<std::uint32_t> name_ranks(GameList& list) {
  bring_name_keys_up_to_date(list);
  std::vector<std::uint32_t> order(list.names.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint32_t a, std::uint32_t b) { return list.name_keys[a] < list.name_keys[b]; });
  std::vector<std::uint32_t> rank(order.size());
  for (std::uint32_t place = 0; place < order.size(); ++place) rank[order[place]] = place;
  return rank;
}

template <class Key>
void sort_rows_by(std::vector<std::uint32_t>& kept, const Key& key) {
  std::stable_sort(kept.begin(), kept.end(), [&](std::uint32_t a, std::uint32_t b) { return key(a) < key(b); });
}

}  // namespace

std::vector<std::uint32_t> filter_game_list(GameList& list, const GameFilter& filter) {
  std::lock_guard lock(list.lock);
  const std::vector<GameSummary>& rows = list.rows;
  const auto n = static_cast<std::uint32_t>(rows.size());

  const std::string player = lower_case(trim_white_space(filter.player));
  const std::string opening = lower_case(trim_white_space(filter.opening));
  const std::vector<bool> player_marks = player.empty() ? std::vector<bool>{} : names_containing(list.names, player);
  const std::vector<bool> opening_marks =
      opening.empty() ? std::vector<bool>{} : names_containing(list.names, opening);
  const std::string_view result_text = trim_white_space(filter.result);
  const std::uint8_t result = parse_result_code(result_text);

  std::vector<std::uint32_t> kept;
  for (std::uint32_t i = 0; i < n; ++i) {
    const GameSummary& row = rows[i];
    if (!player.empty() && !marked(player_marks, row.white) && !marked(player_marks, row.black)) continue;
    if (!opening.empty() && !marked(opening_marks, row.opening) &&
        !ascii_lower(eco_code_text(row.eco)).starts_with(opening))
      continue;
    if (!result_text.empty() && row.result != result) continue;
    const std::uint32_t year = row.date / 10000;
    if (filter.year_from && year < *filter.year_from) continue;
    if (filter.year_to && (row.date == 0 || year > *filter.year_to)) continue;
    if (filter.rating_at_least && std::min(row.white_rating, row.black_rating) < *filter.rating_at_least) continue;
    kept.push_back(i);
  }

  using K = GameSortKey;
  const auto by_name = [&](std::uint32_t GameSummary::*field) {
    const std::vector<std::uint32_t> rank = name_ranks(list);
    const auto key = [&](std::uint32_t i) -> std::uint64_t {
      const std::uint32_t name = rows[i].*field;
      return name < rank.size() ? rank[name] : std::uint64_t{1} << 32;
    };
    sort_rows_by(kept, key);
  };
  switch (filter.sort_key) {
    case K::File:
      break;
    case K::White:
      by_name(&GameSummary::white);
      break;
    case K::Black:
      by_name(&GameSummary::black);
      break;
    case K::Event:
      by_name(&GameSummary::event);
      break;
    case K::Opening:
      by_name(&GameSummary::opening);
      break;
    case K::WhiteRating:
      sort_rows_by(kept, [&](std::uint32_t i) { return rows[i].white_rating; });
      break;
    case K::BlackRating:
      sort_rows_by(kept, [&](std::uint32_t i) { return rows[i].black_rating; });
      break;
    case K::Result:
      sort_rows_by(kept, [&](std::uint32_t i) { return rows[i].result; });
      break;
    case K::Date:
      sort_rows_by(kept, [&](std::uint32_t i) { return rows[i].date; });
      break;
    case K::Eco:
      sort_rows_by(kept, [&](std::uint32_t i) { return rows[i].eco; });
      break;
    case K::Moves:
      sort_rows_by(kept, [&](std::uint32_t i) { return rows[i].plies; });
      break;
  }
  if (filter.reverse) std::reverse(kept.begin(), kept.end());
  return kept;
}

}  // namespace quendral::chess
