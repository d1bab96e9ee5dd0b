#pragma once
// The keys help: every key as the configuration binds it, scrolled with the
// arrows and the page keys. Tab goes on to the features overlay, "g" to the
// first-run guide; any other key closes it. It takes F1 itself.
//
// Reached from the features overlay over a full view (the editor, the
// viewer), it keeps that view behind it: closing the help, or going on to
// the overlay, brings the view back, so that nothing the user was doing in
// it is thrown away unasked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/modal.h"

namespace quendral::modal {

struct KeysHelp : ModalScreen {
  explicit KeysHelp(std::uint16_t scroll = 0, std::unique_ptr<Modal> back = nullptr)
      : scroll(scroll), back(std::move(back)) {}
  // The keys raise it without a bound; drawing brings it back to the last page.
  mutable std::uint16_t scroll = 0;
  std::unique_ptr<Modal> back;  // the full view to return to

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::nullopt; }
  bool covers_frame() const override { return back && (*back)->covers_frame(); }
};

}  // namespace quendral::modal
