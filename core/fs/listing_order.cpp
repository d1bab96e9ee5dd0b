#include "core/fs/listing_order.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <thread>

#include "core/platform/parallel_slices.h"
#include "core/text/fast_collation.h"
#include "core/fs/listing_first_rows.h"
#include "core/text/loaded_collator.h"
#include "core/places/read_folder.h"
#include "core/text/collation.h"
#include "core/i18n/language.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Whether the texts `text(i)`, i in 0..n-1, are all ordered by the fast
// collation of the UI language: none of them needs the collator.
template <class Text>
bool served_by_fast_collation(std::size_t n, Text text) {
  const std::optional<FastCollationCharacters> characters = fast_collation_characters(current_language());
  if (!characters) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (!characters->covers(text(i))) return false;
  return true;
}

std::string_view last_component(const fs::path& folder) {
  const std::string& s = folder.native();
  std::size_t end = s.find_last_not_of('/');
  if (end == std::string::npos) return {};
  std::size_t start = s.find_last_of('/', end);
  start = start == std::string::npos ? 0 : start + 1;
  return std::string_view(s).substr(start, end + 1 - start);
}

// History places list their entries in the order they were produced.
bool is_history_place(const fs::path& folder) {
  std::string_view last = last_component(folder);
  if (last == "@history" || last == "@branches" || last == "@worktrees") return true;
  if (last == "@upstream" || last == "@all") {
    fs::path parent = fs::path(folder.native().substr(0, folder.native().find_last_not_of('/') + 1)).parent_path();
    return last_component(parent) == "@history";
  }
  return false;
}

// A folder path that runs through a file (an archive's inside) rather than
// through folders only.
bool runs_through_archive(const fs::path& folder) {
  fs::path p = folder;
  while (p.has_relative_path()) {
    struct stat st {};
    if (::stat(p.c_str(), &st) == 0) return S_ISREG(st.st_mode);
    fs::path parent = p.parent_path();
    if (parent == p) break;
    p = parent;
  }
  return false;
}

// Collation keys of many texts, kept in one buffer per thread that made them.
class KeyTable {
 public:
  explicit KeyTable(std::size_t n) : where_(n) {}

  // Keys the texts `text(i)` for i in 0..n-1 (an empty view: no key) with
  // the collator. (Texts the fast collation serves are compared as they
  // stand and never keyed.)
  template <class Text>
  void fill(Text text) {
    const std::size_t n = where_.size();
    buffers_.resize(slice_count(n, kSlice));
    for_each_slice(n, kSlice, [&](std::size_t slice, std::size_t begin, std::size_t end) {
      std::string& buffer = buffers_[slice];
      buffer.reserve((end - begin) * 24);
      for (std::size_t i = begin; i < end; ++i) {
        const std::size_t at = buffer.size();
        const std::size_t length = append_collation_key(text(i), buffer);
        where_[i] = {static_cast<std::uint32_t>(slice), at, length};
      }
    });
  }

  std::string_view operator[](std::size_t i) const {
    const Where& w = where_[i];
    return std::string_view(buffers_[w.slice]).substr(w.offset, w.length);
  }

 private:
  static constexpr std::size_t kSlice = 4096;
  struct Where {
    std::uint32_t slice = 0;
    std::size_t offset = 0;
    std::size_t length = 0;
  };
  std::vector<Where> where_;
  std::vector<std::string> buffers_;
};

// A stable sort of `order` that sorts slices of a long run on a few
// threads and merges them; the result is that of one stable sort.
template <class Less>
void parallel_stable_sort(ListingPositions& order, Less less) {
  constexpr std::size_t kSlice = 8192;
  const std::size_t n = order.size();
  const std::size_t slices = slice_count(n, kSlice);
  if (slices <= 1) {
    std::stable_sort(order.begin(), order.end(), less);
    return;
  }
  const std::size_t per = (n + slices - 1) / slices;
  for_each_slice(n, kSlice, [&](std::size_t, std::size_t begin, std::size_t end) {
    std::stable_sort(order.begin() + static_cast<std::ptrdiff_t>(begin), order.begin() + static_cast<std::ptrdiff_t>(end),
                     less);
  });
  // Neighbouring runs are merged left into right, which keeps equal
  // entries in their first order.
  for (std::size_t width = per; width < n; width *= 2) {
    for (std::size_t begin = 0; begin + width < n; begin += 2 * width) {
      const auto first = order.begin() + static_cast<std::ptrdiff_t>(begin);
      const auto middle = first + static_cast<std::ptrdiff_t>(width);
      const auto last = order.begin() + static_cast<std::ptrdiff_t>(std::min(n, begin + 2 * width));
      std::inplace_merge(first, middle, last, less);
    }
  }
}

