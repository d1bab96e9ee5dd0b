/*
 * Keeps all paths in one buffer and sorted slots that point into it by offset, so that look-ups
 * are binary searches. Files are added first, finish sorts them if needed, and only then can the
 * look-ups be relied on. A Folder holds slot numbers, which a later add and finish can shift.
 */
#include "core/index/known_file.h"

#include <algorithm>
#include <stdexcept>

namespace quendral {

KnownFiles::KnownFiles(std::initializer_list<std::pair<std::string, KnownFile>> files) {
  slots_.reserve(files.size());
  for (const auto& [path, file] : files) add(path, file);
  finish();
}

void KnownFiles::add(std::string_view path, const KnownFile& file) {
  // An equal path also clears the flag, so that finish gets to drop the duplicate.
  if (in_order_ && !slots_.empty() && !(path_of(slots_.back()) < path)) in_order_ = false;
  slots_.push_back(Slot{paths_.size(), path.size(), file});
  paths_.append(path);
}

void KnownFiles::finish() {
  if (in_order_) return;
  const auto by_path = [this](const Slot& a, const Slot& b) { return path_of(a) < path_of(b); };
  // Stability keeps equal paths in the order they were added, and unique keeps the first: b(1), a,
  // b(2) becomes a, b(1). The text of dropped paths stays in the buffer.
  std::stable_sort(slots_.begin(), slots_.end(), by_path);
  const auto same_path = [this](const Slot& a, const Slot& b) { return path_of(a) == path_of(b); };
  slots_.erase(std::unique(slots_.begin(), slots_.end(), same_path), slots_.end());
  in_order_ = true;
}

std::size_t KnownFiles::lower_bound(std::string_view path) const {
  const auto it = std::lower_bound(slots_.begin(), slots_.end(), path,
                                   [this](const Slot& slot, std::string_view p) { return path_of(slot) < p; });
  return static_cast<std::size_t>(it - slots_.begin());
}

std::size_t KnownFiles::index_of(std::string_view path) const {
  const std::size_t at = lower_bound(path);
  return at < slots_.size() && path_of(slots_[at]) == path ? at : slots_.size();
}

KnownFile* KnownFiles::find(std::string_view path) {
  const std::size_t at = index_of(path);
  return at < slots_.size() ? &slots_[at].file : nullptr;
}

const KnownFile* KnownFiles::find(std::string_view path) const {
  const std::size_t at = index_of(path);
  return at < slots_.size() ? &slots_[at].file : nullptr;
}

std::size_t KnownFiles::count(std::string_view path) const { return index_of(path) < slots_.size() ? 1 : 0; }

const KnownFile& KnownFiles::at(std::string_view path) const {
  const std::size_t at = index_of(path);
  if (at == slots_.size()) throw std::out_of_range("no known file at " + std::string(path));
  return slots_[at].file;
}

KnownFiles::Folder KnownFiles::folder(std::string_view folder_with_slash) {
  Folder folder;
  folder.files_ = this;
  folder.prefix_ = folder_with_slash.size();
  // With a-b/x, a/b, a/c/d and a0 stored, "a/" gives begin_ 1 and end_ 3; a folder without files
  // gives an empty range.
  folder.begin_ = lower_bound(folder_with_slash);
  // The paths that begin with the prefix follow one another from there.
  const auto below = std::partition_point(slots_.begin() + static_cast<std::ptrdiff_t>(folder.begin_), slots_.end(),
                                          [&](const Slot& slot) { return path_of(slot).starts_with(folder_with_slash); });
  folder.end_ = static_cast<std::size_t>(below - slots_.begin());
  return folder;
}

KnownFile* KnownFiles::Folder::find(std::string_view name) const {
  if (files_ == nullptr) return nullptr;
  std::size_t low = begin_, high = end_;
  const auto name_at = [&](std::size_t at) { return files_->path_of(files_->slots_[at]).substr(prefix_); };
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    // All paths in the range share the prefix, so the names sort as the paths do.
    if (name_at(middle) < name) low = middle + 1;
    else high = middle;
  }
  // The search may stop on a deeper path: "c" lands on c/d, which is not equal and gives null.
  // Testing end_ first keeps the read inside the folder.
  if (low == end_ || name_at(low) != name) return nullptr;
  return &files_->slots_[low].file;
}

}  // namespace quendral
