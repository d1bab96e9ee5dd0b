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
#include <span>

#include "core/base/utf8.h"
#include "core/index/archive_members.h"
#include "core/index/folder_listing.h"
#include "core/index/path_components.h"
#include "core/index/work_pool.h"
#include "core/platform/heap_release.h"

namespace quendral {
namespace {

constexpr unsigned kParallelFillLevels = 31;
// The nodes a thread's listing list keeps room for between folders (some
// 230 KB): the folders of nearly every tree have fewer entries.
constexpr std::size_t kKeptGathered = 4096;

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

// The room a node's name takes in the names.
std::size_t name_room(const IndexNode& node) {
  std::string room;
  return stored_name(node, room).size() + 1;
}

TreeSize size_of(const IndexNode& node) {
  TreeSize size{1, name_room(node)};
  for (const auto& child : node.children) {
    const TreeSize more = size_of(child);
    size.entries += more.entries;
    size.bytes += more.bytes;
  }
  return size;
}

// Where the next entry and its name go.
struct Place {
  std::size_t entry;
  std::size_t name;
};

// The path hashes of folders and archives, and the archive stamps, as a
// writer meets them.
struct Found {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> hashes;
  std::vector<std::pair<std::uint32_t, ArchiveStamp>> stamps;
};

// Writes `node` itself as the entry at `at` (its room already made);
// gives its path hash.
std::uint64_t write_entry(NameIndex& index, const IndexNode& node, std::uint32_t parent,
                          std::optional<std::uint64_t> parent_hash, Place at, Found& found) {
  const auto id = static_cast<std::uint32_t>(at.entry);
  std::string room;
  const std::string_view name = stored_name(node, room);
  NameEntry& entry = index.entries[at.entry];
  entry.parent = parent;
  entry.name_offset = static_cast<std::uint32_t>(at.name);
  entry.name_length = static_cast<std::uint16_t>(name.size());
  entry.flags = node.folder ? NameEntry::kFolder : 0;
  std::memcpy(index.names.data() + at.name, name.data(), name.size());
  write_lower_name(index.lower_names.data() + at.name, name);
  const std::uint64_t hash = name_path_hash(parent_hash, name);
  if (node.archive_stamp) {
    entry.flags |= NameEntry::kArchive;
    found.stamps.emplace_back(id, *node.archive_stamp);
  }
  if ((entry.flags & (NameEntry::kFolder | NameEntry::kArchive)) != 0) found.hashes.emplace_back(hash, id);
  return hash;
}

// Turns gathered subtrees into entries of the index, after those written
// before them, in the order add_subtree gives (each node, then each child
// with all below it), but writes the large subtrees side by side on the
// pool, each into the room that its size leaves for it. The path hashes of folders and archives, and the
// archive stamps, are gathered on the way. Each subtree is freed as soon
// as it is written, and the heap hands the freed pages back as it goes, so
// that the gathered tree and the entries it becomes are never resident
// whole at once: the entries' pages are only touched as they are written.
class TreeWriter {
 public:
  TreeWriter(NameIndex& index, std::size_t split_above) : index_(index), split_above_(split_above) {}

  // Appends `children` with everything below them as the last children of
  // the entry `parent` (whose path hash is `parent_hash`), leaving them
  // without children of their own.
  void write_below(std::uint32_t parent, std::uint64_t parent_hash, std::span<IndexNode> children) {
    const std::vector<TreeSize> sizes = sizes_of(children);
    const Place at = make_room(sizes, {});
    write_children(children, sizes, parent, parent_hash, at);
    for (IndexNode& child : children) child.children = {};
  }