int compare(std::string_view a, std::string_view b) {
  int c = a.compare(b);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

template <class T>
int compare_numbers(T a, T b) {
  return a < b ? -1 : a > b ? 1 : 0;
}

// The modification time a record is ordered by, as finely as it keeps it.
std::uint64_t order_time(const ListingView& v) { return v.mtime; }
std::uint64_t order_time(const FolderEntry& e) { return e.mtime_ns; }

// The display order of two positions: ".." first, folders before files,
// then by the key with names breaking ties; `names` and `extensions`
// compare the collation of two positions' names and extensions (-1, 0, 1).
template <class Rows, class Names, class Extensions>
auto display_order_less(Rows entries, SortKey key, bool reverse,
                        const std::vector<std::optional<std::uint64_t>>& size_of, Names names, Extensions extensions) {
  return [entries, key, reverse, &size_of, names, extensions](std::size_t a, std::size_t b) {
    const auto& x = entries[a];
    const auto& y = entries[b];
    const bool dx = x.name == "..", dy = y.name == "..";
    if (dx != dy) return dx;
    if (x.is_dir != y.is_dir) return x.is_dir;
    int c = 0;
    switch (key) {
      case SortKey::Name:
        c = names(a, b);
        break;
      case SortKey::Extension:
        c = extensions(a, b);
        if (c == 0) c = names(a, b);
        break;
      case SortKey::Time:
        c = compare_numbers(order_time(y), order_time(x));  // newest first
        if (c == 0) c = names(a, b);
        break;
      case SortKey::Size:
        // Entries without a known size come last either way, by name.
        if (size_of[a].has_value() != size_of[b].has_value()) return size_of[a].has_value();
        if (!size_of[a]) return names(a, b) < 0;
        c = compare_numbers(*size_of[b], *size_of[a]);  // largest first
        if (c == 0) c = names(a, b);
        break;
    }
    return reverse ? c > 0 : c < 0;
  };
}

}  // namespace

ListingView listing_view(const FolderEntry& e) {
  return ListingView{.name = e.name,
                     .place = e.place.text(),
                     .size = e.size,
                     .mtime = e.mtime(),
                     .place_is_folder = e.place_is_folder,
                     .is_dir = e.is_dir};
}

ListingView listing_view(const ListingEntry& e) {
  return ListingView{.name = e.name, .place = e.path, .size = e.size, .mtime = e.mtime, .is_dir = e.is_dir};
}

std::string ListingView::path() const { return place_is_folder ? join_entry_path(place, name) : std::string(place); }

std::string_view name_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

ListingPositions folder_listing_order(const fs::path& folder, std::span<const ListingEntry> entries,
                                      SortKey key, bool reverse, const FolderSizes& sizes) {
  std::vector<ListingView> views;
  views.reserve(entries.size());
  for (const ListingEntry& e : entries) views.push_back(listing_view(e));
  return folder_listing_order(folder, std::span<const ListingView>(views), key, reverse, sizes);
}

namespace {

// The order of `entries`, a span of records with the fields of a
// ListingView (name, is_dir, mtime, size and path()): views, or a
// listing's own rows read where they lie, with no array of views beside
// a large listing.
template <class Rows>
ListingPositions order_of(const fs::path& folder, Rows entries, SortKey key, bool reverse,
                          const FolderSizes& sizes) {
  ListingPositions order(entries.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  auto dotdot_first = [&](std::size_t a, std::size_t b) { return entries[a].name == ".." && entries[b].name != ".."; };

  if (is_history_place(folder)) {
    std::stable_sort(order.begin(), order.end(), dotdot_first);
    return order;
  }
  if (last_component(folder) == "@snapshots") {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const bool da = entries[a].name == "..", db = entries[b].name == "..";
      if (da != db) return da;
      const std::uint64_t ta = order_time(entries[a]), tb = order_time(entries[b]);
      return reverse ? ta < tb : ta > tb;
    });
    return order;
  }

