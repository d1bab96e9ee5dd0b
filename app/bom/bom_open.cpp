#include "app/bom/bom_screen.h"
#include "app/commands/file_kind_views.h"
#include "app/shell/app.h"
#include "app/shell/app_services.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/bom/assess_bom.h"
#include "core/bom/document_file.h"
#include "core/bom/load_bom.h"
#include "core/config/action_availability.h"
#include "core/i18n/render.h"

namespace quendral {

std::string bom_error_text(const bom::BomError& error) { return render(bom::bom_error_message(error)); }

std::variant<bom::BomView, bom::BomError> open_bom_view(const App& app, const std::filesystem::path& path) {
  // Rated for today, as the App's services tell it.
  const auto& calendar = app.services().calendar_now;
  auto loaded = bom::load_bom(path, bom::kNoGroupingMode, calendar ? calendar() : bom::rating_clock_now());
  if (auto* error = std::get_if<bom::BomError>(&loaded)) return std::move(*error);
  bom::BomView view;
  view.path = path;
  view.assessed = std::move(std::get<bom::AssessedBom>(loaded));
  bom::prepare_bom_view(view, [](const Message& m) { return render(m); });
  return view;
}

KindAnswer view_bom_file(App& app, const std::filesystem::path& path) {
  if (!app.looks().config.bom_viewer || !app.looks().actions.available(Feature::BomViewer) || !bom::is_bom_file(path))
    return {};
  auto opened = open_bom_view(app, path);
  if (auto* error = std::get_if<bom::BomError>(&opened)) return {KindAnswer::Outcome::Failed, bom_error_text(*error)};
  app.screens().modal.emplace(modal::BomScreen(std::move(std::get<bom::BomView>(opened))));
  return {KindAnswer::Outcome::Done, {}};
}

}  // namespace quendral
