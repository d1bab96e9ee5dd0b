#include "app/bom/bom_work.h"

#include <memory>
#include <optional>
#include <utility>
#include <variant>

#include "app/bom/bom_screen.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "core/bom/bom_view.h"
#include "core/i18n/render.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// What a run hands back: the bill grouped anew (its rating, labels, search
// texts, first expansion and comparison made again), or a comparison.
struct BomWorkDone {
  std::variant<bom::BomView, bom::BomComparison> result;
};
inline bool is_final_event(const BomWorkDone&) { return true; }

// The node whose reference matches `ref`, opened in the tree; false when
// the tree has none.
bool show_ref_in_tree(bom::BomView& view, const std::string& ref) {
  for (std::uint32_t n = 0; n < view.assessed.tree.parents.size(); ++n) {
    if (bom::view_node(view, n).bom_ref != ref) continue;
    for (auto up = view.assessed.tree.parents[n]; up; up = view.assessed.tree.parents[*up]) view.expanded.insert(*up);
    view.cursor = {bom::RowKind::Node, n};
    view.details_scroll = 0;
    bom::build_bom_view_tree(view);
    return true;
  }
  return false;
}

// The new grouping's tree put into the view as the keys left it meanwhile:
// what belongs to the old tree (its expansion, counts shown, zoom) goes,
// the cursor moves to its item in the new tree, and everything else the
// keys changed stays.
void take_regrouped(bom::BomView& view, bom::BomView regrouped) {
  const std::string remembered = bom::view_node(view, view.cursor.node).bom_ref;
  view.assessed = std::move(regrouped.assessed);
  view.labels = std::move(regrouped.labels);
  view.search_texts = std::move(regrouped.search_texts);
  view.expanded = std::move(regrouped.expanded);
  view.shown_counts.clear();
  view.cursor = {};
  view.zoom = 0;
  // The comparison is the one made again for the new tree, while the view
  // still compares with that bill: one stopped meanwhile stays stopped, and
  // a failure with no bill, which marks nothing, stays as it is.
  if (view.comparison && view.comparison->other_path) {
    view.comparison = std::move(regrouped.comparison);
    if (!view.comparison) {
      view.changes_only = false;
      view.show_removed = false;
    }
  }
  if (!show_ref_in_tree(view, remembered)) bom::build_bom_view_tree(view);
}

void start_asked(App& app, modal::BomScreen& screen);

class BomWork final : public ChannelJob<BomWorkDone> {
 public:
  explicit BomWork(modal::BomScreen& screen) : ChannelJob(JobTraits{}, "bom"), screen_(screen) {}

 protected:
  void on_final(App& app, BomWorkDone done) override {
    screen_.working = false;
    bom::BomView& view = screen_.view;
    if (auto* regrouped = std::get_if<bom::BomView>(&done.result)) {
      take_regrouped(view, std::move(*regrouped));
    } else if (screen_.comparison_coming) {
      view.comparison = std::move(std::get<bom::BomComparison>(done.result));
      bom::build_bom_view_tree(view);
    }
    screen_.comparison_coming = false;
    start_asked(app, screen_);
  }
  void lost(App&) override {
    screen_.working = false;
    screen_.comparison_coming = false;
    screen_.grouping_asked.reset();
    screen_.compare_asked.reset();
  }

 private:
  modal::BomScreen& screen_;
};

template <class Body>
void run_bom_work(App& app, modal::BomScreen& screen, Body body) {
  screen.working = true;
  app.jobs().start(
      std::make_unique<BomWork>(screen),
      [body = std::move(body)](Sender<BomWorkDone> sender) mutable { sender.send(BomWorkDone{body()}); },
      &screen.jobs());
}

// Starts what was asked, once no run is out: a new grouping first, so that
// a comparison asked for meanwhile is made on the tree shown.
void start_asked(App& app, modal::BomScreen& screen) {
  if (screen.working) return;
  const bom::BomView& view = screen.view;
  if (screen.grouping_asked && *screen.grouping_asked == view.assessed.mode) screen.grouping_asked.reset();
  if (screen.grouping_asked) {
    std::optional<fs::path> older = view.comparison ? view.comparison->other_path : std::nullopt;
    run_bom_work(app, screen, [document = view.assessed.document, now = view.assessed.settings.now, shown = view.path,
                               mode = *screen.grouping_asked, older = std::move(older)]() mutable {
      bom::BomView regrouped;
      regrouped.path = shown;
      regrouped.assessed = bom::assess_bom(std::move(document), static_cast<std::uint8_t>(mode), now);
      bom::prepare_bom_view(regrouped, [](const Message& m) { return render(m); });
      if (older) regrouped.comparison = bom::compare_bom_with(regrouped.assessed, shown, *older);
      return std::variant<bom::BomView, bom::BomComparison>(std::move(regrouped));
    });
    return;
  }
  if (!screen.compare_asked) return;
  fs::path older = std::move(*screen.compare_asked);
  screen.compare_asked.reset();
  screen.comparison_coming = true;
  run_bom_work(app, screen, [now = view.assessed, shown = view.path, older = std::move(older)]() {
    return std::variant<bom::BomView, bom::BomComparison>(bom::compare_bom_with(now, shown, older));
  });
}

}  // namespace

void start_bom_compare(App& app, modal::BomScreen& screen, const fs::path& older) {
  screen.compare_asked = older;
  start_asked(app, screen);
}

bool drop_coming_comparison(modal::BomScreen& screen) {
  if (screen.compare_asked) {
    screen.compare_asked.reset();
    return true;
  }
  return std::exchange(screen.comparison_coming, false);
}

void start_bom_regroup(App& app, modal::BomScreen& screen, bom::GroupingMode mode) {
  // A failed comparison with no bill to compare with goes with the old grouping.
  if (screen.view.comparison && !screen.view.comparison->other_path) screen.view.comparison.reset();
  screen.grouping_asked = mode;
  start_asked(app, screen);
}

bom::GroupingMode asked_grouping(const modal::BomScreen& screen) {
  return screen.grouping_asked.value_or(screen.view.assessed.mode);
}

}  // namespace quendral