  // Names the fast collation serves are compared as they stand; others are
  // keyed once, which a collator compare would cost many times over.
  auto name_of = [&](std::size_t i) -> std::string_view { return entries[i].name; };
  auto extension_of = [&](std::size_t i) -> std::string_view {
    return entries[i].is_dir ? std::string_view() : name_extension(entries[i].name);
  };
  const bool direct_names = served_by_fast_collation(entries.size(), name_of);
  const bool direct_extensions = key != SortKey::Extension || served_by_fast_collation(entries.size(), extension_of);
  KeyTable name_keys(direct_names ? 0 : entries.size());
  if (!direct_names) name_keys.fill(name_of);
  KeyTable ext_keys(direct_extensions ? 0 : entries.size());
  if (!direct_extensions) ext_keys.fill(extension_of);
  std::vector<std::optional<std::uint64_t>> size_of(key == SortKey::Size ? entries.size() : 0);
  if (key == SortKey::Size) {
    const bool own_sizes = runs_through_archive(folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (!entries[i].is_dir || own_sizes) {
        size_of[i] = entries[i].size;
      } else if (auto it = sizes.find(entries[i].path()); it != sizes.end()) {
        size_of[i] = it->second;
      }
    }
  }

  parallel_stable_sort(order, display_order_less(entries, key, reverse, size_of,
                                                [&](std::size_t a, std::size_t b) {
                                                  return direct_names ? fast_collation_compare(name_of(a), name_of(b))
                                                                      : compare(name_keys[a], name_keys[b]);
                                                },
                                                [&](std::size_t a, std::size_t b) {
                                                  return direct_extensions
                                                             ? fast_collation_compare(extension_of(a), extension_of(b))
                                                             : compare(ext_keys[a], ext_keys[b]);
                                                }));
  return order;
}

// The display order of two positions without sizes or keys made ahead:
// names compared as they stand, by the fast collation when it serves every
// name (extensions are parts of names: names it covers give both), else by
// the collator, which gives the same order as keys would.
template <class Rows>
auto direct_display_order_less(Rows entries, SortKey key, bool reverse,
                               const std::vector<std::optional<std::uint64_t>>& no_sizes) {
  const bool fast =
      served_by_fast_collation(entries.size(), [&](std::size_t i) -> std::string_view { return entries[i].name; });
  auto text_compare = [fast](std::string_view a, std::string_view b) {
    if (fast) return fast_collation_compare(a, b);
    const std::strong_ordering c = collate_names(a, b);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  };
  return display_order_less(
      entries, key, reverse, no_sizes,
      [entries, text_compare](std::size_t a, std::size_t b) { return text_compare(entries[a].name, entries[b].name); },
      [entries, text_compare](std::size_t a, std::size_t b) {
        auto ext = [&](std::size_t i) -> std::string_view {
          return entries[i].is_dir ? std::string_view() : name_extension(entries[i].name);
        };
        return text_compare(ext(a), ext(b));
      });
}

