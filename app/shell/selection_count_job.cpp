/*
 * Tells what a panel's selection consists of without holding up the run loop. Few marks are
 * counted on the spot; for more, the result kept in the session serves if its key still matches,
 * else a job is started and the caller gets nothing yet. The job's end stores the counts and marks
 * the hint line dirty, so that the next question finds them. The panel's own facts are added
 * afresh on each call.
 */
#include "app/shell/selection_count_job.h"

#include <functional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/panel.h"
#include "app/shell/panel_selection.h"
#include "app/shell/session.h"

namespace quendral {

namespace {

// Up to this many marks the run loop counts them itself, in a few
// milliseconds.
constexpr std::size_t kCountedOnLoop = 1000;

class CountSelection final : public ChannelJob<SelectionCounted> {
 public:
  CountSelection() : ChannelJob(JobTraits{.silent = true}, std::string()) {}

 protected:
  void on_final(App& app, SelectionCounted counted) override {
    app.session().counted_selection = std::move(counted.counted);
    app.input().hint_dirty = true;
  }
  // A count that went away is made again when next asked for.
  void lost(App& app) override { app.input().hint_dirty = true; }
};

}  // namespace

bool SelectionKey::same_as(const SelectionKey& other) const {
  // An address alone proves little, as a later listing may be allocated where a freed one stood.
  // With neither weak pointer expired, equal addresses mean the same rows.
  return rows_at == other.rows_at && !rows.expired() && !other.rows.expired() && shown == other.shown &&
         folder == other.folder && marks == other.marks && marks_hash == other.marks_hash;
}

SelectionKey selection_key(const Panel& panel) {
  SelectionKey key;
  key.rows = panel.entries.rows();
  key.rows_at = panel.entries.rows().get();
  key.shown = panel.entries.size();
  key.folder = panel.path.native();
  key.marks = panel.marks.size();
  const std::hash<std::string_view> hash;
  // The product is taken before the ^, so the result depends on the order in which the marks are
  // iterated.
  for (const std::string& mark : panel.marks) key.marks_hash = key.marks_hash * 1099511628211u ^ hash(mark);
  return key;
}

std::optional<SelectionFacts> selection_facts_now(App& app, const Panel& panel,
                                                  const ArchiveReadOnlyTest& read_only) {
  if (panel.marks.size() <= kCountedOnLoop) return selection_facts(panel, read_only);
  SelectionKey key = selection_key(panel);
  if (const auto& counted = app.session().counted_selection; counted && counted->key.same_as(key)) {
    SelectionFacts f = counted->counts;
    add_panel_facts(f, panel, counted->rows, counted->only ? &*counted->only : nullptr, read_only);
    return f;
  }
  // If the marks change during a count, it still runs to its end; its key then fails to match and
  // the next question starts a new one.
  if (!app.jobs().find<CountSelection>()) {
    app.jobs().start(std::make_unique<CountSelection>(),
                     [entries = panel.entries, marks = panel.marks,
                      key = std::move(key)](Sender<SelectionCounted> sender) mutable {
                       const std::vector<const FolderEntry*> rows = marked_rows(entries, marks);
                       auto counted = std::make_shared<CountedSelection>();
                       counted->key = std::move(key);
                       counted->counts = count_rows(rows);
                       counted->rows = rows.size();
                       // The row is kept as a path and a flag, not as a pointer into the listing,
                       // so the stored result can outlive the job's captured entries.
                       if (rows.size() == 1) counted->only = OnlyRow{rows.front()->path(), rows.front()->is_dir};
                       sender.send(SelectionCounted{std::move(counted)});
                     });
  }
  return std::nullopt;
}

}  // namespace quendral
