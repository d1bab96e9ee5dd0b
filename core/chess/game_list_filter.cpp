#include "core/chess/game_list_filter.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <numeric>
#include <string_view>
#include <utility>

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
// The list's lock is held for at most this many rows or names at a time:
// the board view draws from the same list, and its frame must not wait for
// a filtering of a million games.
constexpr std::uint32_t kRowsPerHold = 32768;
constexpr std::size_t kNamesPerHold = 4096;

// Copies of the names [from, to) of the list, taken a few at a time.
template <class Each>
void each_name_slice(GameList& list, std::size_t from, std::size_t to, Each&& each) {
  std::vector<std::string> slice;
  for (std::size_t at = from; at < to; at += slice.size()) {
    {
      std::lock_guard lock(list.lock);
      const std::size_t end = std::min(to, at + kNamesPerHold);
      slice.assign(list.names.begin() + static_cast<std::ptrdiff_t>(at), list.names.begin() + static_cast<std::ptrdiff_t>(end));
    }
    each(at, slice);
  }
}

// Which of the first `count` names contain `needle` (already lower case),
// any case.
std::vector<bool> names_containing(GameList& list, std::size_t count, const std::string& needle) {
  std::vector<bool> marks(count, false);
  each_name_slice(list, 0, count, [&](std::size_t at, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < names.size(); ++i) marks[at + i] = lower_case(names[i]).find(needle) != std::string::npos;
  });
  return marks;
}

bool marked(const std::vector<bool>& marks, std::uint32_t name) { return name < marks.size() && marks[name]; }

struct KeyTask {
  const std::vector<std::string>* names;
  std::vector<std::string>* keys;
  std::exception_ptr failure;
  std::mutex failure_lock;
};

void make_keys(void* context, std::size_t slice) {
  auto* task = static_cast<KeyTask*>(context);
  try {
    const std::size_t from = slice * kNamesPerTask;
    const std::size_t to = std::min(from + kNamesPerTask, task->names->size());
    for (std::size_t i = from; i < to; ++i) (*task->keys)[i] = collation_key((*task->names)[i]);
  } catch (...) {
    std::lock_guard lock(task->failure_lock);
    task->failure = std::current_exception();
  }
}

// The collation keys of the names, on the pool.
std::vector<std::string> collation_keys(const std::vector<std::string>& names) {
  std::vector<std::string> keys(names.size());
  KeyTask task{&names, &keys, nullptr, {}};
  const std::size_t slices = (names.size() + kNamesPerTask - 1) / kNamesPerTask;
  if (const LoadedPool* pool = loaded_pool(); pool != nullptr && slices > 1)
    pool->run(slices, make_keys, &task);
  else
    for (std::size_t s = 0; s < slices; ++s) make_keys(&task, s);
  if (task.failure) std::rethrow_exception(task.failure);
  return keys;
}

// The collation keys of at least the first `count` names in the UI
// language. Names are only ever added, so a key once made stays right while
// the language stays: the keys made before are taken on, the others made
// away from the lock and kept in the list for the next filtering.
std::shared_ptr<const GameNameKeys> name_keys_for(GameList& list, std::size_t count) {
  const std::string_view language = current_language();
  std::shared_ptr<const GameNameKeys> known;
  {
    std::lock_guard lock(list.lock);
    known = list.name_keys;
  }
  if (known && known->language == language && known->keys.size() >= count) return known;
  auto made = std::make_shared<GameNameKeys>();
  made->language = std::string(language);
  if (known && known->language == language) made->keys = known->keys;
  const std::size_t first = made->keys.size();
  made->keys.reserve(count);
  each_name_slice(list, first, count, [&](std::size_t, const std::vector<std::string>& names) {
    std::vector<std::string> keys = collation_keys(names);
    made->keys.insert(made->keys.end(), std::make_move_iterator(keys.begin()), std::make_move_iterator(keys.end()));
  });
  std::lock_guard lock(list.lock);
  if (!list.name_keys || list.name_keys->language != language || list.name_keys->keys.size() < made->keys.size())
    list.name_keys = made;
  return made;
}

// The place of each of the first `count` names in collation order.
std::vector<std::uint32_t> name_ranks(GameList& list, std::size_t count) {
  const std::shared_ptr<const GameNameKeys> known = name_keys_for(list, count);
  const std::vector<std::string>& keys = known->keys;
  std::vector<std::uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
  std::vector<std::uint32_t> rank(order.size());
  for (std::uint32_t place = 0; place < order.size(); ++place) rank[order[place]] = place;
  return rank;
}

}  // namespace

std::vector<std::uint32_t> filter_game_list(GameList& list, const GameFilter& filter) {
  // The rows listed now and their names: rows and names are only ever
  // appended, and the names of a row are in the list before the row.
  std::uint32_t n = 0;
  std::size_t name_count = 0;
  {
    std::lock_guard lock(list.lock);
    n = static_cast<std::uint32_t>(list.rows.size());
    name_count = list.names.size();
  }

  const std::string player = lower_case(trim_white_space(filter.player));
  const std::string opening = lower_case(trim_white_space(filter.opening));
  const std::vector<bool> player_marks =
      player.empty() ? std::vector<bool>{} : names_containing(list, name_count, player);
  const std::vector<bool> opening_marks =
      opening.empty() ? std::vector<bool>{} : names_containing(list, name_count, opening);
  const std::string_view result_text = trim_white_space(filter.result);
  const std::uint8_t result = parse_result_code(result_text);

  using K = GameSortKey;
  std::uint32_t GameSummary::*name_field = nullptr;
  switch (filter.sort_key) {
    case K::White: name_field = &GameSummary::white; break;
    case K::Black: name_field = &GameSummary::black; break;
    case K::Event: name_field = &GameSummary::event; break;
    case K::Opening: name_field = &GameSummary::opening; break;
    default: break;
  }
  const std::vector<std::uint32_t> rank = name_field ? name_ranks(list, name_count) : std::vector<std::uint32_t>{};
  // What a row is sorted by, taken with the row while the lock is held.
  const auto sort_key = [&](const GameSummary& row) -> std::uint64_t {
    if (name_field) {
      const std::uint32_t name = row.*name_field;
      return name < rank.size() ? rank[name] : std::uint64_t{1} << 32;
    }
    switch (filter.sort_key) {
      case K::WhiteRating: return row.white_rating;
      case K::BlackRating: return row.black_rating;
      case K::Result: return row.result;
      case K::Date: return row.date;
      case K::Eco: return row.eco;
      case K::Moves: return row.plies;
      default: return 0;
    }
  };
  const bool sorted = filter.sort_key != K::File;

  // Room for every row made before the lock is taken: no copy to a larger
  // room while it is held (untouched room costs no memory).
  std::vector<std::uint32_t> kept;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
  if (sorted) keyed.reserve(n);
  else kept.reserve(n);
  for (std::uint32_t from = 0; from < n;) {
    const std::uint32_t to = n - from > kRowsPerHold ? from + kRowsPerHold : n;
    std::lock_guard lock(list.lock);
    const GameRowStore& rows = list.rows;
    for (std::uint32_t i = from; i < to; ++i) {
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
      if (sorted) keyed.emplace_back(sort_key(row), i);
      else kept.push_back(i);
    }
    from = to;
  }

  if (sorted) {
    // Rows of the same key stay in file order: their numbers rise.
    std::sort(keyed.begin(), keyed.end());
    kept.reserve(keyed.size());
    for (const auto& [key, i] : keyed) kept.push_back(i);
  }
  if (filter.reverse) std::reverse(kept.begin(), kept.end());
  return kept;
}

}  // namespace quendral::chess
