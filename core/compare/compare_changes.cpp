/*
 * A change is never edited in place: copying sets a flag on its hunk, notes the hunk's index in a
 * history and rebuilds the row tables, and undoing takes the last index back off. The row lookups
 * work on those tables, whose entries are the start rows of the hunks followed by the total. A
 * copy first moves both sides into memory where their size allows it, and sets no flag until that
 * has succeeded.
 */
#include "core/compare/compare_changes.h"

#include <sys/stat.h>

#include <algorithm>

#include "core/compare/byte_compare.h"
#include "core/platform/regular_file.h"
#include "core/text/file_stamp.h"
#include "core/text/text_file.h"

namespace quendral {
namespace {

bool is_uncopied_change(const Hunk& h) { return h.change && h.copied == Copied::None; }

// Takes a side read from its file into memory, so that its lines no longer
// depend on the file. A file over the editable limit stays where it is (it
// cannot be a target, and a source is read back by its offsets).
bool take_into_memory(CompareSide& side) {
  if (side.lines.kind != LineSource::Kind::File) return true;
  const std::filesystem::path& path = side.lines.path;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) > kEditableTextLimit) return true;
  // The stamp is compared before and after the read, so that a file which changes in between is
  // refused. The line offsets and keys were made from the stamped bytes and would not fit others.
  if (!side.stamp || changed_on_disk(path, *side.stamp)) return false;
  Result<RegularFile> file = open_regular(path.string());
  if (!file) return false;
  Result<std::string> bytes = read_bytes_at(file->fd(), 0, static_cast<std::size_t>(side.stamp->size));
  if (!bytes || changed_on_disk(path, *side.stamp)) return false;
  // The last line start is the end of the last line, so the bytes must reach at least that far for
  // every offset to stay valid.
  const std::uint64_t needed = side.line_starts.empty() ? 0 : side.line_starts.back();
  if (bytes->size() < needed) return false;
  // Loaded, not Memory: these are the file's raw bytes from offset 0, so `line_starts` still fits
  // them and they keep the encoding of the file.
  side.lines.kind = LineSource::Kind::Loaded;
  side.lines.text = std::move(*bytes);
  return true;
}

}  // namespace

const std::vector<std::uint64_t>& row_table(const TextCompare& text, CompareLayout layout) {
  return layout == CompareLayout::SideBySide ? text.side_by_side_rows : text.inline_rows;
}

std::uint64_t text_row_count(const TextCompare& text, CompareLayout layout) {
  const std::vector<std::uint64_t>& table = row_table(text, layout);
  return table.empty() ? 0 : table.back();
}

std::optional<std::size_t> hunk_index_at_row(const TextCompare& text, CompareLayout layout, std::uint64_t row) {
  if (text.hunks.empty()) return std::nullopt;
  const std::vector<std::uint64_t>& table = row_table(text, layout);
  if (table.size() < text.hunks.size()) return std::nullopt;
  // The last hunk whose start row is at most `row`.
  auto past = std::upper_bound(table.begin(), table.begin() + static_cast<std::ptrdiff_t>(text.hunks.size()), row);
  const std::size_t index = past == table.begin() ? 0 : static_cast<std::size_t>(past - table.begin()) - 1;
  return std::min(index, text.hunks.size() - 1);
}

HunkAtRow hunk_at_row(const TextCompare& text, CompareLayout layout, std::uint64_t row) {
  const std::optional<std::size_t> index = hunk_index_at_row(text, layout, row);
  if (!index) return {};
  const Hunk& h = text.hunks[*index];
  return HunkAtRow{is_uncopied_change(h), h.number};
}

std::optional<std::uint64_t> find_change_row(const TextCompare& text, CompareLayout layout, std::uint64_t row,
                                             bool backward) {
  const std::vector<std::uint64_t>& table = row_table(text, layout);
  std::optional<std::uint64_t> found;
  for (std::size_t i = 0; i < text.hunks.size() && i < table.size(); ++i) {
    if (!is_uncopied_change(text.hunks[i])) continue;
    const std::uint64_t start = table[i];
    if (!backward && start > row) return start;
    // Start rows ascend, so each match replaces the one before and the nearest change before `row`
    // is left at the end.
    if (backward && start < row) found = start;
  }
  return found;
}

std::optional<Error> copy_change(TextCompare& text, std::uint64_t number, bool to_left) {
  auto hunk = std::find_if(text.hunks.begin(), text.hunks.end(),
                           [&](const Hunk& h) { return is_uncopied_change(h) && h.number == number; });
  const bool target_editable = to_left ? text.left_editable : text.right_editable;
  if (hunk == text.hunks.end() || !target_editable) return Error::message("compare.read_only");
  CompareSide& target = to_left ? text.left_side : text.right_side;
  CompareSide& source = to_left ? text.right_side : text.left_side;
  if (!take_into_memory(target) || !take_into_memory(source)) return Error::message("compare.ask_changed_gui");
  // `copied` names the side the lines come from, not the one they go to: a copy into the left side
  // is Copied::Right.
  hunk->copied = to_left ? Copied::Right : Copied::Left;
  text.copy_history.push_back(static_cast<std::size_t>(hunk - text.hunks.begin()));
  (to_left ? text.left_modified : text.right_modified) = true;
  hunk_row_tables(text);
  return std::nullopt;
}

std::optional<std::uint64_t> undo_copy(TextCompare& text, CompareLayout layout) {
  if (text.copy_history.empty()) return std::nullopt;
  const std::size_t index = text.copy_history.back();
  text.copy_history.pop_back();
  if (index >= text.hunks.size()) return std::nullopt;
  Hunk& h = text.hunks[index];
  // Kept before the flag is cleared, since it tells which side the copy went into.
  const Copied from = h.copied;
  if (from == Copied::None) return std::nullopt;
  h.copied = Copied::None;
  // The target stays modified while another copy in the same direction is left. After two copies
  // from left to right, undoing one still leaves the right side modified.
  const bool still = std::any_of(text.copy_history.begin(), text.copy_history.end(), [&](std::size_t i) {
    return i < text.hunks.size() && text.hunks[i].copied == from;
  });
  (from == Copied::Left ? text.right_modified : text.left_modified) = still;
  hunk_row_tables(text);
  // Read after the rebuild, because clearing the flag can change the rows of this hunk.
  return row_table(text, layout)[index];
}

}  // namespace quendral
