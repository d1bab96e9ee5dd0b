#pragma once
// The reading pass: every unread file row of the store (`has_text` NULL) is
// read for its text in batches of 200 by id, plain files first, then the
// members of archives. Each file is kept whole or sampled by the long-files
// rule, a file whose outside reader ran out of time is remembered and not
// read again until it changes, a file without text of its own may take its
// finished transcript, and chess game files get their positions indexed.
// The store lock is taken for one statement or transaction at a time, never
// across a read.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/extract/extractor_choice.h"
#include "core/indexer/chess_positions_index.h"
#include "core/store/search_store.h"
#include "core/store/store_keys.h"

namespace quendral {

inline constexpr std::int64_t READ_BATCH = 200;
inline constexpr std::size_t SAMPLE_LIMIT = 4194304;       // 4 MiB
inline constexpr std::size_t WHOLE_LIMIT = 268435456;      // 256 MiB
inline constexpr std::size_t TEXT_FLUSH_BYTES = 67108864;  // 64 MiB

// What the pass reads files with; the program's indexer gives the defaults.
struct ReadingTools {
  // The entry that turns a file into text, chosen by its name.
  std::function<std::optional<ExtractorFn>(std::string_view path)> choose_extractor = extractor_for;
  // The readers of chess games.
  ChessGameReaders chess = chess_record_readers();
};

// Stopped early (the stop flag or the store's stop request was seen), or a
// store error; a stopped or failed pass leaves the rest for the next one.
Result<bool> reading_pass(SearchStore& store, const SearchConfig& config, const StopFlag& stop,
                          const ReadingTools& tools = {});

// The normalised text of one file, or none: empty files, documents over
// `text_max_size` and binary files give none. `limit` caps the text kept
// (SAMPLE_LIMIT or WHOLE_LIMIT). Spreadsheets, word-processing documents,
// presentations, e-books and web pages are read as their text comes
// (`stream_document_lines`), other documents through their entry.
std::optional<std::string> read_file_text(const std::string& path, std::uint64_t size, std::uint64_t text_max_size,
                                          std::size_t limit, const ReadingTools& tools = {});

// Whether the file's name matches a `text_exclude` pattern with "*", "?" or
// "." in it (the others name folders, for the walk).
bool name_matches_text_exclude(std::string_view path, const std::vector<std::string>& patterns);

// Whether the file at `path` is read whole under the long-files rule.
bool read_whole(const SearchConfig& config, std::string_view path);

// The stop flag or the store's stop request is set.
bool stop_or_interrupt(const SearchStore& store, const StopFlag& stop);

// After a unit of work begun at `started`: rests as long as it took (at
// most 2 s), then naps while the machine runs on battery. Index-now lifts
// both.
void rest_after_work(SearchStore& store, std::chrono::steady_clock::time_point started, const StopFlag& stop);
// The same rest of a given length; the naps for mains power end at the
// deadline when there is one.
void rest_after_work(SearchStore& store, std::chrono::steady_clock::duration rest, const StopFlag& stop,
                     std::optional<std::chrono::steady_clock::time_point> deadline);

// The range keys of the folders the passes leave alone, copied once.
std::vector<KeyRange> passed_over_ranges(SearchStore& store);
bool in_passed_over(const std::vector<KeyRange>& ranges, std::string_view path);

}  // namespace quendral
