#pragma once
// The in-memory name index: the name of every file, folder and archive
// member under the name roots, kept in two long texts (as stored and
// case-folded) so that a search by name is a scan of one text rather than a
// walk of the disk. Its build, its file index.bin and the folder watcher
// that keeps it current fill it; name search (name_search.h) reads it.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/base/short_text.h"
#include "core/index/index_region.h"
#include "core/index/mapped_file_stamp.h"
#include "core/index/name_block_filter.h"

namespace quendral {

// One file, folder or archive member. A root entry (no parent) is named by
// the root's whole path; any other entry by one path component.
struct NameEntry {
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFFu;
  // A longer name is kept as its first this many bytes.
  static constexpr std::size_t kLongestName = 0xFFFF;
  static constexpr std::uint8_t kFolder = 1;   // also folders inside archives
  static constexpr std::uint8_t kDeleted = 2;  // gone; its place kept until the next build
  static constexpr std::uint8_t kArchive = 4;  // an archive whose members were gathered

  std::uint32_t parent = kNoParent;
  std::uint32_t name_offset = 0;  // into `names` and `lower_names`
  std::uint16_t name_length = 0;  // bytes, without the NUL
  std::uint8_t flags = 0;
  std::uint8_t reserved = 0;

  bool is_root() const { return parent == kNoParent; }
  bool is_folder() const { return (flags & kFolder) != 0; }
  bool is_deleted() const { return (flags & kDeleted) != 0; }
};

// Size and modification time (nanoseconds since the epoch) of an archive
// when its members were gathered.
struct ArchiveStamp {
  std::uint64_t size = 0;
  std::uint64_t modified_ns = 0;
  bool operator==(const ArchiveStamp&) const = default;
};

// When the index was built: start in Unix seconds, duration in milliseconds.
struct BuildStamp {
  std::uint64_t start = 0;
  std::uint64_t duration_ms = 0;
  bool operator==(const BuildStamp&) const = default;
};

// An archive's stamp, or none, in the room of one pointer: nearly every
// gathered node is no archive and carries none.
class OptionalArchiveStamp {
 public:
  OptionalArchiveStamp() = default;
  OptionalArchiveStamp(std::nullopt_t) {}  // NOLINT: written like an optional
  OptionalArchiveStamp(const ArchiveStamp& stamp) : held_(std::make_unique<ArchiveStamp>(stamp)) {}  // NOLINT
  OptionalArchiveStamp(const OptionalArchiveStamp& other)
      : held_(other.held_ ? std::make_unique<ArchiveStamp>(*other.held_) : nullptr) {}
  OptionalArchiveStamp(OptionalArchiveStamp&&) noexcept = default;
  OptionalArchiveStamp& operator=(const OptionalArchiveStamp& other) {
    if (this != &other) held_ = other.held_ ? std::make_unique<ArchiveStamp>(*other.held_) : nullptr;
    return *this;
  }
  OptionalArchiveStamp& operator=(OptionalArchiveStamp&&) noexcept = default;

  explicit operator bool() const { return held_ != nullptr; }
  const ArchiveStamp& operator*() const { return *held_; }

