#include "app/bom/bom_work.h"

#include <memory>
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

// What a run hands back: the whole view grouped anew, or a comparison.
struct BomWorkDone {
  std::variant<bom::BomView, bom::BomComparison> result;
};
inline bool is_final_event(const BomWorkDone&) { return true; }

class BomWork final : public ChannelJob<BomWorkDone> {
 public:
  explicit BomWork(modal::BomScreen& screen) : ChannelJob(JobTraits{}, "bom"), screen_(screen) {}

 protected:
  void on_final(App&, BomWorkDone done) override {
    screen_.working = false;
    bom::BomView& view = screen_.view;
    if (auto* regrouped = std::get_if<bom::BomView>(&done.result)) {
      // Keys pressed meanwhile that only filter or move stay as they were
      // before the grouping changed under them.
      view = std::move(*regrouped);
      return;
    }
    view.comparison = std::move(std::get<bom::BomComparison>(done.result));
    bom::build_bom_view_tree(view);
  }
  void lost(App&) override { screen_.working = false; }

 private:
  modal::BomScreen& screen_;
};

template <class Body>
void start_bom_work(App& app, modal::BomScreen& screen, Body body) {
  if (screen.working) return;
  screen.working = true;
  app.jobs().start(
      std::make_unique<BomWork>(screen),
      [body = std::move(body)](Sender<BomWorkDone> sender) mutable { sender.send(BomWorkDone{body()}); },
      &screen.jobs());
}

// The node whose reference matches `ref`, opened in the tree.
void show_ref_in_tree(bom::BomView& view, const std::string& ref) {
  for (std::uint32_t n = 0; n < view.assessed.tree.parents.size(); ++n) {
    if (bom::view_node(view, n).bom_ref != ref) continue;
    for (auto up = view.assessed.tree.parents[n]; up; up = view.assessed.tree.parents[*up]) view.expanded.insert(*up);
    view.cursor = {bom::RowKind::Node, n};
    view.details_scroll = 0;
    bom::build_bom_view_tree(view);
    return;
  }
}

}  // namespace

void start_bom_compare(App& app, modal::BomScreen& screen, const fs::path& older) {
  start_bom_work(app, screen, [now = screen.view.assessed, shown = screen.view.path, older]() {
    return std::variant<bom::BomView, bom::BomComparison>(bom::compare_bom_with(now, shown, older));
  });
}

void start_bom_regroup(App& app, modal::BomScreen& screen, bom::GroupingMode mode) {
  start_bom_work(app, screen, [view = screen.view, mode]() mutable {
    const std::string remembered = bom::view_node(view, view.cursor.node).bom_ref;
    bom::BomDocument document = std::move(view.assessed.document);
    view.assessed = bom::assess_bom(std::move(document), static_cast<std::uint8_t>(mode), view.assessed.settings.now);
    std::optional<bom::BomComparison> comparison = std::move(view.comparison);
    view.comparison.reset();
    bom::prepare_bom_view(view, [](const Message& m) { return render(m); });
    show_ref_in_tree(view, remembered);
    if (comparison && comparison->other_path) bom::compare_boms(view, *comparison->other_path);
    return std::variant<bom::BomView, bom::BomComparison>(std::move(view));
  });
}

}  // namespace quendral
