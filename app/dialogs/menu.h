#pragma once
// The choice dialog: the action menu, the drop and join dialogs, the
// places, the command list and every other list of choices. Typed
// characters narrow the entries to those whose lower-cased label holds the
// lower-cased filter; with hot keys on, a typed character chooses the entry
// with that key instead. Enter chooses the entry under the cursor; what
// choosing does is the entry's own, given by the menu's opener, and it runs
// once the menu has left the slot.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/modal.h"

namespace quendral {

namespace modal {

struct MenuEntry {
  std::string key;    // shown with the entry; with hot keys on, the character that chooses it
  std::string label;  // what the filter searches
  std::optional<std::string> detail;  // shown with the entry
  std::optional<std::string> group;   // the heading the entry is listed under
  // What choosing the entry does; a dialog it opens is what shows.
  std::function<void(App& app)> on_choose;
};

struct Menu : ModalScreen {
  std::string title;
  std::string filter;  // typed so far
  std::vector<MenuEntry> entries;
  std::string feature;  // what context help opens
  std::size_t cursor = 0;  // position among the visible rows
  bool hot_keys = false;   // a typed character chooses by key instead of filtering

  // The positions of the entries whose lower-cased label contains the
  // lower-cased filter, in entry order.
  std::vector<std::size_t> visible_rows() const;

  KeyAnswer key(App& app, const KeyChord& key) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return feature; }
};

}  // namespace modal

// What a key did to the menu.
struct MenuKeyOutcome {
  enum class Kind { Stay, Close, Choose };
  Kind kind = Kind::Stay;
  std::optional<std::size_t> chosen;  // for Choose: the entry chosen, its place in `entries`
};

// Handles one key of `menu`. `close` is set for the close key (Esc, and the
// key of the quit action). On Close and Choose the caller takes the menu out
// of the slot first and then runs what the chosen entry does.
MenuKeyOutcome menu_key(modal::Menu& menu, const KeyChord& key, bool close);

}  // namespace quendral
