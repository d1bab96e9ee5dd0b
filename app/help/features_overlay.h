#pragma once
// The features and questions overlay over the dialog it was opened from:
// typing narrows the list, Enter opens the selected feature's page, Tab
// goes on to the keys help (a full view it was opened over waits behind
// it), and the close key or F1 brings the dialog back.

#include <memory>
#include <optional>
#include <string>

#include "app/help/features_dialog.h"
#include "app/shell/modal.h"

namespace quendral {

namespace modal {

struct Features : ModalScreen {
  FeaturesView view;            // the query, what it finds, the message and the selection
  std::unique_ptr<Modal> back;  // the dialog to return to

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  // The dialog to return to stands behind the overlay, as drawn before it
  // was opened; a full view it was opened over still hides the panels.
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::nullopt; }
  bool covers_frame() const override { return back && (*back)->covers_frame(); }
};

}  // namespace modal

// Opens the features overlay on the features that `query` finds, with the
// dialog to come back to when it closes (none: the slot is then empty).
void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back);

}  // namespace quendral
