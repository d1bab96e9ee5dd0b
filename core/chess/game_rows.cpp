/*
 * Turns game headers into fixed-size rows and hands them to the shared list in batches. A header
 * is first prepared away from the list: its texts are parsed to numbers, its names trimmed, hashed
 * and copied to a store. The builder then swaps each name for an index, found in its own hash
 * table or newly given, and writes the row past the shown ones. A flush publishes pending names
 * and written rows under one lock, so a shown row never refers to a name the list still lacks.
 * Finishing flushes the rest and marks the list done.
 */
#include "core/chess/game_rows.h"

#include <algorithm>
#include <random>

#include "core/base/siphash13.h"
#include "core/chess/openings.h"
#include "core/text/white_space.h"

namespace quendral::chess {
namespace {

constexpr std::size_t kBatchRows = 4096;
constexpr auto kFlushEvery = std::chrono::milliseconds(200);
constexpr std::uint32_t kLengthCap = 16777216;

// An optional "+" and then only ASCII digits, at most `max`.
std::optional<std::uint32_t> plain_number(std::string_view text, std::uint32_t max) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so a long run of digits ends here before `n` can overflow.
    if (n > max) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

std::uint32_t date_part(std::string_view part, std::uint32_t max) {
  part = trim_white_space(part);
  if (!part.empty() && part.front() == '+') part.remove_prefix(1);
  if (part.empty()) return 0;
  std::uint64_t n = 0;
  for (char c : part) {
    if (c < '0' || c > '9') return 0;
    // Held at 1,000,000 so that a long run of digits cannot overflow; that is above each `max`
    // passed in, so the last line still yields `max`.
    n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), 1000000);
  }
  // A number too large becomes the maximum, not 0: month 13 reads as 12.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(n, max));
}

}  // namespace

std::uint32_t parse_game_date(std::string_view text) {
  std::string_view parts[3];
  std::size_t count = 0;
  std::size_t start = 0;
  // Only the first two separators split. In "2023.05.07.1" the third part is "07.1", which is no
  // number, so the day counts 0 and the date is 20,230,500.
  for (std::size_t i = 0; i < text.size() && count < 2; ++i)
    if (text[i] == '-' || text[i] == '.' || text[i] == '/') {
      parts[count++] = text.substr(start, i - start);
      start = i + 1;
    }
  parts[count] = text.substr(std::min(start, text.size()));
  return date_part(parts[0], 9999) * 10000 + date_part(parts[1], 12) * 100 + date_part(parts[2], 31);
}

std::uint8_t parse_result_code(std::string_view text) {
  if (text == "1-0" || text == "2-0") return 1;
  if (text == "0-1" || text == "0-2") return 2;
  if (text == "1-1" || text == "\u00bd-\u00bd" || text == "1/2-1/2") return 3;
  return 0;
}

std::uint16_t parse_game_rating(std::string_view text) {
  return static_cast<std::uint16_t>(plain_number(text, 65535).value_or(0));
}

std::uint16_t parse_eco_code(std::string_view text) {
  if (text.size() != 3) return 0;
  const char letter = static_cast<char>(text[0] >= 'a' && text[0] <= 'z' ? text[0] - 'a' + 'A' : text[0]);
  if (letter < 'A' || letter > 'E') return 0;
  if (text[1] < '0' || text[1] > '9' || text[2] < '0' || text[2] > '9') return 0;
  return static_cast<std::uint16_t>((letter - 'A' + 1) * 100 + (text[1] - '0') * 10 + (text[2] - '0'));
}

std::string eco_code_text(std::uint16_t eco) {
  if (eco == 0) return {};
  const unsigned number = eco % 100;
  // Expects a code as `parse_eco_code` makes it, 100 or more: for 207, 207 / 100 - 1 is 1 and
  // gives 'B', and the 7 is padded to "07".
  std::string text(1, static_cast<char>('A' + eco / 100 - 1));
  text += static_cast<char>('0' + number / 10);
  text += static_cast<char>('0' + number % 10);
  return text;
}

namespace {

std::uint64_t name_hash(const NameHashKey& key, std::string_view text) {
  SipHash13 hash(key.k0, key.k1);
  hash.write(text);
  return hash.finish();
}

PreparedName prepare_name(std::string_view text, const NameHashKey& key, std::string& store) {
  text = trim_white_space(text);
  if (text.empty() || text == "?") return {};
  // Offset and size are kept rather than a view, because the store may move its text as it grows.
  PreparedName name{static_cast<std::uint32_t>(store.size()), static_cast<std::uint32_t>(text.size()),
                    name_hash(key, text), false};
  store += text;
  return name;
}

// A key no file can aim its names' hashes at.
NameHashKey fresh_name_key() {
  std::random_device random;
  // `random_device` is read twice for each word, as one call gives 32 bits.
  const auto word = [&] { return (std::uint64_t{random()} << 32) | random(); };
  return {word(), word()};
}

}  // namespace

