#pragma once
// The keys help: every key as the configuration binds it, scrolled with the
// arrows and the page keys. Tab goes on to the features overlay, "g" to the
// first-run guide; any other key closes it. It takes F1 itself.

#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/modal.h"

namespace quendral::modal {

struct KeysHelp : ModalScreen {
  explicit KeysHelp(std::uint16_t scroll = 0) : scroll(scroll) {}
  // The keys raise it without a bound; drawing brings it back to the last page.
  mutable std::uint16_t scroll = 0;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::nullopt; }
};

}  // namespace quendral::modal
