#include "core/indexer/reading_pass.h"

#include <sys/stat.h>

#include <deque>
#include <thread>
#include <utility>

#include "core/base/try.h"
#include "core/code/code_file.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/normalised_text.h"
#include "core/index/folder_rules.h"
#include "core/index/path_components.h"
#include "core/indexer/archive_member_reading.h"
#include "core/indexer/chess_positions_index.h"
#include "core/indexer/file_text_reading.h"
#include "core/indexer/index_error_log.h"
#include "core/indexer/stored_text.h"
#include "core/indexer/text_read_ahead.h"
#include "core/indexer/transcript_text.h"
#include "core/platform/platform_facts.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

// Texts read ahead and not yet taken are held up to this many bytes.
constexpr std::size_t READ_AHEAD_BYTES = TEXT_FLUSH_BYTES / 4;
// With index-now set, texts are written once this many bytes are held (or
// the plain files are done): fewer, larger transactions.
constexpr std::size_t WRITE_TOGETHER_BYTES = 4 * 1024 * 1024;
// With index-now set, batches handed to the reader ahead of the one taken.
constexpr std::size_t READ_AHEAD_BATCHES = 8;
// With index-now set, once this many texts are held and the reader has not
// got the next one yet, they are written instead of waited beside: the
// store starts on the first files at once rather than after
// WRITE_TOGETHER_BYTES of them are read, and the writes grow towards that
// size as the reader gets ahead.
constexpr std::size_t WRITE_WHILE_WAITING_FILES = READ_BATCH;

struct UnreadRow {
  std::int64_t id = 0;
  std::string path;
  std::int64_t size = 0;
};

Result<std::int64_t> count_unread(SearchStore& store) {
  auto connection = lock_store(store);
  auto count = connection->cached("SELECT count(*) FROM files WHERE has_text IS NULL");
  if (!count) return count.error();
  auto row = count->step();
  if (!row) return row.error();
  return *row ? count->int_at(0) : 0;
}

Result<std::vector<UnreadRow>> next_unread_batch(SearchStore& store, std::int64_t after) {
  auto connection = lock_store(store);
  auto query = connection->cached(
      "SELECT id, path, size FROM files WHERE has_text IS NULL AND inside IS NULL AND id > ?1 ORDER BY id LIMIT ?2");
  if (!query) return query.error();
  query->bind_int(1, after).bind_int(2, READ_BATCH);
  std::vector<UnreadRow> rows;
  for (;;) {
    auto row = query->step();
    if (!row) return row.error();
    if (!*row) break;
    rows.push_back(UnreadRow{query->int_at(0), query->text_at(1), query->int_at(2)});
  }
  return rows;
}

// Known to be slow in this very version (same path, size and time). Errors
// count as not known, and the file is read.
bool known_slow(SearchStore& store, std::int64_t id) {
  auto connection = lock_store(store);
  auto query = connection->cached(
      "SELECT 1 FROM files f JOIN slow s ON s.path = f.path AND s.size = f.size AND s.modified = f.modified "
      "WHERE f.id = ?1");
  if (!query) return false;
  query->bind_int(1, id);
  auto row = query->step();
  return row && *row;
}

Status remember_slow(SearchStore& store, std::int64_t id) {
  auto connection = lock_store(store);
  auto insert = connection->cached(
      "INSERT OR REPLACE INTO slow(path, size, modified) SELECT path, size, modified FROM files WHERE id = ?1");
  if (!insert) return insert.error();
  return insert->bind_int(1, id).run();
}

bool is_file_present(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

void sleep_unless_asked(SearchStore& store, Clock::duration length) {
  const Clock::time_point until = Clock::now() + length;
  // Short steps, so that an index-now request cuts the rest short.
  while (!store.index_now.load() && Clock::now() < until)
    std::this_thread::sleep_for(std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(50)));
}

// Whether any file is remembered as slow; when none is, no file of a batch
// needs its own look-up.
bool any_slow_file(SearchStore& store) {
  auto connection = lock_store(store);
  auto query = connection->cached("SELECT EXISTS (SELECT 1 FROM slow)");
  if (!query) return true;
  auto row = query->step();
  return !row || !*row || query->int_at(0) != 0;
}

// One batch of unread plain files and what is to be done with each.
struct Batch {
  std::vector<UnreadRow> rows;
  std::vector<bool> whole;
  std::vector<bool> excluded;
  // Handed to the reader (neither excluded nor known to be slow).
  std::vector<bool> read;
  std::uint64_t fetched = 0;
};

// The next batch after `last_id` (moved to its last row), or none when the
// plain files are done.
Result<std::optional<Batch>> next_batch(SearchStore& store, const SearchConfig& config,
                                        const std::vector<KeyRange>& passed_over, std::int64_t& last_id) {
  auto rows = next_unread_batch(store, last_id);
  if (!rows) return rows.error();
  if (rows->empty()) return std::optional<Batch>{};
  Batch batch;
  last_id = rows->back().id;
  batch.fetched = rows->size();
  std::erase_if(*rows, [&](const UnreadRow& row) { return in_passed_over(passed_over, row.path); });
  const bool slow_files = !rows->empty() && any_slow_file(store);
  for (const UnreadRow& row : *rows) {
    const bool excluded = name_matches_text_exclude(row.path, config.text_exclude);
    batch.whole.push_back(read_whole(config, row.path));
    batch.excluded.push_back(excluded);
    batch.read.push_back(!excluded && !(slow_files && known_slow(store, row.id)));
  }
  batch.rows = std::move(*rows);
  return std::optional<Batch>(std::move(batch));
}

