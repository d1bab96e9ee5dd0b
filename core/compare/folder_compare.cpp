#include "core/compare/folder_compare.h"
#include "core/compare/sync_own_names.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/compare/byte_compare.h"
#include "core/fs/bin_folders.h"
#include "core/i18n/grouped_count.h"
#include "core/index/work_pool.h"
#include "core/i18n/plural.h"
#include "core/places/place_registry.h"
#include "core/places/read_folder.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kThreeSeconds = 3;
constexpr unsigned kParallelLevels = 16;

void record_entry_state(FolderCompare& compare, const std::string& path, FolderEntryState state, bool counted,
                        std::uint64_t size) {
  std::lock_guard guard(compare.lock);
  FolderCompareResults& r = compare.results;
  if (state != FolderEntryState::Same) r.differs = true;
  r.states[path] = state;
  if (counted) {
    FolderStateTotal& total = r.totals[static_cast<std::size_t>(state)];
    ++total.count;
    total.bytes += size;
  }
}

// The entries of a folder for the compare, by name bytes: ".." and the
// program's own leftovers (a sync's kept folders, a save's temporary files)
// left out, and the bin folders `bins` (those of a disk's top). A folder
// that cannot be listed has none. Below a plain folder every folder walked
// is a plain one too (archives are files, and virtual places are not
// folders on the disk), so it is read as it is, without asking the places
// about each of its ancestors again: a walk 1,024 levels deep would ask a
// million times.
std::vector<FolderEntry> list_compare_folder(const fs::path& folder, bool plain, const std::vector<std::string>& bins) {
  Result<std::vector<FolderEntry>> listed = plain ? read_folder(folder, true) : list_place(folder, true);
  std::vector<FolderEntry> out;
  if (!listed) return out;
  for (FolderEntry& e : *listed) {
    const std::string_view name = e.name.view();
    if (e.is_parent_row() || is_sync_own_name(name)) continue;
    if (std::find(bins.begin(), bins.end(), name) != bins.end()) continue;
    out.push_back(std::move(e));
  }
  std::sort(out.begin(), out.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name.view() < b.name.view(); });
  return out;
}

bool walkable(const FolderEntry& e) { return e.is_dir && !e.is_link; }

FolderEntryState by_time(std::uint64_t left, std::uint64_t right, FolderEntryState otherwise) {
  const std::uint64_t apart = left > right ? left - right : right - left;
  if (apart < kThreeSeconds) return otherwise;
  return left > right ? FolderEntryState::NewerLeft : FolderEntryState::NewerRight;
}

// What one walk keeps from start to end: whether each side's root is a
// plain folder (see list_compare_folder), and for a plain one its path
// without links and the tops of the disks, where the bins lie.
struct Walk {
  FolderCompare& compare;
  bool left_plain = false, right_plain = false;
  std::optional<fs::path> left_real, right_real;
  std::optional<BinFolders> bin_folders;

  // The bin folders in the folder at `relative` below a side's root.
  std::vector<std::string> bins_in(const std::optional<fs::path>& real, const std::string& relative) const {
    if (!real || !bin_folders) return {};
    return bin_folders->names_in(relative.empty() ? *real : *real / relative);
  }
};

// The two 1 MiB blocks of the byte compare, made once for each thread that
// compares files, not once a file.
struct Blocks {
  std::unique_ptr<char[]> left = std::make_unique_for_overwrite<char[]>(kByteCompareBlock);
  std::unique_ptr<char[]> right = std::make_unique_for_overwrite<char[]>(kByteCompareBlock);
};

// A file that is gone, or no regular file, is compared by size and time; one
// that is there but cannot be opened counts as unequal.
bool looked_up(const Error& error) {
  if (is_not_regular_file(error)) return false;
  switch (error.os_code()) {
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG: return false;
    default: return true;
  }
}

// Whether two regular files hold the same bytes, block by block; none when
// either is no regular file or cannot be looked up. The open itself tells
// both, with no look of its own before it.
std::optional<bool> same_bytes(const Walk& walk, const std::string& left, const std::string& right) {
  Result<RegularFile> a = open_regular(left);
  if (!a) return looked_up(a.error()) ? std::optional<bool>(false) : std::nullopt;
  Result<RegularFile> b = open_regular(right);
  if (!b) return looked_up(b.error()) ? std::optional<bool>(false) : std::nullopt;
  thread_local Blocks blocks;
  const std::span<char> left_block(blocks.left.get(), kByteCompareBlock);
  const std::span<char> right_block(blocks.right.get(), kByteCompareBlock);
  for (std::uint64_t at = 0;; at += kByteCompareBlock) {
    if (walk.compare.stop.requested()) return false;
    Result<std::size_t> x = read_bytes_into(a->fd(), at, left_block);
    if (!x) return false;
    Result<std::size_t> y = read_bytes_into(b->fd(), at, right_block);
    if (!y || *x != *y) return false;
    if (*x == 0) return true;
    if (std::memcmp(left_block.data(), right_block.data(), *x) != 0) return false;
    if (*x < kByteCompareBlock) return true;  // both ended within the block
  }
}

