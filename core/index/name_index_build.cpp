#include "core/index/name_index_build.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <optional>

#include "core/base/utf8.h"
#include "core/index/archive_members.h"
#include "core/index/folder_listing.h"
#include "core/index/path_components.h"
#include "core/index/work_pool.h"
#include "core/platform/heap_release.h"

namespace quendral {
namespace {

constexpr unsigned kParallelFillLevels = 31;

std::string temporary_folder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && tmp[0] != '\0' ? std::string(tmp) : std::string("/tmp");
}

std::string as_valid_utf8(const std::string& name) { return is_valid_utf8(name) ? name : to_valid_utf8(name); }


// How many entries and name bytes a node brings, itself included.
struct TreeSize {
  std::size_t entries = 0;
  std::size_t bytes = 0;
};

TreeSize size_of(const IndexNode& node) {
  TreeSize size{1, std::min(node.name.size(), NameEntry::kLongestName) + 1};
  for (const auto& child : node.children) {
    const TreeSize more = size_of(child);
    size.entries += more.entries;
    size.bytes += more.bytes;
  }
  return size;
}

// Turns a gathered tree into entries of the index in the order add_subtree
// gives (each node, then each child with all below it), but writes the
// large subtrees side by side on the pool, each into the room that its
// size leaves for it. The path hashes of folders and archives, and the
// archive stamps, are gathered on the way. Each subtree is freed as soon
// as it is written, and the heap hands the freed pages back as it goes, so
// that the gathered tree and the entries it becomes are never resident
// whole at once: the entries' pages are only touched as they are written.
class TreeWriter {
 public:
  TreeWriter(NameIndex& index, std::size_t split_above) : index_(index), split_above_(split_above) {}

  struct Place {
    std::size_t entry;
    std::size_t name;
  };

  // Appends `top` and everything below it to the index, leaving `top`
  // without children.
  void write(IndexNode& top) {
    const std::vector<TreeSize> sizes = sizes_of(top.children);
    TreeSize total{1, std::min(top.name.size(), NameEntry::kLongestName) + 1};
    for (const TreeSize& size : sizes) {
      total.entries += size.entries;
      total.bytes += size.bytes;
    }
    const Place at{index_.entries.size(), index_.names.size()};
    index_.entries.resize(at.entry + total.entries);
    index_.names.resize(at.name + total.bytes, '\0');
    index_.lower_names.resize(at.name + total.bytes, '\0');
    Found found;
    write_split(top, sizes, NameEntry::kNoParent, std::nullopt, at, found);
    merge(found);
    top.children = {};
  }

