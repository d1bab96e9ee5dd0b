/*
 * Passes a key to the screen in the modal slot and uses its answer to decide where that screen
 * goes next. The screen is moved out of the slot first, so the slot afterwards shows whether the
 * key opened another one.
 */
#include "app/commands/dialog_keys.h"

#include <memory>
#include <string>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/i18n/tr.h"
#include "app/ui/feature_search.h"

namespace quendral {

Hook<void(App&, std::string, std::unique_ptr<Modal>)> features_overlay_hook("commands.features_overlay");

std::optional<Action> action_of_key(const App& app, const KeyChord& key) {
  const KeyMap& keys = app.looks().key_map;
  auto it = keys.find(key);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

void route_dialog_key(App& app, const KeyChord& key) {
  std::optional<Modal>& slot = app.screens().modal;
  if (!slot) return;
  const std::optional<Action> action = action_of_key(app, key);
  Modal screen = std::move(*slot);
  slot.reset();

  if (action == Action::Help) {
    if (std::optional<std::string> feature = screen->help_feature()) {
      std::string query = feature->empty() ? std::string() : tr("feature." + *feature + ".title");
      if (auto open = features_overlay_hook.get()) {
        open(app, std::move(query), std::make_unique<Modal>(std::move(screen)));
        return;
      }
    }
  }
  // A screen that reads the close keys itself gets them through key() like the rest.
  const bool close = (key.key.kind == ChordKey::Kind::Esc || action == Action::Quit) && !screen->reads_close_keys();
  const KeyAnswer answer = close ? screen->close(app) : screen->key(app, key);
  if (answer == KeyAnswer::Behind && slot) {
    auto back = std::make_unique<Modal>(std::move(screen));
    // The new screen may keep the old one to return to. When it declines, it must leave `back`
    // filled, since the old screen is taken out again and replaces it in the slot.
    if ((*slot)->take_back(back)) return;
    screen = std::move(*back);
  }
  if (answer != KeyAnswer::Leave) slot.emplace(std::move(screen));
}

}  // namespace quendral
