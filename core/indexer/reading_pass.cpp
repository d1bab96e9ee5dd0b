#include "core/indexer/reading_pass.h"

#include <sys/stat.h>

#include <thread>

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
#include "core/indexer/transcript_text.h"
#include "core/platform/child_process.h"
#include "core/platform/platform_facts.h"
#include "core/text/white_space.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;

struct UnreadRow {
  std::int64_t id = 0;
  std::string path;
  std::int64_t size = 0;
};

struct WholeMark {
  std::int64_t id = 0;
  bool whole = false;
  bool has_text = false;
  std::string path;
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

Status store_whole_marks(SearchStore& store, const std::vector<WholeMark>& marks) {
  auto connection = lock_store(store);
  return in_transaction(*connection, [&](StoreConnection& c) -> Status {
    for (const WholeMark& mark : marks) {
      auto update = c.cached("UPDATE files SET whole = CASE WHEN ?2 THEN modified END WHERE id = ?1");
      if (!update) return update.error();
      TRY(update->bind_int(1, mark.id).bind_int(2, mark.whole ? 1 : 0).run());
    }
    return {};
  });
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

// Reads one batch of plain files; a store error ends the pass.
Status read_batch(SearchStore& store, const SearchConfig& config, const StopFlag& stop, std::vector<UnreadRow>& rows) {
  std::vector<WholeMark> marks;
  std::vector<FileText> texts;
  std::size_t held = 0;
  for (UnreadRow& row : rows) {
    const bool whole = read_whole(config, row.path);
    std::optional<std::string> text;
    if (!name_matches_text_exclude(row.path, config.text_exclude)) {
      if (!known_slow(store, row.id)) {
        set_child_deadline_passed(false);
        text = read_file_text(row.path, static_cast<std::uint64_t>(std::max<std::int64_t>(row.size, 0)),
                              config.text_max_size, whole ? WHOLE_LIMIT : SAMPLE_LIMIT);
        if (!text && child_deadline_passed()) {
          TRY(remember_slow(store, row.id));
          log_index_error(store, row.path, "took too long");
        }
      }
      if (!text) text = transcript_text_for_file(store, row.id);
    }
    marks.push_back(WholeMark{row.id, whole, text.has_value(), std::move(row.path)});
    held += text ? text->size() : 0;
    texts.push_back(FileText{row.id, std::move(text)});
    if (held > TEXT_FLUSH_BYTES) {
      TRY(store_file_text(store, texts));
      texts.clear();
      held = 0;
    }
  }
  TRY(store_file_text(store, texts));
  TRY(store_whole_marks(store, marks));
  for (const WholeMark& mark : marks)
    if (mark.has_text && is_chess_game_file(mark.path)) TRY(index_chess_positions(store, mark.id, mark.path, stop));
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
                                          std::size_t limit) {
  if (size == 0) return std::nullopt;
  const auto extractor = extractor_for(path);
  const bool game_record = file_kind_of_name(path) != GameFileKind::None;
  if (extractor && !game_record && size > text_max_size) return std::nullopt;

  NormalisedText text;
  text.keep_lines = is_code_file(path).has_value();
  if (extractor) {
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
  if (store.index_now.load()) return;
  const Clock::duration took = Clock::now() - started;
  sleep_unless_asked(store, std::min<Clock::duration>(took, std::chrono::seconds(2)));
  while (!store.index_now.load() && !stop.requested() && on_battery()) {
    store.paused = true;
    sleep_unless_asked(store, std::chrono::seconds(1));
  }
  store.paused = false;
}

Result<bool> reading_pass(SearchStore& store, const SearchConfig& config, const StopFlag& stop) {
  auto unread = count_unread(store);
  if (!unread) return unread.error();
  store.pending = static_cast<std::uint64_t>(std::max<std::int64_t>(*unread, 0));
  const std::vector<KeyRange> passed_over = passed_over_ranges(store);

  std::int64_t last_id = 0;
  for (;;) {
    auto batch = next_unread_batch(store, last_id);
    if (!batch) return batch.error();
    if (batch->empty()) break;
    last_id = batch->back().id;
    const std::uint64_t fetched = batch->size();
    std::erase_if(*batch, [&](const UnreadRow& row) {
      return in_passed_over(passed_over, row.path) || !is_file_present(row.path);
    });
    const Clock::time_point started = Clock::now();
    if (Status read = read_batch(store, config, stop, *batch); !read) return read.error();
    const std::uint64_t left = store.pending.load();
    store.pending = left > fetched ? left - fetched : 0;
    if (stop_or_interrupt(store, stop)) return true;
    rest_after_work(store, started, stop);
  }

  auto archives = read_archive_members(store, config, stop, passed_over);
  if (!archives) return archives.error();
  if (*archives) return true;
  store.pending = 0;
  return false;
}

}  // namespace quendral
