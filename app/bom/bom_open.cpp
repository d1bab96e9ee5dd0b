/*
 * Loads a bill of materials in a view-load job and puts its screen in the modal slot, or hands the
 * words of a failure to a callback. The load body works on captured values alone and returns a
 * second function, which is given the App and changes the screens. The file-kind entry passes a
 * callback that sends a failed bill on to the viewer.
 */
#include <memory>

#include "app/bom/bom_screen.h"
#include "app/commands/file_kind_views.h"
#include "app/commands/view_or_edit.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/view_load_job.h"
#include "core/bom/assess_bom.h"
#include "core/bom/document_file.h"
#include "core/bom/load_bom.h"
#include "core/config/action_availability.h"
#include "core/i18n/render.h"

namespace quendral {

std::string bom_error_text(const bom::BomError& error) { return render(bom::bom_error_message(error)); }

void open_bom_view(App& app, const std::filesystem::path& path,
                   std::function<void(App&, const std::string&)> failed) {
  // Rated for today, as the App's services tell it.
  const auto& calendar = app.services().calendar_now;
  // Read before the load starts, so that the load body needs nothing from the App.
  const std::int64_t now = calendar ? calendar() : bom::rating_clock_now();
  start_view_load(app, path, [path, now, failed = std::move(failed)]() -> ViewOpener {
    auto loaded = bom::load_bom(path, bom::kNoGroupingMode, now);
    if (auto* error = std::get_if<bom::BomError>(&loaded))
      return [text = bom_error_text(*error), failed](App& app) { failed(app, text); };
    auto view = std::make_shared<bom::BomView>();
    view->path = path;
    view->assessed = std::move(std::get<bom::AssessedBom>(loaded));
    bom::prepare_bom_view(*view, [](const Message& m) { return render(m); });
    // The view is moved out of the shared pointer, so this opener is good for one call.
    return [view](App& app) { app.screens().modal.emplace(modal::BomScreen(std::move(*view))); };
  });
}

KindAnswer view_bom_file(App& app, const std::filesystem::path& path) {
  // An empty answer means the file is not of this kind. Past this test the answer is Done,
  // although the load may still fail later.
  if (!app.looks().config.bom_viewer || !app.looks().actions.available(Feature::BomViewer) || !bom::is_bom_file(path))
    return {};
  // A bill that cannot be shown goes on to the viewer, its reason said.
  open_bom_view(app, path, [path](App& app, const std::string& why) {
    app.input().status_line = why;
    view_item_after(app, path, FileKindView::Bom);
  });
  return {KindAnswer::Outcome::Done, {}};
}

}  // namespace quendral