 private:
  std::unique_ptr<ArchiveStamp> held_;
};

// An entry as a build gathers it, with everything below it, before it
// becomes entries of the index.
struct IndexNode {
  // As on disk (what the walk descends by); for a root, the whole root
  // path. Its entry takes it as UTF-8: stored_name. A build gathers
  // millions of these at once (56 bytes each): names of up to 20 bytes are
  // kept in the node itself.
  EntryName name;
  bool folder = false;
  std::vector<IndexNode> children;  // in listing order
  OptionalArchiveStamp archive_stamp;  // an archive whose members were looked for
};

struct ArchiveZone;  // archive_zone.h

struct NameIndex {
  std::optional<BuildStamp> build_stamp;
  std::vector<std::string> roots;       // absolute root folders, in index order
  std::vector<std::string> exclusions;  // the name exclusions it was built with
  // Every entry's name followed by one NUL, in entry order (name offsets
  // ascend with the entry id). Read from index.bin, these two texts and the
  // entries are its pages mapped in place (index_region.h).
  IndexText names;
  // The same text with each name folded (fold_name, cut to the stored
  // length): every offset and length equal those of `names`.
  IndexText lower_names;
  // Which blocks of `lower_names` can hold a piece of a name; covers the
  // names that were there at the last build, load or change.
  NameBlockFilter lower_filter;
  IndexArray<NameEntry> entries;  // parents before children
  // index.bin as it was when these arrays were mapped from it; none while
  // they were never mapped (mapped_file_intact, name_index_file.h).
  MappedFileStamp mapped_file;
  std::vector<std::uint32_t> tops;  // the root entries, one per root, in order
  // Where builds and rescans list the members of archives; none while
  // looking inside archives is off. Never saved.
  std::shared_ptr<const ArchiveZone> archive_zone;
  // The mount points of virtual file systems the build left out (neither
  // walked nor watched, nor listed by rescans). Never saved.
  std::vector<std::string> unwalked;
  std::optional<std::uint32_t> home_entry;  // the user's home folder, when indexed
  // The chained path hash (name_path_hash) of every live folder and
  // gathered archive, to its entry.
  std::unordered_map<std::uint64_t, std::uint32_t> path_hashes;
  std::unordered_map<std::uint32_t, ArchiveStamp> archive_stamps;
  std::uint64_t deleted_count = 0;

  std::string_view name_of(std::uint32_t id) const {
    const NameEntry& e = entries[id];
    return names.view().substr(e.name_offset, e.name_length);
  }
  std::string_view lower_name_of(std::uint32_t id) const {
    const NameEntry& e = entries[id];
    return lower_names.view().substr(e.name_offset, e.name_length);
  }
};

// The index as the helper and the find worker share it: searches and the
// status read under the shared lock, the build and the watcher write under
// the exclusive one.
struct SharedNameIndex {
  mutable std::shared_mutex lock;
  NameIndex index;
  // Called, under the shared lock, by a search that found the file the
  // index reads in place changed from outside and so read nothing: the
  // owner drops the mapping and builds again. None: nobody to tell.
  std::function<void()> file_changed;
};

// Rebuilds what is derived from the entries: the tops, the path-hash map of
// live folders and gathered archives, and the home entry.
void derive_lookups(NameIndex& index);

// Finds the entry of the user's home folder again (none when it is not
// indexed).
void look_up_home_entry(NameIndex& index);

// The name the entry of `node` takes, cut to NameEntry::kLongestName: its
// name, or when that is not UTF-8 the name with each broken sequence
// replaced by U+FFFD (to_valid_utf8), made in `room`.
std::string_view stored_name(const IndexNode& node, std::string& room);

// Appends `node` under `parent` (none: a root), then its children, each
// with all of its own descendants before the next; names are cut to 65,535
// bytes. Archive stamps are recorded; the path-hash map is left alone.
// Gives the entry of `node`.
std::uint32_t add_subtree(NameIndex& index, std::optional<std::uint32_t> parent, const IndexNode& node);

// Marks the entry deleted (its descendants lose their path with it): it
// leaves the path-hash map (under `path_hash`) and the archive stamps. An
// entry deleted already is left alone.
void mark_deleted(NameIndex& index, std::uint32_t entry, std::uint64_t path_hash);

// The lower-case form of a name kept in `lower_names`, written to `out`:
// exactly as many bytes as the name has.
void write_lower_name(char* out, std::string_view name);

// The path hash of an entry named `name`: 64-bit FNV-1a over the name's
// bytes, from 0xcbf29ce484222325 for a root entry or from the parent's hash
// XOR that basis, rotated left by 5 and XORed with the name's length.
std::uint64_t name_path_hash(std::optional<std::uint64_t> parent_hash, std::string_view name);

}  // namespace quendral
