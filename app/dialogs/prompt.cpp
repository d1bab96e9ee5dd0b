/*
 * Edits one line of text at its end and hands it to the opener's answer on Enter. Every key but
 * Enter answers Stay, so the prompt stays open while it is edited. The warning it can show lies in
 * the app's input state, not in the prompt, which is why open_modal_prompt clears it before a new
 * prompt takes the slot.
 */
#include "app/dialogs/prompt.h"

#include <algorithm>
#include <utility>

#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/typed_character.h"
#include "app/term/layout.h"
#include "app/term/width.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The inner area less one column on each side (no columns when it is
// narrower than two).
term::Rect with_margin(term::Rect inner) {
  if (inner.width < 2) return term::Rect{inner.x, inner.y, 0, inner.height};
  return term::Rect{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                    inner.height};
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  // decode_utf8 moves `pos` on itself, so `n` counts code points and not bytes: "é" in two bytes
  // counts once.
  for (std::size_t pos = 0; pos < text.size(); ++n) term::decode_utf8(text, pos);
  return n;
}

}  // namespace

modal::Prompt unlock_prompt(std::string label, modal::Prompt::Answer on_enter) {
  modal::Prompt prompt{tr("archive.locked_title"), std::move(label), std::string(), std::move(on_enter)};
  prompt.verb = tr("verb.unlock");
  prompt.masked = true;
  prompt.feature = "archive_passwords";
  return prompt;
}

void open_modal_prompt(App& app, modal::Prompt prompt) {
  app.input().status_line.reset();
  app.input().prompt_warning.reset();
  app.screens().modal.emplace(std::move(prompt));
}

namespace modal {

KeyAnswer Prompt::key(App& app, const KeyChord& key) {
  using K = ChordKey::Kind;
  if (key.key.kind == K::Enter) {
    if (on_enter) on_enter(app, field);
    return KeyAnswer::Leave;
  }
  // Ctrl+U empties the whole field. With Shift held as well, the key goes on to the tests below.
  if (key.key.kind == K::Char && key.ctrl && !key.shift && key.key.code == U'u') {
    field.clear();
  } else if (key.key.kind == K::Backspace) {
    pop_last_character(field);
  } else if (key.key.kind == K::Tab) {
    // The field is passed by reference, so the opener's function can replace the text in place.
    if (on_tab) on_tab(app, field, key.shift);
  } else if (std::optional<char32_t> typed = typed_character(key)) {
    append_utf8(field, *typed);
  }
  return KeyAnswer::Stay;
}

std::optional<term::Position> Prompt::draw(term::Buffer& buffer, term::Rect screen, const App& app) const {
  using term::Alignment;
  using term::Constraint;
  const Theme& theme = app.looks().theme;
  // The 4 columns are a border and a margin on each side. A label of 50 columns gives the least
  // width of 70, one of 90 gives 94, and one of 200 stops at 110. The height of 6 is two borders
  // and the four rows split below.
  std::size_t width = std::clamp<std::size_t>(text_width(label) + 4, 70, 110);
  term::Rect area = centered_rect(screen, clamp16(width), 6);
  term::Rect inner = with_margin(themed_block(buffer, theme, area, title));
  auto rows = term::split(inner, term::Direction::Vertical,
                          {Constraint::length(1), Constraint::length(1), Constraint::length(1), Constraint::length(1)});
  draw_text_row(buffer, rows[0], label, Alignment::Left);
  const std::optional<std::string>& warning = app.input().prompt_warning;
  if (warning && shows_warning)
    draw_text_row(buffer, rows[1], pad_or_cut_to_width(*warning, rows[1].width), Alignment::Left,
                  theme_style(theme.git_conflict));
  std::string shown = field;
  // The stars take the text's place before the field is drawn, so a cut at the start and the
  // cursor's place follow from the stars.
  if (masked) shown.assign(char_count(field), '*');
  std::optional<term::Position> cursor;
  // On a screen too low for this row the field is left out and no cursor position is returned.
  if (!rows[2].empty()) cursor = draw_input_field(buffer, theme, rows[2], shown);
  draw_text_row(buffer, rows[3], dialog_key_hints(verb.empty() ? tr("common.apply") : verb), Alignment::Center);
  return cursor;
}

}  // namespace modal

}  // namespace quendral