void hand_over(TextReadAhead& reader, const Batch& batch) {
  std::vector<TextRead> reads;
  for (std::size_t i = 0; i < batch.rows.size(); ++i)
    if (batch.read[i])
      reads.push_back(TextRead{batch.rows[i].path, static_cast<std::uint64_t>(std::max<std::int64_t>(batch.rows[i].size, 0)),
                               batch.whole[i] ? WHOLE_LIMIT : SAMPLE_LIMIT});
  reader.add(std::move(reads));
}

// Texts taken from the reader and not written yet, and the chess game
// files among them.
struct HeldTexts {
  std::vector<FileText> texts;
  std::vector<std::pair<std::int64_t, std::string>> games;
  std::size_t bytes = 0;
};

// Writes the held texts with their whole marks in one transaction, then
// indexes the positions of the game files among them.
Status write_held(SearchStore& store, const StopFlag& stop, const ChessGameReaders& chess, HeldTexts& held) {
  if (held.texts.empty()) return {};
  TRY(store_file_text(store, held.texts));
  held.texts.clear();
  held.bytes = 0;
  const auto games = std::exchange(held.games, {});
  for (const auto& [id, path] : games) TRY(index_chess_positions(store, id, path, stop, chess));
  return {};
}

// Takes what the reader gave for one batch of plain files into `held`,
// writing once more than TEXT_FLUSH_BYTES are held, and with
// `write_while_waiting` also whenever WRITE_WHILE_WAITING_FILES are held and
// the reader is behind; a store error ends the pass.
Status take_batch(SearchStore& store, const StopFlag& stop, const ChessGameReaders& chess, Batch& batch,
                  TextReadAhead& reader, HeldTexts& held, bool write_while_waiting) {
  for (std::size_t i = 0; i < batch.rows.size(); ++i) {
    UnreadRow& row = batch.rows[i];
    std::optional<std::string> text;
    if (!batch.excluded[i]) {
      if (batch.read[i]) {
        if (write_while_waiting && held.texts.size() >= WRITE_WHILE_WAITING_FILES && !reader.ready())
          TRY(write_held(store, stop, chess, held));
        ReadText read = reader.take();
        text = std::move(read.text);
        if (read.deadline_passed) {
          TRY(remember_slow(store, row.id));
          log_index_error(store, row.path, "took too long");
        }
      }
    }
    // A file gone since the walk stays unread, for the next walk to forget;
    // only a file that gave no text needs the look (one that did was there).
    if (!text && !is_file_present(row.path)) continue;
    if (!text && !batch.excluded[i]) text = transcript_text_for_file(store, row.id);
    if (text && is_chess_game_file(row.path)) held.games.emplace_back(row.id, std::move(row.path));
    held.bytes += text ? text->size() : 0;
    held.texts.push_back(FileText{row.id, std::move(text), batch.whole[i]});
    if (held.bytes > TEXT_FLUSH_BYTES) TRY(write_held(store, stop, chess, held));
  }
  return {};
}

}  // namespace

bool stop_or_interrupt(const SearchStore& store, const StopFlag& stop) {
  return stop.requested() || store.stop_work.load();
}

std::vector<KeyRange> passed_over_ranges(SearchStore& store) {
  std::vector<std::string> folders;
  {
    std::lock_guard guard(store.withheld_lock);
    folders = store.withheld_folders;
  }
  return root_range_keys(folders);
}

bool in_passed_over(const std::vector<KeyRange>& ranges, std::string_view path) {
  for (const KeyRange& range : ranges)
    if (path > range.low && path < range.high) return true;
  return false;
}

bool read_whole(const SearchConfig& config, std::string_view path) {
  const auto whole = deepest_listed_folder(config.long_files_everything, path);
  const auto sample = deepest_listed_folder(config.long_files_sample, path);
  if (whole && sample) return *whole > *sample;
  if (whole) return true;
  if (sample) return false;
  return config.long_files == "everything";
}

bool name_matches_text_exclude(std::string_view path, const std::vector<std::string>& patterns) {
  const std::size_t cut = path.find_last_of("/\\");
  const std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  for (const std::string& pattern : patterns) {
    if (pattern.find_first_of("*?.") == std::string::npos) continue;
    if (text_exclude_matches(pattern, name)) return true;
  }
  return false;
}