// Whether the bytes of two files of the same kind must be read to tell
// their state.
bool needs_bytes(const Walk& walk, const FolderEntry& l, const FolderEntry& r) {
  return walk.compare.by_content && l.size == r.size;
}

FolderEntryState file_state(const Walk& walk, const FolderEntry& l, const FolderEntry& r) {
  const std::uint64_t lt = l.mtime(), rt = r.mtime();
  if (l.size != r.size) return by_time(lt, rt, FolderEntryState::Different);
  if (walk.compare.by_content) {
    if (std::optional<bool> same = same_bytes(walk, l.path(), r.path())) {
      if (*same) return FolderEntryState::Same;
      return by_time(lt, rt, FolderEntryState::Different);
    }
  }
  return by_time(lt, rt, FolderEntryState::Same);
}

bool same_link_targets(const FolderEntry& l, const FolderEntry& r) {
  std::error_code e1, e2;
  const fs::path a = fs::read_symlink(l.path(), e1), b = fs::read_symlink(r.path(), e2);
  return !e1 && !e2 && a == b;
}

std::string child_key(const std::string& parent, std::string_view name) {
  return parent.empty() ? std::string(name) : parent + "/" + std::string(name);
}

bool compare_folder_pair(const Walk& walk, const fs::path& left, const fs::path& right, const std::string& relative,
                         unsigned depth) {
  FolderCompare& compare = walk.compare;
  if (depth >= compare.depth_limit) {
    std::lock_guard guard(compare.lock);
    compare.results.too_deep = true;
    compare.results.depth_limit = compare.depth_limit;
    return false;
  }
  const std::vector<FolderEntry> ls = list_compare_folder(left, walk.left_plain, walk.bins_in(walk.left_real, relative)),
                                 rs = list_compare_folder(right, walk.right_plain, walk.bins_in(walk.right_real, relative));
  bool all_same = true;
  // Pairs told apart only after the loop: subfolders, and files of one
  // size whose bytes are read.
  struct Later {
    std::string key;
    const FolderEntry* l;
    const FolderEntry* r;
    bool folder;
  };
  std::vector<Later> later;
  std::size_t i = 0, j = 0;
  while (i < ls.size() || j < rs.size()) {
    if (compare.stop.requested()) break;
    compare.looked_at.fetch_add(1, std::memory_order_relaxed);
    if (j >= rs.size() || (i < ls.size() && ls[i].name.view() < rs[j].name.view())) {
      record_entry_state(compare, child_key(relative, ls[i].name.view()), FolderEntryState::OnlyLeft, true, ls[i].size);
      all_same = false;
      ++i;
      continue;
    }
    if (i >= ls.size() || rs[j].name.view() < ls[i].name.view()) {
      record_entry_state(compare, child_key(relative, rs[j].name.view()), FolderEntryState::OnlyRight, true, rs[j].size);
      all_same = false;
      ++j;
      continue;
    }
    const FolderEntry &l = ls[i++], &r = rs[j++];
    const std::string key = child_key(relative, l.name.view());
    FolderEntryState state;
    if (walkable(l) && walkable(r)) {
      later.push_back({key, &l, &r, true});
      continue;
    } else if (l.is_link || r.is_link) {
      state = same_link_targets(l, r) ? FolderEntryState::Same : FolderEntryState::Different;
      record_entry_state(compare, key, state, true, walkable(l) ? r.size : l.size);
    } else if (l.is_dir != r.is_dir) {
      state = FolderEntryState::Different;
      record_entry_state(compare, key, state, true, l.is_dir ? r.size : l.size);
    } else if (needs_bytes(walk, l, r)) {
      later.push_back({key, &l, &r, false});
      continue;
    } else {
      state = file_state(walk, l, r);
      record_entry_state(compare, key, state, true, l.size);
    }
    if (state != FolderEntryState::Same) all_same = false;
  }
  // The subfolders and the files whose bytes are read, side by side where
  // they are folders on the disk: each is mostly waiting on its own opens
  // and reads.
  std::vector<FolderEntryState> states(later.size());
  auto tell = [&](std::size_t n) {
    const Later& one = later[n];
    if (compare.stop.requested()) return;
    if (one.folder) {
      const bool same = compare_folder_pair(walk, left / one.l->name.view(), right / one.r->name.view(), one.key,
                                            depth + 1);
      states[n] = same ? FolderEntryState::Same : FolderEntryState::Different;
    } else {
      states[n] = file_state(walk, *one.l, *one.r);
    }
  };
  // Only folders on the disk: the places that list archives and other
  // virtual folders are asked from one thread. Deep down one thread goes
  // on alone, so that a walk a thousand levels deep does not stack the
  // pool's own frames a thousand times.
  if (walk.left_plain && walk.right_plain && depth < kParallelLevels)
    run_on_work_pool(later.size(), tell);
  else
    for (std::size_t n = 0; n < later.size(); ++n) tell(n);
  if (compare.stop.requested()) return false;
  for (std::size_t n = 0; n < later.size(); ++n) {
    const Later& one = later[n];
    record_entry_state(compare, one.key, states[n], !one.folder, one.folder ? 0 : one.l->size);
    if (states[n] != FolderEntryState::Same) all_same = false;
  }
  return all_same;
}

}  // namespace