  // Enters what was gathered into the index, in entry order.
  void finish() {
    std::sort(hashes_.begin(), hashes_.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    index_.path_hashes.reserve(index_.path_hashes.size() + hashes_.size());
    for (const auto& [hash, id] : hashes_) index_.path_hashes[hash] = id;
    for (const auto& [id, stamp] : stamps_) index_.archive_stamps[id] = stamp;
    hashes_ = {};
    stamps_ = {};
  }

 private:
  struct Found {
    std::vector<std::pair<std::uint64_t, std::uint32_t>> hashes;
    std::vector<std::pair<std::uint32_t, ArchiveStamp>> stamps;
  };

  void merge(Found& found) {
    std::lock_guard hold(lock_);
    hashes_.insert(hashes_.end(), found.hashes.begin(), found.hashes.end());
    stamps_.insert(stamps_.end(), found.stamps.begin(), found.stamps.end());
  }

  // Frees a written subtree; each time another kFreedBetweenReturns
  // entries were freed, one thread hands the heap's free pages back (the
  // others go on writing rather than wait for it).
  void free_written(IndexNode& node, std::size_t entries) {
    node.children = {};
    const std::size_t before = freed_.fetch_add(entries, std::memory_order_relaxed);
    if (before / kFreedBetweenReturns == (before + entries) / kFreedBetweenReturns) return;
    std::unique_lock returning(returning_, std::try_to_lock);
    if (returning.owns_lock()) give_freed_memory_back();
  }

  // The node itself; gives its path hash.
  std::uint64_t write_node(const IndexNode& node, std::uint32_t parent, std::optional<std::uint64_t> parent_hash,
                           Place at, Found& found) {
    const auto id = static_cast<std::uint32_t>(at.entry);
    const std::string_view name = std::string_view(node.name).substr(0, NameEntry::kLongestName);
    NameEntry& entry = index_.entries[at.entry];
    entry.parent = parent;
    entry.name_offset = static_cast<std::uint32_t>(at.name);
    entry.name_length = static_cast<std::uint16_t>(name.size());
    entry.flags = node.folder ? NameEntry::kFolder : 0;
    std::memcpy(index_.names.data() + at.name, name.data(), name.size());
    write_lower_name(index_.lower_names.data() + at.name, name);
    const std::uint64_t hash = name_path_hash(parent_hash, name);
    if (node.archive_stamp) {
      entry.flags |= NameEntry::kArchive;
      found.stamps.emplace_back(id, *node.archive_stamp);
    }
    if ((entry.flags & (NameEntry::kFolder | NameEntry::kArchive)) != 0) found.hashes.emplace_back(hash, id);
    return hash;
  }

  // One subtree on this thread; gives the place after it.
  Place write_whole(const IndexNode& node, std::uint32_t parent, std::optional<std::uint64_t> parent_hash, Place at,
                    Found& found) {
    const std::uint64_t hash = write_node(node, parent, parent_hash, at, found);
    const auto id = static_cast<std::uint32_t>(at.entry);
    Place next{at.entry + 1, at.name + std::min(node.name.size(), NameEntry::kLongestName) + 1};
    for (const auto& child : node.children) next = write_whole(child, id, hash, next, found);
    return next;
  }

  static constexpr std::size_t kFreedBetweenReturns = 256 * 1024;

  static std::vector<TreeSize> sizes_of(const std::vector<IndexNode>& nodes) {
    std::vector<TreeSize> sizes(nodes.size());
    run_on_work_pool(sizes.size(), [&](std::size_t i) { sizes[i] = size_of(nodes[i]); });
    return sizes;
  }

  // A large subtree: its children side by side, each at the place the
  // sizes of those before it leave.
  void write_split(IndexNode& node, const std::vector<TreeSize>& sizes, std::uint32_t parent,
                   std::optional<std::uint64_t> parent_hash, Place at, Found& found) {
    const std::uint64_t hash = write_node(node, parent, parent_hash, at, found);
    const auto id = static_cast<std::uint32_t>(at.entry);
    std::vector<Place> places(sizes.size());
    Place next{at.entry + 1, at.name + std::min(node.name.size(), NameEntry::kLongestName) + 1};
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      places[i] = next;
      next.entry += sizes[i].entries;
      next.name += sizes[i].bytes;
    }
    run_on_work_pool(sizes.size(), [&](std::size_t i) {
      Found mine;
      IndexNode& child = node.children[i];
      if (sizes[i].entries > split_above_) {
        write_split(child, sizes_of(child.children), id, hash, places[i], mine);
      } else {
        write_whole(child, id, hash, places[i], mine);
        free_written(child, sizes[i].entries);
      }
      merge(mine);
    });
  }