std::optional<std::string> read_file_text(const std::string& path, std::uint64_t size, std::uint64_t text_max_size,
                                          std::size_t limit, const ReadingTools& tools) {
  if (size == 0) return std::nullopt;
  const auto extractor = tools.choose_extractor(path);
  const bool game_record = file_kind_of_name(path) != GameFileKind::None;
  if (extractor && !game_record && size > text_max_size) return std::nullopt;

  NormalisedText text;
  text.keep_lines = is_code_file(path).has_value();
  if (extractor && is_document_name(path)) {
    // Read as it comes rather than through the entry, whose budgets are a
    // preview's: a document whose XML is too large for one still gives its
    // text up to the cap.
    text.limit = SAMPLE_LIMIT;
    bool room = true;
    const TextReadOutcome read = stream_document_lines(path, text_max_size, [&](std::string_view line) {
      if (room) room = push_words_normalised(text, line);
    });
    if (read == TextReadOutcome::NotText) return std::nullopt;
  } else if (extractor) {
    text.limit = SAMPLE_LIMIT;
    auto extracted = (*extractor)(path, text_max_size);
    if (!extracted) return std::nullopt;
    std::string_view rest = *extracted;
    for (;;) {
      const std::size_t nl = rest.find('\n');
      if (!push_words_normalised(text, rest.substr(0, nl)) || nl == std::string_view::npos) break;
      rest.remove_prefix(nl + 1);
    }
  } else {
    text.limit = limit;
    const bool read = read_plain_text_pieces(path, WHOLE_LIMIT, [&](std::string_view line) {
      return push_words_normalised(text, line);
    });
    if (!read) return std::nullopt;
  }
  if (trim_white_space(text.text).empty()) return std::nullopt;
  return std::move(text.text);
}

void rest_after_work(SearchStore& store, Clock::time_point started, const StopFlag& stop) {
  rest_after_work(store, Clock::now() - started, stop, std::nullopt);
}

void rest_after_work(SearchStore& store, Clock::duration rest, const StopFlag& stop,
                     std::optional<Clock::time_point> deadline) {
  if (store.index_now.load()) return;
  sleep_unless_asked(store, std::min<Clock::duration>(rest, std::chrono::seconds(2)));
  while (!store.index_now.load() && !stop.requested() && (!deadline || Clock::now() < *deadline) && on_battery()) {
    store.paused = true;
    sleep_unless_asked(store, std::chrono::seconds(1));
  }
  store.paused = false;
}

Result<bool> reading_pass(SearchStore& store, const SearchConfig& config, const StopFlag& stop,
                          const ReadingTools& tools) {
  auto unread = count_unread(store);
  if (!unread) return unread.error();
  store.pending = static_cast<std::uint64_t>(std::max<std::int64_t>(*unread, 0));
  const std::vector<KeyRange> passed_over = passed_over_ranges(store);

  // Files are read on a thread of their own. With index-now set the next
  // batches are read while the store takes the last ones; otherwise a batch
  // is only handed over after the rest that follows the last one.
  TextReadAhead reader(
      [&config, &tools](const TextRead& file) {
        return read_file_text(file.path, file.size, config.text_max_size, file.limit, tools);
      },
      READ_AHEAD_BYTES, current_stop_flag());
  std::int64_t last_id = 0;
  // Batches fetched and handed to the reader, not taken yet.
  std::deque<Batch> queued;
  bool fetched_all = false;
  const auto fetch_up_to = [&](std::size_t count) -> Status {
    while (!fetched_all && queued.size() < count) {
      auto fetched = next_batch(store, config, passed_over, last_id);
      if (!fetched) return fetched.error();
      if (!*fetched) {
        fetched_all = true;
        break;
      }
      hand_over(reader, **fetched);
      queued.push_back(std::move(**fetched));
    }
    return {};
  };
  if (Status fetched = fetch_up_to(1); !fetched) return fetched.error();
  HeldTexts held;
  while (!queued.empty()) {
    const Clock::time_point started = Clock::now();
    // With index-now set the next batches are handed to the reader before
    // this one is taken, and the texts of several batches are written
    // together.
    const bool ahead = store.index_now.load();
    if (ahead)
      if (Status fetched = fetch_up_to(1 + READ_AHEAD_BATCHES); !fetched) return fetched.error();
    Batch batch = std::move(queued.front());
    queued.pop_front();
    if (Status taken = take_batch(store, stop, tools.chess, batch, reader, held, ahead); !taken) return taken.error();
    const bool stopping = stop_or_interrupt(store, stop);
    if (!ahead || queued.empty() || held.bytes >= WRITE_TOGETHER_BYTES || stopping)
      if (Status written = write_held(store, stop, tools.chess, held); !written) return written.error();
    const std::uint64_t left = store.pending.load();
    store.pending = left > batch.fetched ? left - batch.fetched : 0;
    if (stopping) return true;
    rest_after_work(store, started, stop);
    if (Status fetched = fetch_up_to(1); !fetched) return fetched.error();
  }
  if (Status written = write_held(store, stop, tools.chess, held); !written) return written.error();

  auto archives = read_archive_members(store, config, stop, passed_over);
  if (!archives) return archives.error();
  if (*archives) return true;
  store.pending = 0;
  return false;
}

}  // namespace quendral
