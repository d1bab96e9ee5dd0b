#pragma once
// The order in which a panel shows a folder's entries: ".." first, folders
// before files, then by name, extension, time or size, with names compared
// by the collation of the UI language. History places keep the order their
// entries came in; a snapshots place lists newest first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quendral {

enum class SortKey { Name, Extension, Time, Size };

// A folder's full path -> its measured size; folders not in it have no
// known size yet.
using FolderSizes = std::unordered_map<std::string, std::uint64_t>;

// What the order looks at in one entry.
struct ListingEntry {
  std::string name;
  std::string path;  // full path
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  bool is_dir = false;
};

// The same facts as views into a record that outlives the ordering: no
// copies of names or paths. `place` is the folder the entry lies in when
// `place_is_folder`, its whole path otherwise.
struct ListingView {
  std::string_view name;
  std::string_view place;
  std::uint64_t size = 0;
  std::uint64_t mtime = 0;
  bool place_is_folder = false;
  bool is_dir = false;

  std::string path() const;
};

struct FolderEntry;
// The view of one folder listing row, or of one entry.
ListingView listing_view(const FolderEntry& e);
ListingView listing_view(const ListingEntry& e);

// Positions in a listing, in display order. Four bytes each: a folder does
// not hold four thousand million entries, and a large listing's order is
// sorted beside its rows.
using ListingPositions = std::vector<std::uint32_t>;

// The positions of `entries` in display order. Never fails; the only disk
// access tells whether `folder` lies inside an archive (size order only).
// Large listings are keyed and sorted on a few threads.
ListingPositions folder_listing_order(const std::filesystem::path& folder,
                                      std::span<const ListingView> entries, SortKey key, bool reverse,
                                      const FolderSizes& sizes);
ListingPositions folder_listing_order(const std::filesystem::path& folder,
                                      std::span<const ListingEntry> entries, SortKey key, bool reverse,
                                      const FolderSizes& sizes);
// A listing's own rows, seen one at a time: no views are kept beside them.
ListingPositions folder_listing_order(const std::filesystem::path& folder,
                                      std::span<const FolderEntry> entries, SortKey key, bool reverse,
                                      const FolderSizes& sizes);

// Moves the records of `entries` so that position k holds the one that was
// at `order[k]`; `order` is a permutation of the positions.
template <class Entry>
void apply_listing_order(std::vector<Entry>& entries, const ListingPositions& order) {
  std::vector<bool> placed(entries.size(), false);
  for (std::size_t start = 0; start < entries.size(); ++start) {
    if (placed[start]) continue;
    if (order[start] == start) {
      placed[start] = true;
      continue;
    }
    Entry held = std::move(entries[start]);
    std::size_t at = start;
    for (;;) {
      placed[at] = true;
      const std::size_t from = order[at];
      if (from == start) {
        entries[at] = std::move(held);
        break;
      }
      entries[at] = std::move(entries[from]);
      at = from;
    }
  }
}

// Puts `entries` in display order.
void order_folder_listing(const std::filesystem::path& folder, std::vector<ListingEntry>& entries, SortKey key,
                          bool reverse, const FolderSizes& sizes);
void order_folder_listing(const std::filesystem::path& folder, std::vector<FolderEntry>& entries, SortKey key,
                          bool reverse, const FolderSizes& sizes);

// Puts `added` among `entries`, which are in display order for `key` and
// `reverse` as a listing thread gives it (no folder sizes), keeping that
// order: the added entries are sorted among themselves and merged in, so a
// few new rows cost a walk over the listing, not a sort of it. Entries
// that turn out not to be in that order are put in it whole, and so is a
// size order or a place with an order of its own.
void merge_into_listing(const std::filesystem::path& folder, std::vector<FolderEntry>& entries,
                        std::vector<FolderEntry> added, SortKey key, bool reverse);

// The text after the last "." of a file name when that dot is not its first
// character; empty otherwise (".profile", "README").
std::string_view name_extension(std::string_view name);

}  // namespace quendral