  NameIndex& index_;
  std::size_t split_above_;
  std::mutex lock_;
  std::atomic<std::size_t> freed_{0};
  std::mutex returning_;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashes_;
  std::vector<std::pair<std::uint32_t, ArchiveStamp>> stamps_;
};

std::uint64_t unix_seconds_now(std::chrono::system_clock::time_point at) {
  const auto since = at.time_since_epoch();
  return since.count() < 0 ? 0 : static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Whether a child of the context's folder has entries of its own to find:
// a folder, or in the zone an archive.
bool needs_filling(const FillContext& context, const IndexNode& child) {
  return child.folder || (context.zone_answer && has_index_archive_suffix(child.name));
}

// Gives `node` (a child of the context's folder) its own entries, not those
// below them: a folder its listing, an archive its members. Gives the
// context of a folder for its children, none for an archive.
std::optional<FillContext> list_node(const FillContext& context, IndexNode& node) {
  std::string path = join_folder_path(context.path, node.name);
  if (!node.folder) {
    archive_members_for_index(path, node, context.previous);
    return std::nullopt;
  }
  const bool zone = archive_zone_for_folder(context.zone, path, context.zone_answer);
  node.children = list_folder_for_index(path, context.exclusions);
  return FillContext{std::move(path), context.exclusions, context.zone, zone, context.previous, context.level + 1};
}

// Fills those children of a folder (the context's) that need it; in
// parallel while the folder lies high enough in its tree.
void fill_children(const FillContext& context, std::vector<IndexNode>& children) {
  std::vector<IndexNode*> to_fill;
  for (auto& child : children)
    if (needs_filling(context, child)) to_fill.push_back(&child);
  // The folder itself lies one level above the children being filled.
  if (context.level - 1 <= kParallelFillLevels && to_fill.size() > 1) {
    run_on_work_pool(to_fill.size(), [&](std::size_t i) { fill_folder(context, *to_fill[i]); });
  } else {
    for (IndexNode* child : to_fill) fill_folder(context, *child);
  }
}

// A tree that ends up with fewer entries than this is walked, written and
// covered on the calling thread alone: loading the pool's module and waking
// its threads took longer than one thread takes to list that many (the
// module's load alone 7 to 15 ms, while one thread lists some 20,000
// entries in 20 ms; on two threads a tree of 50,000 still took longer
// through the pool).
constexpr std::size_t kOneThreadEntries = 30'000;

// A folder or archive still to fill, and the context of the folder that
// holds it.
struct Unfilled {
  std::shared_ptr<const FillContext> holder;
  IndexNode* node;
};

void add_unfilled(const std::shared_ptr<const FillContext>& holder, std::vector<IndexNode>& children,
                  std::vector<Unfilled>& to) {
  for (auto& child : children)
    if (needs_filling(*holder, child)) to.push_back({holder, &child});
}

// Fills the children of a root (the context's folder) on the calling
// thread, one level of the tree after the other, for as long as the tree
// looks smaller than kOneThreadEntries: the entries listed so far, and for
// each folder or archive still to list as many as those listed gave on
// average. Once it looks larger, what is left is filled on the pool, the
// folders high in the tree again in parallel below them. True when the
// whole tree was walked here and has fewer entries than kOneThreadEntries.
bool fill_root_while_small(const FillContext& root, std::vector<IndexNode>& children) {
  std::vector<Unfilled> level;
  add_unfilled(std::make_shared<const FillContext>(root), children, level);
  std::size_t entries = children.size() + 1;
  std::size_t listed = 1;  // the root
  while (!level.empty()) {
    std::vector<Unfilled> next;
    for (std::size_t i = 0; i < level.size(); ++i) {
      const std::size_t waiting = level.size() - i + next.size();
      if (entries + waiting * (entries / listed) > kOneThreadEntries) {
        next.insert(next.end(), level.begin() + static_cast<std::ptrdiff_t>(i), level.end());
        run_on_work_pool(next.size(), [&](std::size_t n) { fill_folder(*next[n].holder, *next[n].node); });
        return false;
      }
      IndexNode& node = *level[i].node;
      std::optional<FillContext> inner = list_node(*level[i].holder, node);
      entries += size_of(node).entries - 1;
      ++listed;
      if (inner) add_unfilled(std::make_shared<const FillContext>(std::move(*inner)), node.children, next);
    }
    level = std::move(next);
  }
  return entries <= kOneThreadEntries;
}

}  // namespace

NameExclusions::NameExclusions(const std::vector<std::string>& exclusions, const std::vector<std::string>& unwalked)
    : temporary_(temporary_folder()) {
  for (const auto& exclusion : exclusions) {
    if (exclusion.find_first_of("/\\") == std::string::npos)
      names_.push_back(exclusion);
    else
      paths_.push_back(exclusion);
  }
  for (const auto& mount : unwalked)
    if (!mount.empty()) unwalked_.push_back(path_comparison_key(mount));
}

bool NameExclusions::unwalked(std::string_view path) const {
  for (const auto& mount : unwalked_)
    if (path_lies_in(path, mount)) return true;
  return false;
}

bool NameExclusions::leaves_out(std::string_view parent, std::string_view name, std::string_view path) const {
  for (const auto& n : names_)
    if (n == name) return true;
  for (const auto& p : paths_)
    if (path_lies_in(path, p)) return true;
  for (const auto& mount : unwalked_)
    if (mount.ends_with(name) && same_path(path, mount)) return true;
  return name.starts_with(".mount_") && (same_path(parent, "/tmp") || same_path(parent, temporary_));
}

std::vector<IndexNode> list_folder_for_index(const std::string& folder, const NameExclusions& exclusions) {
  std::vector<IndexNode> children;
  const auto parts = path_components(folder);
  if (!parts.empty() && parts.back() == ".zfs" && is_zfs_snapshot_tree(folder)) return children;
  // Gathered in a list this thread keeps, then moved into one of the exact
  // size: a large tree is a million small lists.
  thread_local std::vector<IndexNode> gathered;
  gathered.clear();
  // The listing is read into a buffer this thread keeps as well: a stream
  // of its own for each folder made the heap grow and shrink once a folder,
  // and each shrink of a heap that several threads share stops them all.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return children;
  thread_local ListingBuffer buffer;
  FolderEntryReader reader(fd, buffer);
  while (const std::optional<FolderEntryReader::Entry> entry = reader.next()) {
    const std::string_view raw(entry->name);
    ListedEntry::Kind kind = ListedEntry::Kind::Other;
    if (entry->kind) {
      kind = *entry->kind;
    } else if (struct stat st {}; ::fstatat(fd, entry->name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      kind = kind_of_mode(st.st_mode);
    }
    std::string mended;
    const std::string_view name = is_valid_utf8(raw) ? raw : std::string_view(mended = to_valid_utf8(raw));
    const bool is_folder = kind == ListedEntry::Kind::Folder;
    if (is_folder && exclusions.leaves_out(folder, name, join_folder_path(folder, name))) continue;
    gathered.push_back(IndexNode{EntryName(name), is_folder, {}, std::nullopt});
  }
  ::close(fd);
  children.reserve(gathered.size());
  std::move(gathered.begin(), gathered.end(), std::back_inserter(children));
  gathered.clear();
  return children;
}

void fill_folder(const FillContext& context, IndexNode& node) {
  if (const std::optional<FillContext> inner = list_node(context, node)) fill_children(*inner, node.children);
}

NameIndex build_name_index(const std::vector<std::string>& roots, const std::vector<std::string>& exclusions,
                           std::shared_ptr<const ArchiveZone> zone, const NameIndex* previous,
                           const std::vector<std::string>& unwalked) {
  const auto wall_start = std::chrono::system_clock::now();
  const auto start = std::chrono::steady_clock::now();
  NameIndex index;
  index.roots = roots;
  index.exclusions = exclusions;
  index.archive_zone = std::move(zone);
  index.unwalked = unwalked;
  const NameExclusions prepared(exclusions, unwalked);
  TreeWriter writer(index, 16 * 1024);
  bool all_small = true;
  for (const auto& root : roots) {
    IndexNode top{as_valid_utf8(root), true, {}, std::nullopt};
    const bool answer = archive_zone_for_root(index.archive_zone.get(), root);
    if (!prepared.unwalked(root)) top.children = list_folder_for_index(root, prepared);
    const FillContext context{root, prepared, index.archive_zone.get(), answer, previous, 1};
    const bool small = fill_root_while_small(context, top.children);
    all_small = all_small && small;
    std::optional<WorkOnCallingThread> alone;
    if (small) alone.emplace();
    const auto top_entry = static_cast<std::uint32_t>(index.entries.size());
    // The gathered tree goes as it is written.
    writer.write(top);
    index.tops.push_back(top_entry);
    writer.finish();
  }
  give_freed_memory_back();
  look_up_home_entry(index);
  {
    std::optional<WorkOnCallingThread> alone;
    if (all_small) alone.emplace();
    index.lower_filter.cover(index.lower_names);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  if (wall_start.time_since_epoch().count() >= 0)
    index.build_stamp = BuildStamp{
        unix_seconds_now(wall_start),
        static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count())};
  return index;
}

}  // namespace quendral