template <class Rows>
ListingPositions first_rows_of(const fs::path& folder, Rows entries, SortKey key, bool reverse,
                               std::size_t count) {
  if (count >= entries.size() || key == SortKey::Size || is_history_place(folder) ||
      last_component(folder) == "@snapshots") {
    ListingPositions order = order_of(folder, entries, key, reverse, FolderSizes{});
    order.resize(std::min(count, order.size()));
    return order;
  }
  // Names are compared directly rather than keyed: for a few rows out of
  // many that is the cheaper way, and it gives the same order. Equal
  // entries keep their first order, as in the whole sort.
  const std::vector<std::optional<std::uint64_t>> no_sizes;
  auto less = direct_display_order_less(entries, key, reverse, no_sizes);
  auto stable_less = [&](std::size_t a, std::size_t b) { return less(a, b) || (!less(b, a) && a < b); };

  // The first rows of each slice, then the first rows of those.
  constexpr std::size_t kSlice = 8192;
  const std::size_t slices = slice_count(entries.size(), kSlice);
  std::vector<ListingPositions> tops(slices);
  for_each_slice(entries.size(), kSlice, [&](std::size_t slice, std::size_t begin, std::size_t end) {
    ListingPositions& top = tops[slice];
    top.resize(end - begin);
    std::iota(top.begin(), top.end(), static_cast<std::uint32_t>(begin));
    const std::size_t keep = std::min(count, top.size());
    std::partial_sort(top.begin(), top.begin() + static_cast<std::ptrdiff_t>(keep), top.end(), stable_less);
    // Only the kept rows stay while the other slices are looked at.
    top.resize(keep);
    top.shrink_to_fit();
  });
  ListingPositions candidates;
  for (const auto& top : tops) candidates.insert(candidates.end(), top.begin(), top.end());
  const std::size_t keep = std::min(count, candidates.size());
  std::partial_sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(keep), candidates.end(),
                    stable_less);
  candidates.resize(keep);
  return candidates;
}

}  // namespace

ListingPositions folder_listing_order(const fs::path& folder, std::span<const ListingView> entries,
                                      SortKey key, bool reverse, const FolderSizes& sizes) {
  return order_of(folder, entries, key, reverse, sizes);
}

ListingPositions folder_listing_order(const fs::path& folder, std::span<const FolderEntry> entries,
                                      SortKey key, bool reverse, const FolderSizes& sizes) {
  return order_of(folder, entries, key, reverse, sizes);
}

ListingPositions first_listing_rows(const fs::path& folder, std::span<const ListingView> entries, SortKey key,
                                    bool reverse, std::size_t count) {
  return first_rows_of(folder, entries, key, reverse, count);
}

ListingPositions first_listing_rows(const fs::path& folder, std::span<const FolderEntry> entries, SortKey key,
                                    bool reverse, std::size_t count) {
  return first_rows_of(folder, entries, key, reverse, count);
}

void order_folder_listing(const fs::path& folder, std::vector<FolderEntry>& entries, SortKey key, bool reverse,
                          const FolderSizes& sizes) {
  apply_listing_order(entries, folder_listing_order(folder, std::span<const FolderEntry>(entries), key, reverse, sizes));
}

void merge_into_listing(const fs::path& folder, std::vector<FolderEntry>& entries, std::vector<FolderEntry> added,
                        SortKey key, bool reverse) {
  const std::size_t kept = entries.size();
  entries.reserve(kept + added.size());
  for (FolderEntry& e : added) entries.push_back(std::move(e));
  if (entries.size() == kept) return;
  if (key == SortKey::Size || is_history_place(folder) || last_component(folder) == "@snapshots") {
    order_folder_listing(folder, entries, key, reverse, FolderSizes{});
    return;
  }
  const std::vector<std::optional<std::uint64_t>> no_sizes;
  auto less = direct_display_order_less(std::span<const FolderEntry>(entries), key, reverse, no_sizes);
  for (std::size_t i = 1; i < kept; ++i)
    if (less(i, i - 1)) {
      order_folder_listing(folder, entries, key, reverse, FolderSizes{});
      return;
    }
  ListingPositions order(entries.size());
  std::iota(order.begin(), order.end(), std::uint32_t{0});
  const auto middle = order.begin() + static_cast<std::ptrdiff_t>(kept);
  std::stable_sort(middle, order.end(), less);
  std::inplace_merge(order.begin(), middle, order.end(), less);
  apply_listing_order(entries, order);
}

void order_folder_listing(const fs::path& folder, std::vector<ListingEntry>& entries, SortKey key, bool reverse,
                          const FolderSizes& sizes) {
  apply_listing_order(entries, folder_listing_order(folder, std::span<const ListingEntry>(entries), key, reverse, sizes));
}

}  // namespace quendral
