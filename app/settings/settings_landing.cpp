/*
 * Resolves a name to a Settings area and, for some names, a row in it, then moves the screen
 * there. go_to_area asks settings_landing_of for the target, sets the area, starts the work that
 * area shows, and builds the rows last, because settings_rows takes the screen as input. The
 * cursor is then placed by searching those rows.
 */
#include "app/settings/settings_landing.h"

#include <array>

#include "app/settings/settings_helper_view.h"
#include "app/settings/settings_jobs.h"
#include "app/settings/settings_rows.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"

namespace quendral {

namespace {

struct Place {
  std::string_view name;
  SettingsArea area;
  std::string_view row;
};

constexpr std::array<Place, 11> kPlaces{{
    {"overview", SettingsArea::Overview, ""},
    {"search", SettingsArea::Search, ""},
    {"previews", SettingsArea::Previews, ""},
    {"looks", SettingsArea::Looks, ""},
    {"behaviour", SettingsArea::Behaviour, ""},
    {"keys", SettingsArea::Keys, ""},
    {"privacy", SettingsArea::Privacy, ""},
    {"models", SettingsArea::Search, "models"},
    {"disk", SettingsArea::Privacy, "disk"},
    {"preview_tools", SettingsArea::Previews, "preview_tools"},
    {"chess_engines", SettingsArea::Previews, "chess_engines"},
}};

// Settings match by their name and headings by their id; a row of another kind cannot be a landing
// target, even if its id equals the wanted text.
bool carries(const SettingsRow& row, std::string_view wanted) {
  if (row.kind == RowKind::Setting) return row.setting && row.setting->name == wanted;
  if (row.kind == RowKind::Heading) return row.id == wanted;
  return false;
}

}  // namespace

std::optional<std::pair<SettingsArea, std::string>> settings_landing_of(std::string_view name) {
  // The table is searched before the settings, so a place name wins over a setting of the same
  // name. "models" gives Search with the row "models"; "keys" gives Keys with an empty row.
  for (const Place& place : kPlaces)
    if (place.name == name) return std::pair{place.area, std::string(place.row)};
  if (const NamedSetting* def = find_named_setting(name)) return std::pair{def->area, std::string(def->name)};
  return std::nullopt;
}

void go_to_area(SettingsScreen& screen, App& app, std::string_view name) {
  const auto landing = settings_landing_of(name).value_or(std::pair{SettingsArea::Overview, std::string()});
  screen.area = landing.first;
  screen.scroll_top = 0;
  if (screen.area == SettingsArea::Previews) {
    start_image_job(screen, app, {});
    screen.engines = known_engine_list(app.looks().config.chess.engine);
  }
  if (screen.area == SettingsArea::Privacy) start_disk_job(screen, app);
  if (screen.area == SettingsArea::Search || screen.area == SettingsArea::Overview)
    refresh_settings_helper_view(app, screen.area == SettingsArea::Search);
  const std::vector<SettingsRow> rows = settings_rows(app, screen);
  // Stays 0 when no row was asked for or none matches, so the search for a selectable row then
  // starts at the top.
  std::size_t at = 0;
  if (!landing.second.empty())
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (carries(rows[i], landing.second)) {
        at = i;
        break;
      }
  while (at < rows.size() && !rows[at].selectable()) ++at;
  // The scan above only moves down from the landing row. If it runs off the end, or there are no
  // rows, the cursor falls back to 0.
  screen.cursor = at < rows.size() ? at : 0;
}

}  // namespace quendral
