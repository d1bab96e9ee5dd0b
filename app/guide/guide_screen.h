#pragma once
// The first-run guide as it stands in front of the panels: its page, its
// choice and its message. Closing it records that it has been seen.

#include <optional>
#include <string>

#include "app/guide/guide_pages.h"
#include "app/shell/modal.h"

namespace quendral::modal {

struct FirstRunGuide : ModalScreen {
  // A new guide at its first page; its looks page offers the command that
  // installs a Nerd Font when this system has one.
  FirstRunGuide();

  GuideState guide;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::string("first_run"); }
};

}  // namespace quendral::modal