void prepare_game_row(const GameRowFields& f, std::uint8_t kind, const NameHashKey& key, PreparedRows& out) {
  // One buffer per thread, reused from game to game, so that threads preparing rows at the same
  // time do not share it.
  thread_local std::string joined;
  const auto [eco, opening] = opening_of_header(f, joined);
  PreparedGameRow& p = out.rows.emplace_back();
  GameSummary& row = p.row;
  row.position = f.position;
  row.length = static_cast<std::uint32_t>(std::min<std::uint64_t>(f.length, kLengthCap));
  p.white = prepare_name(f.white, key, out.text);
  p.black = prepare_name(f.black, key, out.text);
  p.event = prepare_name(f.event, key, out.text);
  p.opening = prepare_name(opening, key, out.text);
  row.date = parse_game_date(trim_white_space(f.date));
  row.white_rating = parse_game_rating(trim_white_space(f.white_elo));
  row.black_rating = parse_game_rating(trim_white_space(f.black_elo));
  row.eco = parse_eco_code(trim_white_space(eco));
  const std::string_view result = trim_white_space(f.result);
  row.result = parse_result_code(result);
  if (kind != 0) p.result_text = prepare_name(result, key, out.text);
  // Saturates instead of wrapping: 70,000 plies are stored as 65,535, not as 4,464.
  row.plies = static_cast<std::uint16_t>(std::min<std::uint32_t>(f.plies, 65535));
}

GameRowBuilder::GameRowBuilder(GameList& list, const GameListLimits& limits, std::uint8_t kind)
    : list_(list), limits_(limits), kind_(kind), key_(fresh_name_key()), last_flush_(std::chrono::steady_clock::now()) {
  std::lock_guard lock(list_.lock);
  // Names already in the list keep their indices but are not entered in the hash table; this
  // builder numbers its own names from there on.
  shared_names_ = static_cast<std::uint32_t>(list_.names.size());
  first_name_ = shared_names_;
  // The size must be a power of two, since `hash & mask` picks the slot; growing doubles it and so
  // keeps that true.
  name_slots_.assign(1024, 0);
}

void GameRowBuilder::grow_name_slots() {
  std::vector<std::uint64_t> slots(name_slots_.size() * 2, 0);
  const std::size_t mask = slots.size() - 1;
  // Slots hold only half of each hash, so the new table is filled from the full hashes kept beside
  // the names. The names are known to differ, so no texts are compared.
  for (std::size_t n = 0; n < name_hashes_.size(); ++n) {
    std::size_t at = name_hashes_[n] & mask;
    while (slots[at] != 0) at = (at + 1) & mask;
    slots[at] = (name_hashes_[n] & 0xFFFFFFFF00000000ull) | (n + 1);
  }
  name_slots_ = std::move(slots);
}

// Probes slot by slot from the hash's low bits. The loop ends because at least half the slots are
// free, and when the name is not found, `at` is left on the free slot where it then goes.
std::uint32_t GameRowBuilder::intern_hashed(std::string_view text, std::uint64_t hash) {
  const std::size_t mask = name_slots_.size() - 1;
  const std::uint64_t high = hash & 0xFFFFFFFF00000000ull;
  std::size_t at = hash & mask;
  for (; name_slots_[at] != 0; at = (at + 1) & mask) {
    const std::uint64_t slot = name_slots_[at];
    if ((slot & 0xFFFFFFFF00000000ull) != high) continue;
    const std::size_t n = (slot & 0xFFFFFFFF) - 1;
    // Equal high halves do not prove equal names, so the text decides. `name_starts_` begins with
    // 0 and has one entry more than there are names, so `n + 1` is valid for the last name too.
    if (std::string_view(name_text_).substr(name_starts_[n], name_starts_[n + 1] - name_starts_[n]) == text)
      return first_name_ + static_cast<std::uint32_t>(n);
  }
  const std::size_t n = name_hashes_.size();
  name_slots_[at] = high | (n + 1);
  name_text_ += text;
  name_starts_.push_back(name_text_.size());
  name_hashes_.push_back(hash);
  pending_names_.emplace_back(text);
  // The text counts twice, as it is held both here and in the pending string: a name of 20 bytes
  // adds 104. `add_prepared_row` checks this sum against the limit.
  name_bytes_ += 2 * text.size() + 64;
  // At most half the slots taken.
  if (2 * name_hashes_.size() > name_slots_.size()) grow_name_slots();
  return first_name_ + static_cast<std::uint32_t>(n);
}

