#include "app/shell/hints.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <vector>

#include "core/config/action.h"
#include "core/config/key_display.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"

namespace quendral {

namespace {

struct Placeholder {
  std::string_view name;
  Action action;
};

struct HintRow {
  std::string_view name;
  bool (*fits)(const SelectionFacts&);
  std::vector<Placeholder> placeholders;
  std::vector<Action> about = {};  // the hint tells of one of these, reached through another key
};

std::uint64_t n_of(const SelectionFacts& f) { return f.files + f.folders; }
bool plain(const SelectionFacts& f) { return f.place == PlaceClass::Plain; }
bool here1(const SelectionFacts& f) { return plain(f) && n_of(f) == 1 && f.cursor_only; }

// The table, in order of priority.
const std::vector<HintRow>& hint_table() {
  using A = Action;
  using F = const SelectionFacts&;
  static const std::vector<HintRow> table = {
      {"chess", [](F f) { return here1(f) && f.readable == 1; }, {{"key", A::Chess}}},
      {"image", [](F f) { return here1(f) && f.oci_layouts == 1; }, {{"key", A::Open}}},
      {"local_model", [](F f) { return here1(f) && f.models == 1; }, {{"key", A::Properties}}},
      {"menu", [](F f) { return n_of(f) != 0; }, {{"key", A::ActionMenu}}},
      {"space", [](F f) { return plain(f) && f.space_worthy; }, {{"key", A::SpaceView}}},
      {"find", [](F) { return true; }, {{"key", A::Search}}},
      {"features", [](F) { return true; }, {{"key", A::Help}}},
      {"settings", [](F) { return true; }, {{"key", A::Settings}}},
      {"quick", [](F f) { return plain(f) && n_of(f) != 0; }, {}},
      {"panels", [](F f) { return plain(f) && n_of(f) == 0; },
       {{"swap", A::SwapPanels}, {"same", A::SameDir}, {"off", A::TogglePanels}}},
      {"compare", [](F f) { return plain(f) && f.marked == 2 && f.files == 2; }, {{"key", A::CompareFiles}}},
      {"marked",
       [](F f) { return f.marked >= 2 && (f.place == PlaceClass::Plain || f.place == PlaceClass::Archive); },
       {{"copy", A::Copy}, {"move", A::Move}}},
      {"in_archive", [](F f) { return f.place == PlaceClass::Archive && f.files != 0; }, {{"copy", A::Copy}}},
      {"in_disk_image", [](F f) { return f.place == PlaceClass::ReadOnlyArchive && f.files != 0; },
       {{"copy", A::Copy}}},
      {"disk_image", [](F f) { return here1(f) && f.closed_disk_images == 1; }, {{"menu", A::ActionMenu}}, {A::DiskImages}},
      {"archive", [](F f) { return here1(f) && f.archives == 1; }, {{"extract", A::Extract}}},
      {"pdf", [](F f) { return plain(f) && f.pdfs != 0; }, {{"key", A::SearchablePdf}}},
      {"media", [](F f) { return plain(f) && f.media + f.pictures != 0; }, {{"menu", A::ActionMenu}},
       {A::ConvertMedia, A::EditPictures}},
      {"geo", [](F f) { return plain(f) && f.geodata != 0; }, {{"menu", A::ActionMenu}}, {A::ConvertGeodata}},
      {"scad", [](F f) { return plain(f) && f.scad != 0; }, {{"menu", A::ActionMenu}}, {A::ExportModel}},
      {"ebook", [](F f) { return plain(f) && f.ebooks != 0; }, {{"menu", A::ActionMenu}}, {A::ConvertEbook}},
      {"kicad", [](F f) { return plain(f) && f.kicad != 0; }, {{"menu", A::ActionMenu}}, {A::ExportKicad}},
      {"speech", [](F f) { return here1(f) && f.recordings == 1; }, {{"key", A::ActionMenu}}, {A::Transcribe}},
      {"adoc", [](F f) { return here1(f) && f.asciidoc == 1; }, {{"menu", A::ActionMenu}}, {A::AdocPdf}},
      {"drawio", [](F f) { return here1(f) && f.drawio == 1; }, {{"menu", A::ActionMenu}}, {A::DrawioExport}},
      {"folder", [](F f) { return here1(f) && f.folders == 1; }, {{"pack", A::Pack}, {"rename", A::Rename}}},
      {"long_files", [](F f) { return here1(f) && f.folders == 1; }, {{"key", A::ActionMenu}}, {A::LongFiles}},
      {"file", [](F f) { return here1(f) && f.files == 1 && f.archives == 0; },
       {{"view", A::View}, {"edit", A::Edit}, {"rename", A::Rename}}},
      {"branches", [](F f) { return f.place == PlaceClass::Branches && n_of(f) == 1 && f.cursor_only; },
       {{"switch", A::SwitchBranch}}},
      {"history", [](F f) { return f.place == PlaceClass::History; }, {{"all", A::HistoryAll}}},
      {"upstream", [](F f) { return f.place == PlaceClass::History; }, {{"key", A::HistoryUpstream}}},
      {"git", [](F f) { return plain(f) && f.in_working_copy; }, {{"branches", A::Branches}, {"history", A::History}}},
      {"git_tool", [](F f) { return plain(f) && f.in_working_copy; }, {{"key", A::GitTool}}},
      {"zfs", [](F f) { return plain(f) && f.on_zfs; }, {{"snapshots", A::Snapshots}}},
  };
  return table;
}

bool same_situation(const SelectionFacts& a, const SelectionFacts& b) {
  return (a.files != 0) == (b.files != 0) && (a.folders != 0) == (b.folders != 0) &&
         (a.archives != 0) == (b.archives != 0) && a.place == b.place && (a.marked >= 2) == (b.marked >= 2);
}

struct HintCounterCache {
  std::mutex lock;
  std::optional<HintClock::time_point> loaded_at;
  std::optional<std::int64_t> file_time;
  HintCounts counts;
};

HintCounterCache& counter_cache() {
  static HintCounterCache cache;
  return cache;
}

// Counts raised on the run loop go to state.json on the writer's job (the
// job pump starts it). Until a count is on disk it is laid over what the
// file says. Never destroyed: the writer may still run while the program's
// statics are taken down.
struct HintCountWrites {
  std::mutex lock;
  std::condition_variable idle;
  std::optional<std::filesystem::path> file;  // the state file the counts are for
  HintCounts pending;                         // not on disk yet
  bool writing = false;
};

HintCountWrites& count_writes() {
  static HintCountWrites* const writes = new HintCountWrites;
  return *writes;
}

// Raises `counts` to the counts still waiting for the state file `file`.
void lay_pending_over(HintCounts& counts, const std::optional<std::filesystem::path>& file) {
  HintCountWrites& w = count_writes();
  std::lock_guard hold(w.lock);
  if (w.pending.empty() || w.file != file) return;
  for (const auto& [name, count] : w.pending) {
    std::uint32_t& now = counts[name];
    now = std::max(now, count);
  }
}

// Loads the state file afresh, so that what other programs wrote meanwhile
// is kept, raises its counts to `counts` and saves it.
void save_counts(const std::filesystem::path& file, const HintCounts& counts) {
  std::lock_guard change(state_change_lock());
  AppState state = load_app_state(file);
  for (const auto& [name, count] : counts) {
    std::uint32_t& now = state.hints_shown[name];
    now = std::max(now, count);
  }
  (void)save_app_state(state, file);
}

// Saves the waiting counts until none wait; `writing` is set. A data
// folder that has gone meanwhile is not made again from here.
void write_pending_counts(std::unique_lock<std::mutex>& hold) {
  HintCountWrites& w = count_writes();
  while (!w.pending.empty()) {
    const HintCounts counts = w.pending;
    const std::optional<std::filesystem::path> file = w.file;
    hold.unlock();
    std::error_code ec;
    if (file && std::filesystem::is_directory(file->parent_path(), ec)) save_counts(*file, counts);
    hold.lock();
    // Counts raised again meanwhile wait for the next save.
    std::erase_if(w.pending, [&](const auto& entry) {
      auto it = counts.find(entry.first);
      return w.file == file && it != counts.end() && it->second >= entry.second;
    });
  }
  w.writing = false;
  w.idle.notify_all();
}

// Hands the counts of `state` over to the writer.
void write_counts_behind(const HintCounts& counts) {
  const std::optional<std::filesystem::path> file = state_file_path();
  if (!file) return;
  // The first save of a user makes the data folder, here and now.
  std::error_code ec;
  if (!std::filesystem::is_directory(file->parent_path(), ec)) {
    save_counts(*file, counts);
    return;
  }
  HintCountWrites& w = count_writes();
  std::unique_lock hold(w.lock);
  if (w.file != file) {
    if (w.writing || !w.pending.empty()) {
      // Another data folder (a test's) while the last one's counts are
      // being written or wait: these are saved here and now (dropped, a
      // showing was lost; waiting could wait for ever in a forked child).
      hold.unlock();
      save_counts(*file, counts);
      return;
    }
    w.file = file;
  }
  for (const auto& [name, count] : counts) {
    std::uint32_t& now = w.pending[name];
    now = std::max(now, count);
  }
}

constexpr std::chrono::seconds kCacheFor{30};

// Reads the counts again unless the cache is fresh. The lock is held.
void make_fresh(HintCounterCache& cache, HintClock::time_point now) {
  const std::optional<std::int64_t> file_time = state_file_mtime();
  if (cache.loaded_at && cache.file_time == file_time && (now < *cache.loaded_at || now - *cache.loaded_at < kCacheFor))
    return;
  cache.counts = read_app_state().hints_shown;
  lay_pending_over(cache.counts, state_file_path());
  cache.loaded_at = now;
  cache.file_time = file_time;
}

void remember_written(HintCounterCache& cache, HintCounts counts, HintClock::time_point now) {
  cache.counts = std::move(counts);
  cache.loaded_at = now;
  cache.file_time = state_file_mtime();
}

// The counts as the file has them now, with those not written yet.
HintCounts counts_on_disk() {
  HintCounts counts = read_app_state().hints_shown;
  lay_pending_over(counts, state_file_path());
  return counts;
}

}  // namespace

std::optional<Hint> pick_hint(const SelectionFacts& facts, bool hints_on, const KeyTable& keys,
                              const ActionAvailability& actions, const std::optional<ShownHint>& previous,
                              HintCounts& counts) {
  if (!hints_on) return std::nullopt;
  for (const HintRow& row : hint_table()) {
    if (!row.fits(facts)) continue;
    if (!row.about.empty() &&
        std::none_of(row.about.begin(), row.about.end(), [&](Action a) { return actions.available(a); }))
      continue;
    if (auto it = counts.find(std::string(row.name)); it != counts.end() && it->second >= 3) continue;
    std::vector<MessageArg> args;
    bool bound = true;
    for (const auto& p : row.placeholders) {
      auto chords = keys.find(p.action);
      if (chords == keys.end() || chords->second.empty() || !actions.available(p.action)) {
        bound = false;
        break;
      }
      args.push_back({std::string(p.name), keys_label(keys, p.action)});
    }
    if (!bound) continue;
    Hint hint{row.name, tr("hint." + std::string(row.name), args), false};
    if (previous && previous->name == row.name && same_situation(previous->facts, facts)) return hint;
    ++counts[std::string(row.name)];
    hint.counted = true;
    return hint;
  }
  return std::nullopt;
}

bool bump_hint_counter(std::string_view name, HintCounts& counts) {
  std::uint32_t& count = counts[std::string(name)];
  const bool below = count < 3;
  if (count <= 2) ++count;
  return below;
}

std::optional<std::int64_t> state_file_mtime() {
  std::optional<std::filesystem::path> path = state_file_path();
  if (!path) return std::nullopt;
  struct stat st {};
  if (::stat(path->c_str(), &st) != 0) return std::nullopt;
  if (st.st_mtim.tv_nsec >= 1'000'000'000) return std::nullopt;
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

std::optional<Hint> choose_and_record_hint(const SelectionFacts& facts, bool hints_on, const KeyTable& keys,
                                           const ActionAvailability& actions,
                                           const std::optional<ShownHint>& previous, HintClock::time_point now) {
  if (!hints_on) return std::nullopt;
  HintCounterCache& cache = counter_cache();
  std::lock_guard hold(cache.lock);
  make_fresh(cache, now);
  HintCounts copy = cache.counts;
  std::optional<Hint> first = pick_hint(facts, hints_on, keys, actions, previous, copy);
  if (!first || !first->counted) return first;
  // A counted showing: choose again on the counts as the file has them now,
  // so that counts another program wrote are kept.
  HintCounts counts = counts_on_disk();
  std::optional<Hint> second = pick_hint(facts, hints_on, keys, actions, previous, counts);
  if (second && second->counted) write_counts_behind(counts);
  remember_written(cache, std::move(counts), now);
  return second;
}

bool hint_once(std::string_view name, bool enabled, HintClock::time_point now) {
  if (!enabled) return false;
  HintCounterCache& cache = counter_cache();
  std::lock_guard hold(cache.lock);
  make_fresh(cache, now);
  HintCounts copy = cache.counts;
  if (!bump_hint_counter(name, copy)) return false;
  HintCounts counts = counts_on_disk();
  const bool shown = bump_hint_counter(name, counts);
  if (shown) write_counts_behind(counts);
  remember_written(cache, std::move(counts), now);
  return shown;
}

bool hint_counts_waiting() {
  HintCountWrites& w = count_writes();
  std::lock_guard hold(w.lock);
  return !w.writing && !w.pending.empty();
}

void write_hint_counts() {
  HintCountWrites& w = count_writes();
  std::unique_lock hold(w.lock);
  if (w.writing || w.pending.empty()) return;
  w.writing = true;
  write_pending_counts(hold);
}

void wait_for_hint_writes() {
  HintCountWrites& w = count_writes();
  std::unique_lock hold(w.lock);
  w.idle.wait(hold, [&] { return !w.writing; });
  if (w.pending.empty()) return;
  w.writing = true;
  write_pending_counts(hold);
}

void forget_hint_counter_cache() {
  HintCounterCache& cache = counter_cache();
  std::lock_guard hold(cache.lock);
  cache.loaded_at.reset();
}

}  // namespace quendral
