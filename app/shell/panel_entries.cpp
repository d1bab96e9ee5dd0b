/*
 * Holds a panel's rows as a shared constant vector and, when needed, a list of indexes into it.
 * Replacing the rows also drops the indexes, since these mean nothing over another vector. Sorting
 * changes only the indexes, while adding a row first copies what is shown into a new vector.
 */
#include "app/shell/panel_entries.h"

#include <span>
#include <stdexcept>
#include <utility>

namespace quendral {

PanelEntries::PanelEntries(Rows rows) { *this = std::move(rows); }

PanelEntries& PanelEntries::operator=(Rows rows) {
  rows_ = std::make_shared<const Rows>(std::move(rows));
  positions_.reset();
  return *this;
}

void PanelEntries::share(std::shared_ptr<const Rows> rows) {
  rows_ = std::move(rows);
  positions_.reset();
}

const FolderEntry& PanelEntries::at(std::size_t i) const {
  if (i >= size()) throw std::out_of_range("PanelEntries::at");
  return (*this)[i];
}

void PanelEntries::clear() {
  rows_.reset();
  positions_.reset();
}

// The copy reads through the old positions, so these are dropped only afterwards. The returned
// reference stays good because rows_ now owns that same vector; the spare slot is for the row
// push_back adds.
PanelEntries::Rows& PanelEntries::own_rows() {
  Rows own;
  own.reserve(size() + 1);
  for (const FolderEntry& e : *this) own.push_back(e);
  auto made = std::make_shared<Rows>(std::move(own));
  Rows& rows = *made;
  rows_ = std::move(made);
  positions_.reset();
  return rows;
}

void PanelEntries::push_back(FolderEntry row) { own_rows().push_back(std::move(row)); }

void PanelEntries::sort(const std::filesystem::path& folder, SortKey key, bool reverse, const FolderSizes& sizes) {
  if (!rows_ || rows_->empty()) return;
  // The order covers all rows behind the panel, hidden ones included. For rows b, a, c by name it
  // is 1, 0, 2; if only b and c were shown, 1 is removed and 0, 2 remains.
  ListingPositions order = folder_listing_order(folder, std::span<const FolderEntry>(*rows_), key, reverse, sizes);
  if (positions_) {
    // Only the rows shown stay, now in display order.
    std::vector<bool> shown(rows_->size(), false);
    for (std::uint32_t p : *positions_) shown[p] = true;
    std::erase_if(order, [&](std::uint32_t p) { return !shown[p]; });
    positions_ = std::move(order);
    return;
  }
  // An order of 0, 1, 2 and so on needs no positions, so the panel goes back to plain row order.
  bool same = true;
  for (std::size_t i = 0; i < order.size() && same; ++i) same = order[i] == i;
  if (same) positions_.reset();
  else positions_ = std::move(order);
}

bool PanelEntries::operator==(const PanelEntries& other) const {
  if (size() != other.size()) return false;
  if (rows_ == other.rows_ && positions_ == other.positions_) return true;
  for (std::size_t i = 0; i < size(); ++i)
    if (!((*this)[i] == other[i])) return false;
  return true;
}

}  // namespace quendral