void folder_compare_job(FolderCompare& compare) {
  {
    Walk walk{compare, classify_place(compare.left_root) == PlaceClass::Plain,
              classify_place(compare.right_root) == PlaceClass::Plain};
    const auto real = [](const fs::path& root) -> std::optional<fs::path> {
      std::error_code ec;
      fs::path at = fs::canonical(root, ec);
      if (ec) return std::nullopt;
      return at;
    };
    if (walk.left_plain) walk.left_real = real(compare.left_root);
    if (walk.right_plain) walk.right_real = real(compare.right_root);
    if (walk.left_real || walk.right_real) walk.bin_folders.emplace(current_bin_places());
    compare_folder_pair(walk, compare.left_root, compare.right_root, std::string(), 0);
  }
  std::lock_guard guard(compare.lock);
  compare.results.stopped = compare.stop.requested();
  compare.results.done = true;
}

std::optional<FolderEntryState> folder_compare_mark(const FolderCompare& compare, unsigned side,
                                                    const fs::path& path) {
  const fs::path& root = side == 0 ? compare.left_root : compare.right_root;
  auto r = root.begin(), p = path.begin();
  for (; r != root.end() && !r->empty(); ++r, ++p)
    if (p == path.end() || *p != *r) return std::nullopt;
  // The names as bytes, as the walk records them: a name that is no UTF-8
  // is looked up like any other.
  std::string key;
  for (; p != path.end(); ++p)
    if (!p->empty()) key = child_key(key, p->native());
  if (key.empty()) return std::nullopt;
  std::lock_guard guard(compare.lock);
  auto found = compare.results.states.find(key);
  if (found == compare.results.states.end()) return std::nullopt;
  return found->second;
}

FolderEntryState state_seen_from(FolderEntryState state, unsigned side) {
  if (side == 0) return state;
  switch (state) {
    case FolderEntryState::OnlyLeft: return FolderEntryState::OnlyRight;
    case FolderEntryState::OnlyRight: return FolderEntryState::OnlyLeft;
    case FolderEntryState::NewerLeft: return FolderEntryState::NewerRight;
    case FolderEntryState::NewerRight: return FolderEntryState::NewerLeft;
    default: return state;
  }
}

std::vector<Message> state_count_parts(const FolderCompareResults& results) {
  static constexpr const char* kNames[kFolderEntryStates] = {"compare.only_left",   "compare.only_right",
                                                             "compare.newer_left",  "compare.newer_right",
                                                             "compare.different",   "compare.same_state"};
  std::vector<Message> parts;
  for (std::size_t s = 0; s < kFolderEntryStates; ++s) {
    const FolderStateTotal& total = results.totals[s];
    if (total.count == 0) continue;
    parts.emplace_back("compare.state_count",
                       std::vector<MessageArg>{{"n", localize_digits(grouped_count(total.count))},
                                               message_arg("state", Message(kNames[s])),
                                               message_arg("size", size_message(total.bytes))});
  }
  return parts;
}

std::vector<Message> compare_summary(const FolderCompareResults& results) {
  if (!results.too_deep && !results.differs) return {Message("compare.folders_same")};
  std::vector<Message> parts = state_count_parts(results);
  if (results.too_deep)
    parts.emplace_back("compare.too_deep", std::vector<MessageArg>{{"n", std::to_string(results.depth_limit)}});
  if (parts.empty()) return {Message("compare.different")};
  return parts;
}

}  // namespace quendral
