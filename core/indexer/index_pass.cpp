/*
 * Runs full passes over the store and, between them, a loop of short ticks for watched changes,
 * skipped folders and meaning slices. run_indexer clears the stop request, calls run_index_pass
 * and stays in the tick loop until a pass is due, a stop is asked for or the thread must leave.
 * Within a pass the order matters: echoes come before the list of known files, the walk before
 * reconcile, and reading before history, hashes and vectors. An interrupted pass counts as a
 * success with nothing left to do, while a failing step returns its error at once.
 */
#include "core/indexer/index_pass.h"
#include "core/indexer/meaning_pass.h"

#include <chrono>
#include <thread>

#include "core/base/utf8.h"
#include "core/code/code_file.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/normalised_text.h"
#include "core/indexer/index_error_log.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/reconcile.h"
#include "core/indexer/repository_history.h"
#include "core/indexer/roots_and_tools.h"
#include "core/indexer/watched_changes.h"
#include "core/index/scan_folders.h"
#include "core/store/known_files.h"
#include "core/store/long_files_echo.h"
#include "core/store/passage_marks.h"
#include "core/store/setting_echoes.h"
#include "core/store/store_upkeep.h"
#include "core/store/version_marks.h"

namespace quendral {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIndexerTick = std::chrono::milliseconds(200);

struct ReaderMark {
  const char* key;
  const char* mark;
  std::vector<std::string> suffixes;
  bool drop_text;
};

// The comparison is strict: exactly 2000 ms is not over a limit of 2 seconds.
bool elapsed_over(Clock::time_point mark, std::chrono::milliseconds limit) {
  const auto now = Clock::now();
  return now > mark && now - mark > limit;
}

std::int64_t whole_seconds_since(Clock::time_point mark) {
  const auto now = Clock::now();
  if (now <= mark) return 0;
  // The cast rounds down, so 599.9 seconds count as 599.
  return std::chrono::duration_cast<std::chrono::seconds>(now - mark).count();
}

// What the walk found of the files it met: the stored size and time of an
// unchanged file are the disk's already; a changed one takes the disk's.
void take_found_values(KnownFiles& known, const std::vector<FoundFile>& changed) {
  // A changed path without a known row, such as a new file, is passed over.
  for (const FoundFile& found : changed)
    if (KnownFile* file = known.find(found.path)) {
      file->size = static_cast<std::int64_t>(found.size);
      file->modified = found.modified;
    }
}

void set_configured_roots(SearchStore& store, const std::vector<std::string>& roots) {
  std::lock_guard guard(store.configured_roots_lock);
  store.configured_roots = roots;
}

}  // namespace

bool read_as_plain_text(std::string_view path) { return !extractor_for(path).has_value(); }

std::string capped_stored_text(std::string_view path, std::string_view text) {
  NormalisedText builder;
  builder.limit = kSampledTextCap;
  builder.keep_lines = is_code_file(path).has_value();
  // Lines go in without their breaks, and a text ending in a line break gives one last empty line.
  // A false from the builder ends the loop early, and what it holds by then is the result.
  for (;;) {
    const std::size_t feed = text.find('\n');
    if (!push_words_normalised(builder, text.substr(0, feed))) break;
    if (feed == std::string_view::npos) break;
    text.remove_prefix(feed + 1);
  }
  return std::move(builder.text);
}

