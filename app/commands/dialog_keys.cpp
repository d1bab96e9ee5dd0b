#include "app/commands/dialog_keys.h"

#include <memory>
#include <string>
#include <utility>

#include "app/help/features_overlay.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/i18n/tr.h"
#include "app/ui/feature_search.h"

namespace quendral {

std::optional<Action> action_of_key(const App& app, const KeyChord& key) {
  const KeyMap& keys = app.looks().key_map;
  auto it = keys.find(key);
  if (it == keys.end()) return std::nullopt;
  return it->second;
}

std::optional<char32_t> typed_character(const KeyChord& key) {
  using K = ChordKey::Kind;
  if (key.key.kind != K::Char) return std::nullopt;
  char32_t c = key.key.code;
  if (!key.ctrl && !key.alt) {
    if (key.shift && c >= U'a' && c <= U'z') return c - U'a' + U'A';
    return c;
  }
  if (key.ctrl && key.alt) {
    bool ascii_alnum = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    if (ascii_alnum || c < 0x20 || (c >= 0x7F && c <= 0x9F)) return std::nullopt;
    return c;
  }
  return std::nullopt;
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
      open_features_overlay(app, std::move(query), std::make_unique<Modal>(std::move(screen)));
      return;
    }
  }
  const bool close = key.key.kind == ChordKey::Kind::Esc || action == Action::Quit;
  const KeyAnswer answer = close ? screen->close(app) : screen->key(app, key);
  if (answer == KeyAnswer::Stay) slot.emplace(std::move(screen));
}

}  // namespace quendral
