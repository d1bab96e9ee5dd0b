/*
 * Brings the store in line with reported paths without walking the roots again. apply_changes
 * sorts each pending path into removed, changed, new folder or folder to count again, scans only
 * the new folders, reconciles and runs the reading pass. Fresh archives stay in `pending` for a
 * later call, and folders touched by the skip rules go into `recheck`, which recheck_skipped
 * empties by rebuilding what the store holds of them. Until a walk has set the store's indexed
 * folders, apply_changes returns at once and leaves `pending` as it is.
 */
#include "core/indexer/watched_changes.h"

#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "core/index/archive_members.h"
#include "core/index/folder_rules.h"
#include "core/index/measure_folder.h"
#include "core/index/path_components.h"
#include "core/index/scan_folders.h"
#include "core/indexer/reading_pass.h"
#include "core/indexer/reconcile.h"
#include "core/store/store_upkeep.h"

namespace quendral {
namespace {

// Follows links, so a link to a folder counts here, unlike in names_a_folder_itself.
bool names_a_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder itself, not a link to one.
bool names_a_folder_itself(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Gives /a for /a/b, "/" for /a, and an empty string for a name without a slash.
std::string watched_parent_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string last_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folders from the one below the root down to `path` itself.
std::vector<std::string> chain_below(const std::string& root, const std::string& path) {
  // For root /r and path /r/a/b this gives /r/a, then /r/a/b; for the root itself it gives
  // nothing. The tests for an empty path and "/" end the loop should the root never be met.
  std::vector<std::string> chain;
  for (std::string at = path; at != root && !at.empty() && at != "/"; at = watched_parent_of(at)) chain.push_back(at);
  return {chain.rbegin(), chain.rend()};
}

// A missing row or a store error counts as changed, so that a doubtful file is taken up again
// rather than missed. A row with `cloud` set never counts as unchanged.
bool stored_file_unchanged(SearchStore& store, const std::string& key, std::int64_t size, std::int64_t modified) {
  auto connection = lock_store(store);
  auto row = connection->cached("SELECT size, modified, cloud IS NOT NULL FROM files WHERE path = ?1");
  if (!row) return false;
  row->bind_text(1, key);
  auto got = row->step();
  if (!got || !*got) return false;
  return row->int_at(2) == 0 && row->int_at(0) == size && row->int_at(1) == modified;
}

// A folder is known by rows beneath it in `files`, or by its own row or one beneath it in
// `skipped`. One that has none of these, such as an empty folder, counts as unknown, and so does
// one whose queries fail.
bool store_knows_folder(SearchStore& store, const std::string& key) {
  const KeyRange range = path_range_keys(key);
  auto connection = lock_store(store);
  if (auto files = connection->cached("SELECT 1 FROM files WHERE path > ?1 AND path < ?2 LIMIT 1")) {
    files->bind_text(1, range.low).bind_text(2, range.high);
    if (auto got = files->step(); got && *got) return true;
  }
  if (auto skipped = connection->cached("SELECT 1 FROM skipped WHERE path = ?1 OR (path > ?2 AND path < ?3) LIMIT 1")) {
    skipped->bind_text(1, key).bind_text(2, range.low).bind_text(3, range.high);
    if (auto got = skipped->step(); got && *got) return true;
  }
  return false;
}

// Whether the store's row of what `folder` holds that gets no row of its
// own counts anything: a link or pipe there may have given way to what the
// watch reports.
bool holds_rowless_entries(SearchStore& store, const std::string& folder) {
  auto connection = lock_store(store);
  auto row = connection->cached("SELECT files FROM skipped WHERE path = ?1");
  if (!row) return false;
  row->bind_text(1, rowless_entries_row(folder));
  auto got = row->step();
  return got && *got && row->int_at(0) > 0;
}

std::vector<FoundFile> combined(std::vector<FoundFile> changed, const std::vector<FoundFile>& walked) {
  changed.insert(changed.end(), walked.begin(), walked.end());
  return changed;
}

}  // namespace

Result<PassOutcome> apply_changes(SearchStore& store, const SearchConfig& config, const StopFlag& leave,
                                  std::set<std::string>& pending, std::set<std::string>& recheck) {
  std::vector<std::string> roots;
  {
    std::lock_guard guard(store.folders_lock);
    if (!store.folders) return PassOutcome{};
    roots = store.folders->roots;
  }
  const std::int64_t now = store_now_seconds();
  std::vector<std::string> removed, new_folders;
  std::vector<FoundFile> changed;
  std::set<std::string> deferred, counted_again;
  std::map<std::string, bool> holds_rowless;  // by folder, asked once an application
  const auto held_rowless = [&](const std::string& folder) {
    auto [it, fresh] = holds_rowless.try_emplace(folder, false);
    if (fresh) it->second = holds_rowless_entries(store, folder);
    return it->second;
  };
  for (const std::string& reported : pending) {
    // A change under a name that is not UTF-8 is one of the folder above
    // that name, whose row of entries that get no row is counted again.
    const std::optional<std::string_view> above = folder_above_name_not_utf8(reported);
    const auto key = store_path_key(above ? *above : std::string_view(reported));
    if (!key) continue;
    const std::string& path = *key;
    const std::string* root = nullptr;
    for (const std::string& r : roots)
      if (path_lies_in(path, r)) {
        root = &r;
        break;
      }
    if (!root) continue;
    const std::vector<std::string> chain = chain_below(*root, path);
    bool dropped = false;
    // ZFS shows its snapshots under .zfs/snapshot, so whatever is reported there is a view of
    // older states. With /r/.zfs in the chain, a report of /r/.zfs/snapshot/d/f is dropped whole.
    for (const std::string& member : chain)
      if (last_name(member) == ".zfs" && names_a_folder(member + "/snapshot")) dropped = true;
    if (dropped) continue;
    // A link to a folder is an entry of its folder like any other link,
    // never a folder that the rules could skip.
    const bool is_folder = names_a_folder_itself(path);
    for (const std::string& member : chain) {
      if (member == path && !is_folder) continue;
      // The chain runs from the top down and stops at the first hit, so the outermost skipped
      // folder is the one checked again: if /r/a and /r/a/b are both skipped, only /r/a is added.
      // The path then gets no further handling here.
      if (is_skipped_folder(member, config)) {
        recheck.insert(member);
        dropped = true;
        break;
      }
    }
    if (dropped) continue;
    if (above) {
      if (is_folder) counted_again.insert(path);
      continue;
    }
    const std::string name = last_name(path);
    // Sends the parent folder to the recheck whether the file has come, changed or gone; the file
    // itself still goes through the steps below.
    if (name == "CACHEDIR.TAG" || name == ".nosearch") recheck.insert(watched_parent_of(path));

    struct stat st {};
    const bool there = ::lstat(path.c_str(), &st) == 0;
    // A link, a pipe or a socket counts in its folder's row of entries that
    // get no row: that row is counted again when such an entry is there
    // now, or may have been before.
    const bool rowless_now = there && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    const std::string folder = watched_parent_of(path);
    // When the path is a root itself, its parent lies outside that root and must not be counted.
    if (path_lies_in(folder, *root) && (rowless_now || held_rowless(folder))) counted_again.insert(folder);
    if (!there || rowless_now) {
      // Its rows go, when it was a file or folder before.
      removed.push_back(path);
    } else if (S_ISREG(st.st_mode)) {
      const auto size = static_cast<std::int64_t>(st.st_size);
      // Times before 1970 become 0, so the comparison below and the record handed on use the same
      // value.
      const std::int64_t modified = st.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
      if (stored_file_unchanged(store, path, size, modified)) continue;
      // An archive this fresh may still be being written, so it waits. With now at 100, times 98
      // to 100 are put off and 97 is taken; a time of 101 is taken too, so a file dated in the
      // future is not held back until the clock reaches it.
      if (config.archives && has_index_archive_suffix(name) && modified <= now && now - modified < 3)
        deferred.insert(path);
      else
        changed.push_back(FoundFile{path, static_cast<std::uint64_t>(size), modified, false});
    } else if (S_ISDIR(st.st_mode)) {
      // A folder moved in whole may bring files that have no reports of their own, so an unknown
      // folder is scanned.
      if (!store_knows_folder(store, path)) new_folders.push_back(path);
    }
  }
  // Replaces the set instead of just emptying it, which keeps the archives put off above for the
  // next call.
  pending = std::move(deferred);

  KnownFiles none;
  auto walk = scan_folders(new_folders, config, none, leave);
  if (!walk) return PassOutcome{};
  for (const std::string& folder : counted_again) {
    std::optional<SkippedFolder> row = count_rowless_entries(folder, leave);
    // A count that gives nothing ends the call before reconcile_folder, so no row is stored for a
    // folder counted only in part.
    if (!row) return PassOutcome{};
    walk->skipped.push_back(std::move(*row));
  }
  std::optional<std::vector<std::string>> archive_roots;
  if (config.archives) archive_roots = roots;
  auto reconciled =
      reconcile_folder(store, removed, combined(std::move(changed), walk->changed), walk->skipped, false, archive_roots);
  if (!reconciled) return reconciled.error();
  mark_walk_time(store, static_cast<std::uint64_t>(now));
  auto read = reading_pass(store, config, leave);
  if (!read) return read.error();
  return PassOutcome{};
}

Result<PassOutcome> recheck_skipped(SearchStore& store, const SearchConfig& config, const StopFlag& leave,
                                    std::set<std::string>& recheck) {
  const std::int64_t now = store_now_seconds();
  // Takes the set over, so the loop works on entries of its own. The clear() after it is needed
  // because a moved-from set is not guaranteed to be empty.
  const std::set<std::string> folders = std::move(recheck);
  recheck.clear();
  std::vector<std::string> removed, to_walk;
  std::vector<SkippedFolder> skipped;
  for (const std::string& folder : folders) {
    const auto key = store_path_key(folder);
    if (!key) continue;
    // Listed for removal in every case, even when the folder is still there: the same reconcile
    // call carries what it holds now. A folder that is gone adds nothing more and so only loses
    // its rows.
    removed.push_back(*key);
    if (!names_a_folder(folder)) continue;
    if (is_skipped_folder(folder, config)) {
      // A folder still skipped is stored as a total of bytes and files, measured afresh; without a
      // measurement it adds no row. One no longer skipped is scanned like a new folder.
      if (auto size = measure_folder(folder, leave)) skipped.push_back(SkippedFolder{*key, size->bytes, size->files});
    } else {
      to_walk.push_back(folder);
    }
  }
  KnownFiles none;
  auto walk = scan_folders(to_walk, config, none, leave);
  if (!walk) return PassOutcome{};
  // The scan may meet further skipped folders inside those it walks, and their rows join the ones
  // measured above.
  skipped.insert(skipped.end(), walk->skipped.begin(), walk->skipped.end());
  std::optional<std::vector<std::string>> archive_roots;
  if (config.archives) archive_roots = text_index_roots(config);
  auto reconciled = reconcile_folder(store, removed, walk->changed, skipped, false, archive_roots);
  if (!reconciled) return reconciled.error();
  // Uses the time taken at the start of the call, before the folders were looked at.
  mark_walk_time(store, static_cast<std::uint64_t>(now));
  auto read = reading_pass(store, config, leave);
  if (!read) return read.error();
  return PassOutcome{};
}

}  // namespace quendral