// For example, "/a/Notes.TXT" gives "txt" and "a.tar.gz" gives "gz", while "/a/.profile" and "/a/"
// give none.
std::optional<std::string> lowercase_extension(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  std::string out(extension);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

Status run_settings_echoes(SearchStore& store, const SearchConfig& config, const EchoLists& lists) {
  const std::vector<ReaderMark> first_marks{
      {"readers", "code-1", code_reader_patterns(), false},
      {"readers.postscript", "1", {".ps", ".eps"}, false},
      {"readers.code", "2", added_code_extension_patterns(), false},
      {"readers.pgn", "2", {".pgn", ".pgn.gz", ".pgn.zst"}, false},
      {"readers.scid", "1", {".si4"}, false},
      {"readers.scid5", "2", {".si5"}, false},
      {"readers.cbh", "1", {".cbh"}, false},
      {"readers.cbv", "1", {".cbv"}, false},
      {"readers.chess-companions", "1", chess_companion_patterns(), true},
      {"readers.sgf", "1", {".sgf"}, false},
      {"readers.pdn", "1", {".pdn"}, false},
      {"readers.shogi", "1", {".kif", ".kifu", ".csa"}, false},
      {"readers.pbn", "1", {".pbn"}, false},
      {"readers.xlsb", "1", {".xlsb"}, false},
      {"readers.msg-dbf", "1", {".msg", ".dbf"}, false},
  };
  for (const ReaderMark& row : first_marks)
    if (Status done = apply_version_mark(store, row.key, row.mark, row.suffixes, row.drop_text); !done) return done;
  // An empty list leaves the mark unapplied, so this echo waits for a pass in which the tool can
  // run.
  if (!lists.tika.empty()) {
    std::vector<std::string_view> kinds(lists.tika.begin(), lists.tika.end());
    if (Status done = apply_version_mark(store, "readers.tika", "1", extension_patterns(kinds), false); !done)
      return done;
  }
  if (Status done = apply_large_readers_setting(store, config.text_max_size); !done) return done;
  if (Status done = apply_passages_setting(store, "passages.whole", 65536, read_as_plain_text); !done) return done;
  if (Status done = apply_passages_setting(store, "passages.documents", 1048576, is_document_file); !done)
    return done;
  if (Status done = apply_passages_setting(store, "passages.workbooks", 1048576, is_xls_workbook); !done) return done;
  if (Status done = apply_passages_setting(store, "passages.books", 1048576, is_book_or_page); !done) return done;
  if (Status done = apply_long_files_setting(store, long_files_rule_from_config(config), read_as_plain_text,
                                             capped_stored_text);
      !done)
    return done;
  if (Status done = apply_version_mark(store, "readers.pdf", "1", {".pdf"}, true); !done) return done;
  if (Status done =
          apply_version_mark(store, "readers.word", "1", {".docx", ".docm", ".dotx", ".odt", ".ott"}, true);
      !done)
    return done;
  if (!lists.ebooks.empty()) {
    std::vector<std::string_view> kinds(lists.ebooks.begin(), lists.ebooks.end());
    if (Status done = apply_version_mark(store, "readers.ebooks", "1", extension_patterns(kinds), false); !done)
      return done;
  }
  if (Status done = apply_archives_setting(store, config.archives); !done) return done;
  return apply_exclude_setting(store, config.text_exclude);
}

Result<PassOutcome> run_index_pass(SearchStore& store, const SearchConfig& config, const StopFlag& leave) {
  // Taken before any other work, so the folders published further down carry the time the pass
  // began.
  const std::uint64_t started = static_cast<std::uint64_t>(store_now_seconds());
  const std::vector<std::string> configured = text_index_roots(config);
  set_configured_roots(store, configured);
  auto roots = settle_roots(store, configured);
  if (!roots) return roots.error();

  const ToolKinds tools = tool_kinds(document_server_can_run().load(), ebook_converter_can_run().load());
  if (Status marked = apply_tool_marks(store, tools.readable, tools.known); !marked) return marked.error();
  if (Status echoed = run_settings_echoes(store, config, EchoLists{tools.tika, tools.ebooks}); !echoed)
    return echoed.error();

  // Read after the echoes, so the list shows the rows as the echoes left them.
  auto known = list_files_on_disk(store);
  if (!known) return known.error();
  auto walk = scan_folders(roots->reachable, config, *known, leave);
  // Returning here keeps a broken-off walk away from reconcile, which works from what the walk
  // found changed and skipped.
  if (!walk || stop_or_interrupt(store, leave)) return PassOutcome{};

  const std::vector<KeyRange> withheld_ranges = root_range_keys(roots->withheld);
  const std::vector<std::string> outside = paths_outside_roots(*known, withheld_ranges);
  {
    std::lock_guard guard(store.withheld_lock);
    store.withheld_folders = roots->withheld;
  }
  // None says that archives are switched off, which is not the same as an empty list of roots.
  std::optional<std::vector<std::string>> archive_roots;
  if (config.archives) archive_roots = roots->reachable;
  auto reconciled = reconcile_folder(store, outside, walk->changed, walk->skipped, true, archive_roots);
  if (!reconciled) return reconciled.error();
  if (Status settled = mark_settled(store, walk->dated_ahead); !settled) return settled.error();
  {
    // Published before the reading starts, so the folders are known even when the reading is
    // interrupted.
    std::lock_guard guard(store.folders_lock);
    store.folders = IndexedFolders{roots->reachable, started};
  }

  auto read = reading_pass(store, config, leave);
  if (!read) return read.error();
  // True means the reading was stopped; the pass then ends without an error and reports nothing
  // left.
  if (*read) return PassOutcome{};

  // With history switched off the call below still runs, but with no repositories.
  const std::vector<std::string> repositories = config.history ? walk->repositories : std::vector<std::string>{};
  auto history = index_git_history(store, repositories, withheld_ranges, leave);
  if (!history) return history.error();
  if (*history) return PassOutcome{};

  // The hashes of the files the walk met are checked against what it found;
  // only the others are looked at on disk again.
  take_found_values(*known, walk->changed);
  if (Status pruned = prune_hashes(store, &*known, walk->changed); !pruned) return pruned.error();
  if (Status orphans = delete_orphan_chunks(store); !orphans) return orphans.error();
  // The meaning pass's first slice; what it leaves goes on between ticks.
  auto meaning = meaning_pass(store, leave);
  if (!meaning) return meaning.error();
  return PassOutcome{*meaning};
}

void run_indexer(std::shared_ptr<SearchStore> store, SearchConfig config, StopFlag leave,
                 Receiver<ChangedPaths> changes, PassErrorText error_text) {
  auto record = [&](const Result<PassOutcome>& outcome) {
    if (!outcome) record_pass_error(*store, error_text(outcome.error()));
  };
  while (!leave.requested()) {
    // Cleared before the pass, so an old request cannot cut the new pass short. One raised during
    // the pass stays set and ends the tick loop on its first turn, which starts the next pass at
    // once.
    store->stop_work.exchange(false);
    auto outcome = run_index_pass(*store, config, leave);
    bool more = false;
    if (outcome) {
      more = outcome->more;
      // While meaning work is left the request stays set: the tick loop first finishes that work
      // and then starts another full pass for it.
      if (!more) store->index_now = false;
      std::lock_guard guard(store->error_lock);
      store->error.reset();
    } else {
      // A failed pass drops the request too. Left set, it would end the tick loop at once and
      // repeat the failing pass without a pause.
      store->index_now = false;
    }
    record(outcome);

    // The marks are taken when the pass has ended, so a long pass does not use up the waiting
    // times.
    Clock::time_point pass_mark = Clock::now(), change_mark = pass_mark, skip_mark = pass_mark,
                      meaning_mark = pass_mark;
    // As sets, these hold a path once, however often it is reported between two batches.
    std::set<std::string> pending, recheck;
    for (;;) {
      // With a period of 600 seconds, 599.9 rounds down to 599 and waits, while 600 starts the
      // pass. No periodic or requested pass begins while meaning work is left.
      if (!more && (whole_seconds_since(pass_mark) > WALK_EVERY_SECONDS - 1 || store->index_now.load()))
        break;
      if (store->stop_work.load() || leave.requested()) break;
      ChangedPaths batch;
      const RecvStatus got = changes.recv_for(batch, kIndexerTick);
      // A closed channel has nothing to wait for, so the sleep keeps the pace of the ticks and the
      // loop does not spin. Passes and meaning slices go on without watched changes.
      if (got == RecvStatus::Closed) {
        std::this_thread::sleep_for(kIndexerTick);
      } else {
        // Takes everything already queued without waiting, so a burst of reports is applied as one
        // batch.
        while (got == RecvStatus::Value) {
          for (const auto& path : batch) pending.insert(path.string());
          batch.clear();
          if (changes.try_recv(batch) != RecvStatus::Value) break;
        }
      }
      // The two seconds run from the last applied batch, or from the end of the pass, and not from
      // the arrival of a path. After a quiet spell a change is applied on the tick that receives
      // it.
      if (!pending.empty() && elapsed_over(change_mark, std::chrono::seconds(2))) {
        record(apply_changes(*store, config, leave, pending, recheck));
        change_mark = Clock::now();
      }
      if (!recheck.empty() && elapsed_over(skip_mark, std::chrono::seconds(60))) {
        record(recheck_skipped(*store, config, leave, recheck));
        skip_mark = Clock::now();
      }
      // Files read since the pass settle and get their vectors too: a slice
      // a minute while nothing is left, one a tick while something is.
      if ((more || elapsed_over(meaning_mark, std::chrono::seconds(60))) && !leave.requested() &&
          !store->stop_work.load()) {
        // Set before the slice runs, so the minute counts from the start of one slice to the start
        // of the next.
        meaning_mark = Clock::now();
        auto slice = meaning_pass(*store, leave);
        // A failed slice counts as nothing left, so the next try waits a minute and does not come
        // on the next tick.
        more = slice && *slice;
        if (!slice) record_pass_error(*store, error_text(slice.error()));
      }
    }
  }
}

}  // namespace quendral
