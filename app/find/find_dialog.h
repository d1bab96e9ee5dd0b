#pragma once
// The find dialog: the query as typed, the last results taken for it, the
// selected row, the scope, the pane and the kind chip, as the dialog stands
// in the Modal slot. Its rows are never stored: they are built from this
// state whenever the keys, the drawing or the pump need them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "app/shell/modal.h"
#include "core/helper/search_results.h"
#include "core/index/query_language.h"

namespace quendral {

enum class FindPane : std::uint8_t { List = 0, Answer = 1, Syntax = 2 };

struct FindDialog {
  std::string query;       // as typed, with any kind prefix ("text:", "about:", "?")
  helper::Found results;   // the last batch taken for the newest request
  std::size_t cursor = 0;  // the selected row; in the answer pane, the selected source
  std::size_t first_row = 0;
  // The user moved the selection since the query last changed: results that
  // arrive later for the same query (the next batch of a search, a search
  // sent again when the helper's state changes) keep it on the same row.
  bool cursor_moved = false;
  bool only_here = false;  // the active panel's folder only
  FindPane pane = FindPane::List;
  QueryKind kind = QueryKind::All;  // the kind chip
  // The answer pane as last drawn: its first row shown and its height. It
  // follows the end of the conversation until PgUp scrolls it back, and
  // again once PgDn reaches that end or a question is asked.
  std::size_t answer_top = 0;
  std::size_t answer_page = 0;
  bool answer_follows_end = true;
};

// The kind the query's prefix names, else the chip's; and the query less
// its prefix.
QueryKind effective_find_kind(const FindDialog& dialog);
std::string find_rest(const FindDialog& dialog);

namespace modal {

// The dialog in front of the panels. F1 is its own (the syntax help, then
// the features); the close key steps back from the answer and syntax panes.
struct Find : ModalScreen {
  explicit Find(FindDialog state) : dialog(std::move(state)) {}
  // The drawing writes back the selection and the first row shown.
  mutable FindDialog dialog;

  KeyAnswer key(App& app, const KeyChord& key) override;
  KeyAnswer close(App& app) override;
  std::optional<term::Position> draw(term::Buffer& buffer, term::Rect area, const App& app) const override;
  std::optional<std::string> help_feature() const override { return std::nullopt; }
};

}  // namespace modal

// Opens the dialog with an empty query and the kind chip; for Ask in the
// answer pane.
void open_find_dialog(App& app, QueryKind kind);

}  // namespace quendral
