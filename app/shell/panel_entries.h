#pragma once
// The rows a panel shows. Two panels on one folder share one read-only
// listing: each holds a reference to the same rows and keeps its own
// cursor, marks and scroll. A panel that shows the rows in another order,
// or only some of them (differences only), keeps its own positions over the
// shared rows, four bytes a row. Reading goes through the positions; a
// change to the rows themselves (a row put in by hand) first gives the
// panel rows of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/indexed_iterator.h"
#include "core/fs/listing_order.h"
#include "core/places/read_folder.h"

namespace quendral {

class PanelEntries {
 public:
  using Rows = std::vector<FolderEntry>;

  using const_iterator = IndexedIterator<PanelEntries, FolderEntry>;
  using iterator = const_iterator;

  PanelEntries() = default;
  PanelEntries(Rows rows);  // NOLINT: rows of the panel's own, in display order
  PanelEntries(std::initializer_list<FolderEntry> rows) : PanelEntries(Rows(rows)) {}
  PanelEntries& operator=(Rows rows);
  PanelEntries& operator=(std::initializer_list<FolderEntry> rows) { return *this = Rows(rows); }

  // Shows `rows` as they stand, shared with whoever else holds them.
  void share(std::shared_ptr<const Rows> rows);
  // The rows behind the panel, shared; none while it has none.
  const std::shared_ptr<const Rows>& rows() const { return rows_; }
  // True when the panel shows the rows in their own order, all of them.
  bool in_row_order() const { return !positions_; }

  std::size_t size() const { return positions_ ? positions_->size() : rows_ ? rows_->size() : 0; }
  bool empty() const { return size() == 0; }
  const FolderEntry& operator[](std::size_t i) const {
    return positions_ ? (*rows_)[(*positions_)[i]] : (*rows_)[i];
  }
  const FolderEntry& at(std::size_t i) const;
  const FolderEntry& front() const { return (*this)[0]; }
  const FolderEntry& back() const { return (*this)[size() - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

  void clear();
  // Adds a row at the end of what is shown; the panel takes rows of its own.
  void push_back(FolderEntry row);

  // Puts the shown rows in display order for a folder (listing_order.h).
  // The shared rows stay as they are: only the panel's positions change.
  void sort(const std::filesystem::path& folder, SortKey key, bool reverse, const FolderSizes& sizes);
  // Keeps only the shown rows `keep` says yes to, in their order.
  template <class Keep>
  void keep_if(Keep keep) {
    ListingPositions kept;
    kept.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
      if (keep((*this)[i])) kept.push_back(position(i));
    if (kept.size() == size()) return;
    positions_ = std::move(kept);
  }

  bool operator==(const PanelEntries& other) const;

 private:
  // The row index behind shown row `i`.
  std::uint32_t position(std::size_t i) const {
    return positions_ ? (*positions_)[i] : static_cast<std::uint32_t>(i);
  }
  // Makes the shown rows the panel's own, in display order, unshared.
  Rows& own_rows();

  std::shared_ptr<const Rows> rows_;
  std::optional<ListingPositions> positions_;  // none: every row, in row order
};

}  // namespace quendral