  // Takes in the hashes and stamps of entries written elsewhere.
  void merge(Found& found) {
    std::lock_guard hold(lock_);
    hashes_.insert(hashes_.end(), found.hashes.begin(), found.hashes.end());
    stamps_.insert(stamps_.end(), found.stamps.begin(), found.stamps.end());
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
  // Grows the index by the room of `own` and of subtrees of `sizes`; gives
  // where that room begins.
  Place make_room(const std::vector<TreeSize>& sizes, TreeSize own) {
    TreeSize total = own;
    for (const TreeSize& size : sizes) {
      total.entries += size.entries;
      total.bytes += size.bytes;
    }
    const Place at{index_.entries.size(), index_.names.size()};
    index_.entries.resize(at.entry + total.entries);
    index_.names.resize(at.name + total.bytes, '\0');
    index_.lower_names.resize(at.name + total.bytes, '\0');
    return at;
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
    return write_entry(index_, node, parent, parent_hash, at, found);
  }

  // One subtree on this thread; gives the place after it.
  Place write_whole(const IndexNode& node, std::uint32_t parent, std::optional<std::uint64_t> parent_hash, Place at,
                    Found& found) {
    const std::uint64_t hash = write_node(node, parent, parent_hash, at, found);
    const auto id = static_cast<std::uint32_t>(at.entry);
    Place next{at.entry + 1, at.name + name_room(node)};
    for (const auto& child : node.children) next = write_whole(child, id, hash, next, found);
    return next;
  }

  static constexpr std::size_t kFreedBetweenReturns = 256 * 1024;

  static std::vector<TreeSize> sizes_of(std::span<const IndexNode> nodes) {
    std::vector<TreeSize> sizes(nodes.size());
    run_on_work_pool(sizes.size(), [&](std::size_t i) { sizes[i] = size_of(nodes[i]); });
    return sizes;
  }

  // A large subtree: the node, then its children as write_children has
  // them.
  void write_split(IndexNode& node, const std::vector<TreeSize>& sizes, std::uint32_t parent,
                   std::optional<std::uint64_t> parent_hash, Place at, Found& found) {
    const std::uint64_t hash = write_node(node, parent, parent_hash, at, found);
    write_children(node.children, sizes, static_cast<std::uint32_t>(at.entry), hash,
                   {at.entry + 1, at.name + name_room(node)});
  }

  // The children of the entry `id` from `at` on, side by side, each at the
  // place the sizes of those before it leave.
  void write_children(std::span<IndexNode> children, const std::vector<TreeSize>& sizes, std::uint32_t id,
                      std::uint64_t hash, Place at) {
    std::vector<Place> places(sizes.size());
    Place next = at;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      places[i] = next;
      next.entry += sizes[i].entries;
      next.name += sizes[i].bytes;
    }
    run_on_work_pool(sizes.size(), [&](std::size_t i) {
      Found mine;
      IndexNode& child = children[i];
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

// Writes a root's tree into the index straight from a depth-first walk on
// the calling thread, entry by entry in the order add_subtree gives, with
// no tree of nodes gathered first: only the listings of the folders on the
// way down are held, and the heap hands their room from one listing to the
// next. Once the tree looks larger than kOneThreadEntries, what is not
// written yet is filled on the pool and written by the tree writer.
class WalkWriter {
 public:
  WalkWriter(NameIndex& index, TreeWriter& rest) : index_(index), rest_(rest) {}

  // Writes `top` (a root, its children listed) and everything below it,
  // leaving `top` without children. True when the whole tree was walked
  // here and has no more than kOneThreadEntries entries.
  bool write(const FillContext& root, IndexNode& top) {
    first_ = index_.entries.size();
    Found found;
    const std::uint32_t id = append(top, NameEntry::kNoParent, std::nullopt, found);
    open_.push_back({root, std::move(top.children), 0, id, hash_});
    top.children = {};
    bool small = true;
    while (!open_.empty()) {
      Open& folder = open_.back();
      if (folder.next == folder.children.size()) {
        open_.pop_back();
        continue;
      }
      if (looks_large()) {
        small = false;
        break;
      }
      IndexNode& child = folder.children[folder.next++];
      std::optional<FillContext> inner =
          needs_filling(folder.context, child) ? list_node(folder.context, child) : std::nullopt;
      const std::uint64_t parent_hash = folder.hash;
      const std::uint32_t child_id = append(child, folder.id, parent_hash, found);
      if (inner) {
        std::vector<IndexNode> listed = std::move(child.children);
        child.children = {};
        open_.push_back({std::move(*inner), std::move(listed), 0, child_id, hash_});
      } else if (!child.children.empty()) {
        // An archive's members.
        append_below(child, child_id, hash_, found);
        child.children = {};
      }
    }
    rest_.merge(found);
    if (!small) hand_over();
    return small;
  }

 private:
  // A folder being walked: its listing and the next child to write.
  struct Open {
    FillContext context;  // for its children
    std::vector<IndexNode> children;
    std::size_t next;
    std::uint32_t id;
    std::uint64_t hash;
  };

  // Appends the entry of `node`; gives its id and leaves its hash in hash_.
  std::uint32_t append(const IndexNode& node, std::uint32_t parent, std::optional<std::uint64_t> parent_hash,
                       Found& found) {
    const Place at{index_.entries.size(), index_.names.size()};
    index_.entries.resize(at.entry + 1);
    index_.names.resize(at.name + name_room(node), '\0');
    index_.lower_names.resize(at.name + name_room(node), '\0');
    hash_ = write_entry(index_, node, parent, parent_hash, at, found);
    return static_cast<std::uint32_t>(at.entry);
  }

  void append_below(const IndexNode& node, std::uint32_t id, std::uint64_t hash, Found& found) {
    for (const IndexNode& child : node.children) {
      const std::uint32_t child_id = append(child, id, hash, found);
      append_below(child, child_id, hash_, found);
    }
  }

  // Whether the entries written, with those the folders still open look
  // likely to bring, pass kOneThreadEntries. Each open folder is counted
  // as its entries so far, plus for each child not reached yet as many as
  // its children reached gave on average (one while none was).
  bool looks_large() const {
    const std::size_t written = index_.entries.size() - first_;
    if (written > kOneThreadEntries) return true;
    double below = 0;  // the open folder one level down, whole
    for (std::size_t level = open_.size(); level-- > 0;) {
      const Open& folder = open_[level];
      const bool deepest = level + 1 == open_.size();
      // The entries of its children before the one now open below it.
      const std::size_t before = (deepest ? index_.entries.size() : open_[level + 1].id) - (folder.id + 1);
      const std::size_t reached = folder.next;
      const double so_far = static_cast<double>(before) + below;
      const double each = reached == 0 ? 1.0 : so_far / static_cast<double>(reached);
      below = 1.0 + so_far + each * static_cast<double>(folder.children.size() - folder.next);
    }
    return below > static_cast<double>(kOneThreadEntries);
  }

  // Fills on the pool every child of the open folders not written yet,
  // then writes them after what is written: the deepest folder's first.
  void hand_over() {
    std::vector<std::pair<const FillContext*, IndexNode*>> to_fill;
    for (Open& folder : open_)
      for (std::size_t i = folder.next; i < folder.children.size(); ++i)
        if (needs_filling(folder.context, folder.children[i])) to_fill.emplace_back(&folder.context, &folder.children[i]);
    run_on_work_pool(to_fill.size(), [&](std::size_t n) { fill_folder(*to_fill[n].first, *to_fill[n].second); });
    for (std::size_t level = open_.size(); level-- > 0;) {
      Open& folder = open_[level];
      rest_.write_below(folder.id, folder.hash, std::span<IndexNode>(folder.children).subspan(folder.next));
    }
    open_.clear();
  }

  NameIndex& index_;
  TreeWriter& rest_;
  std::size_t first_ = 0;
  std::uint64_t hash_ = 0;
  std::vector<Open> open_;
};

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

namespace {

// The listing buffer of this thread, and whether a reader holds it.
struct ThreadListingBuffer {
  ListingBuffer buffer;
  bool held = false;
};
thread_local ThreadListingBuffer t_listing;

}  // namespace

IndexFolderReader::IndexFolderReader(const std::string& folder, const NameExclusions& exclusions)
    : folder_(folder), exclusions_(exclusions) {
  const auto parts = path_components(folder);
  if (!parts.empty() && parts.back() == ".zfs" && is_zfs_snapshot_tree(folder)) return;
  // O_DIRECTORY: what is no folder (a pipe, a device) is refused before it
  // is opened, so no open here waits on a writer.
  fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // The listing is read into a buffer this thread keeps: a stream of its
  // own for each folder made the heap grow and shrink once a folder, and
  // each shrink of a heap that several threads share stops them all.
  ListingBuffer* buffer = &t_listing.buffer;
  if (t_listing.held) {
    own_buffer_ = std::make_unique<ListingBuffer>();
    buffer = own_buffer_.get();
  } else {
    t_listing.held = holds_thread_buffer_ = true;
  }
  reader_.emplace(fd_, *buffer);
}

IndexFolderReader::~IndexFolderReader() {
  if (fd_ >= 0) ::close(fd_);
  if (holds_thread_buffer_) t_listing.held = false;
}

std::optional<IndexFolderReader::Child> IndexFolderReader::next() {
  if (!reader_) return std::nullopt;
  while (const std::optional<FolderEntryReader::Entry> entry = reader_->next()) {
    const std::string_view raw(entry->name);
    ListedEntry::Kind kind = ListedEntry::Kind::Other;
    if (entry->kind) {
      kind = *entry->kind;
    } else if (struct stat st {}; ::fstatat(fd_, entry->name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      kind = kind_of_mode(st.st_mode);
    }
    std::string_view name = raw;
    if (!is_valid_utf8(raw)) name = mended_ = to_valid_utf8(raw);
    const bool is_folder = kind == ListedEntry::Kind::Folder;
    if (is_folder && exclusions_.leaves_out(folder_, name, join_folder_path(folder_, name))) continue;
    return Child{name, raw, is_folder};
  }
  return std::nullopt;
}

std::vector<IndexNode> list_folder_for_index(const std::string& folder, const NameExclusions& exclusions) {
  std::vector<IndexNode> children;
  // Gathered in a list this thread keeps, then moved into one of the exact
  // size: a large tree is a million small lists. The list keeps its room
  // only up to kKeptGathered nodes: the room a folder of a million entries
  // took stayed with the thread that listed it, one such room for each
  // thread that did over the helper's life.
  thread_local std::vector<IndexNode> gathered;
  gathered.clear();
  {
    IndexFolderReader reader(folder, exclusions);
    while (const std::optional<IndexFolderReader::Child> child = reader.next())
      gathered.push_back(IndexNode{EntryName(child->on_disk), child->folder, {}, std::nullopt});
  }
  children.reserve(gathered.size());
  std::move(gathered.begin(), gathered.end(), std::back_inserter(children));
  gathered.clear();
  if (gathered.capacity() > kKeptGathered) gathered = std::vector<IndexNode>();
  return children;
}

void fill_folder(const FillContext& context, IndexNode& node) {
  if (!needs_filling(context, node)) return;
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
    const auto top_entry = static_cast<std::uint32_t>(index.entries.size());
    const bool small = WalkWriter(index, writer).write(context, top);
    all_small = all_small && small;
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
