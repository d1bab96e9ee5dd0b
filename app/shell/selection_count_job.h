#pragma once
// The facts of a large selection, counted by a job. Telling tens of
// thousands of marked files by their names (archives, PDFs, pictures …)
// took the run loop a tenth of a second and more for every 30,000, and the
// hint line asks after every key: with everything of a large folder
// marked, each cursor move froze the screen that long. A selection of more
// marks than the run loop counts itself is counted on a thread of its own,
// one count at a time; the counts are kept for the listing and the marks
// they were made of, and their arrival has the hint line worked out again.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/selection_facts.h"
#include "core/base/channel.h"

namespace quendral {

struct App;

// Which selection was counted: the listing's rows (while they stand), how
// many of them are shown, the panel's place, and its marks (their number
// and a hash of them all).
struct SelectionKey {
  std::weak_ptr<const void> rows;
  const void* rows_at = nullptr;
  std::size_t shown = 0;
  std::string folder;
  std::size_t marks = 0;
  std::size_t marks_hash = 0;

  bool same_as(const SelectionKey& other) const;
};
SelectionKey selection_key(const Panel& panel);

struct CountedSelection {
  SelectionKey key;
  SelectionFacts counts;  // the counts by name alone (count_rows)
  std::size_t rows = 0;   // the listed rows the marks select
  std::optional<OnlyRow> only;
};

struct SelectionCounted {
  std::shared_ptr<const CountedSelection> counted;
};
inline bool is_final_event(const SelectionCounted&) { return true; }

// The facts of the panel's selection: at once for a selection of a few
// marks, or of marks counted before; none while a job counts them (started
// here when no count runs).
std::optional<SelectionFacts> selection_facts_now(App& app, const Panel& panel,
                                                  const ArchiveReadOnlyTest& read_only);

}  // namespace quendral
