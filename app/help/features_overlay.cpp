/*
 * Runs the features list as a modal screen: keys edit the filter or move the selection of one
 * FeaturesView, and draw_features_dialog paints that view. Edits of the filter go through
 * refilter, which keeps the hits in step with the text and selects the first of them. When the
 * overlay closes, the dialog held in `back` is moved into the modal slot.
 */
#include "app/help/features_overlay.h"

#include <algorithm>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/clipboard.h"
#include "app/help/keys_help.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/platform/features.h"

namespace quendral {

namespace {

void refilter(const App& app, FeaturesView& view) {
  view.shown = filter_features(app.looks().config.keys, view.filter);
  view.selected = 0;
  view.message.reset();
}

}  // namespace

void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back) {
  modal::Features overlay;
  overlay.view.filter = std::move(query);
  // Filters by the stored text, as `query` has been moved from. A new view already has selection 0
  // and no message, so there is nothing to reset.
  overlay.view.shown = filter_features(app.looks().config.keys, overlay.view.filter);
  overlay.back = std::move(back);
  app.screens().modal.emplace(std::move(overlay));
}

namespace modal {

KeyAnswer Features::close(App& app) {
  if (back) app.screens().modal.emplace(std::move(*back));
  return KeyAnswer::Leave;
}

KeyAnswer Features::key(App& app, const KeyChord& key) {
  using K = ChordKey::Kind;
  if (action_of_key(app, key) == Action::Help) return close(app);
  std::size_t last = view.shown.empty() ? 0 : view.shown.size() - 1;
  switch (key.key.kind) {
    case K::Tab: app.screens().modal.emplace(KeysHelp{0}); return KeyAnswer::Leave;
    case K::Enter:
      if (view.selected < view.shown.size()) view.message = open_url_and_copy(view.shown[view.selected].link);
      else view.message.reset();
      break;
    case K::Backspace:
      if (!view.filter.empty()) {
        pop_last_character(view.filter);
        refilter(app, view);
      }
      break;
    // The index is unsigned, so the step is guarded: 7 goes to 2, and 3 goes to 0.
    case K::PageUp: view.selected = view.selected >= 5 ? view.selected - 5 : 0; break;
    case K::PageDown: view.selected = std::min(view.selected + 5, last); break;
    case K::Up:
      if (view.selected > 0) --view.selected;
      break;
    // Capped at the last hit; on an empty list `last` is 0 and the selection stays there.
    case K::Down: view.selected = std::min(view.selected + 1, last); break;
    default:
      if (std::optional<char32_t> typed = typed_character(key)) {
        append_utf8(view.filter, *typed);
        refilter(app, view);
      }
      break;
  }
  return KeyAnswer::Stay;
}

std::optional<term::Position> Features::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  return draw_features_dialog(buffer, app.looks().theme, area, view);
}

}  // namespace modal

}  // namespace quendral
