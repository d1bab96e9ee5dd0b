/*
 * Builds an App from looks and services: the shorter constructors delegate to the longest, which
 * allocates each part before it copies the hidden-files setting to the panels.
 */
#include "app/shell/app.h"

#include <utility>

#include "app/shell/jobs.h"
#include "app/shell/app_services.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"

namespace quendral {

Looks::Looks(Config cfg, KeyMap keys)
    : theme(theme_for_name(cfg.themes, cfg.theme)),
      glyphs(resolve_glyphs(cfg.glyph_set, cfg.glyphs)),
      key_map(std::move(keys)),
      actions(ActionAvailability::here()) {
  // Moved only here, because the theme and glyphs above are read from cfg, which must still be
  // whole then.
  config = std::move(cfg);
}

App::App() : App(Looks()) {}

App::App(Looks given) : App(std::move(given), AppServices{}) {}

App::App(Looks given, AppServices services)
    : looks_(new Looks(std::move(given))),
      panels_(new Panels),
      input_(new InputLine),
      screens_(new Screens),
      jobs_(new Jobs),
      session_(new Session),
      services_(new AppServices(std::move(services))) {
  panels().show_hidden = looks().config.show_hidden;
}

App::App(App&& other) noexcept = default;
App::~App() = default;

}  // namespace quendral