std::uint32_t GameRowBuilder::intern_prepared(const PreparedName& name, std::string_view text, LastName& last) {
  if (name.none) return NO_NAME;
  const std::string_view wanted = text.substr(name.from, name.size);
  if (last.index != NO_NAME && last.hash == name.hash) {
    // `last.index` only ever comes from `intern_hashed`, so it is never below `first_name_` and
    // the difference is the name's number in this builder.
    const std::size_t n = last.index - first_name_;
    if (std::string_view(name_text_).substr(name_starts_[n], name_starts_[n + 1] - name_starts_[n]) == wanted)
      return last.index;
  }
  last = {name.hash, intern_hashed(wanted, name.hash)};
  return last.index;
}

std::uint32_t GameRowBuilder::intern_name(std::string_view text) {
  text = trim_white_space(text);
  if (text.empty() || text == "?") return NO_NAME;
  return intern_hashed(text, name_hash(key_, text));
}

bool GameRowBuilder::add_game_row(const GameRowFields& fields) {
  scratch_.clear();
  prepare_game_row(fields, kind_, key_, scratch_);
  return add_prepared_row(scratch_.rows.front(), scratch_.text);
}

bool GameRowBuilder::add_prepared_row(const PreparedGameRow& p, std::string_view text) {
  // Checked before the row's names are added, so the last row let in may take the name bytes past
  // the limit. Neither count ever falls, so once a row is refused, later ones are too.
  if (games_ >= limits_.games || name_bytes_ >= limits_.name_bytes) {
    capped_ = true;
    return false;
  }
  ++games_;
  GameSummary row = p.row;
  row.white = intern_prepared(p.white, text, last_white_);
  row.black = intern_prepared(p.black, text, last_black_);
  row.event = intern_prepared(p.event, text, last_event_);
  row.opening = intern_prepared(p.opening, text, last_opening_);
  row.result_text = intern_prepared(p.result_text, text, last_result_);
  GameRowStore& rows = list_.rows;
  if (!rows.has_room()) {
    // Made before the lock is taken, so readers do not wait while 8,192 rows of 48 bytes are
    // allocated and zeroed.
    GameRowStore::Block block = GameRowStore::new_block();
    std::lock_guard lock(list_.lock);
    rows.add_block(std::move(block));
  }
  // Past the shown rows: no one else reads it before the next flush.
  rows.write(row);
  // Both conditions must hold. A fast lister may pass 4,096 rows several times within 200 ms and
  // flush once; a slow one keeps its rows unshown until the 4,096th or until `finish`.
  if (rows.written() - rows.size() >= kBatchRows && std::chrono::steady_clock::now() - last_flush_ >= kFlushEvery) {
    flush_game_rows();
    last_flush_ = std::chrono::steady_clock::now();
  }
  return true;
}

void GameRowBuilder::flush_game_rows() {
  // Only this builder adds to the list, so it reads the list's counts
  // without the lock.
  if (list_.rows.written() == list_.rows.size() && pending_names_.empty()) return;
  // The names that must move to a larger room are copied there first, since
  // the others read them meanwhile, and only swapped in under the lock,
  // which the board view then never waits on for the copy.
  std::vector<std::string> grown_names;
  if (list_.names.capacity() - list_.names.size() < pending_names_.size()) {
    // At least doubling the room keeps full copies of the table rare as it grows.
    grown_names.reserve(std::max(2 * list_.names.capacity(), list_.names.size() + pending_names_.size()));
    grown_names.insert(grown_names.end(), list_.names.begin(), list_.names.end());
    grown_names.insert(grown_names.end(), std::make_move_iterator(pending_names_.begin()),
                       std::make_move_iterator(pending_names_.end()));
  }
  {
    std::lock_guard lock(list_.lock);
    // A capacity other than 0 means the larger table was built, which happens only with at least
    // one name pending. The old table then goes into `grown_names` and is freed after the lock is
    // released. In the other case the names fit the present room, so the insert does not
    // reallocate under the lock.
    if (grown_names.capacity() != 0)
      list_.names.swap(grown_names);
    else
      list_.names.insert(list_.names.end(), std::make_move_iterator(pending_names_.begin()),
                         std::make_move_iterator(pending_names_.end()));
    list_.rows.show_written();
  }
  // The strings have been moved out, but the vector keeps its length until it is cleared, so it
  // still counts them.
  shared_names_ += static_cast<std::uint32_t>(pending_names_.size());
  pending_names_.clear();
}

void GameRowBuilder::finish(std::optional<Error> error, bool capped) {
  // The flush takes the list's lock itself, so it must come before the lock here. Readers then see
  // `done` only when all rows are shown.
  flush_game_rows();
  std::lock_guard lock(list_.lock);
  list_.done = true;
  list_.capped = capped_ || capped;
  if (error) list_.error = std::move(error);
}

}  // namespace quendral::chess
