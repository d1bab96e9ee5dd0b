/*
 * Turns a key into a yes, a no or no answer yet, and draws the question above its key hints. A no
 * typed as a letter goes through close(), so it runs on_no just as the close key does.
 */
#include "app/dialogs/confirmation.h"

#include <utility>

#include "app/dialogs/dialog_frame.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/typed_character.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"

namespace quendral::modal {

KeyAnswer Confirmation::key(App& app, const KeyChord& key) {
  // With letter_answers off, `typed` stays empty and equals none of the letters below, which
  // leaves Enter as the one key that gets past the Stay.
  const std::optional<char32_t> typed = letter_answers ? typed_character(key) : std::nullopt;
  const bool yes = key.key.kind == ChordKey::Kind::Enter || typed == U'y' || typed == U'Y';
  if (!yes && typed != U'n' && typed != U'N') return KeyAnswer::Stay;
  if (!yes) return close(app);
  if (on_yes) on_yes(app);
  return KeyAnswer::Leave;
}

KeyAnswer Confirmation::close(App& app) {
  if (on_no) on_no(app);
  return KeyAnswer::Leave;
}

std::optional<term::Position> Confirmation::draw(term::Buffer& buffer, term::Rect screen, const App& app) const {
  term::Paragraph body =
      term::Paragraph(text).alignment(shows_plan ? term::Alignment::Left : term::Alignment::Center).wrap(true);
  draw_body_and_hints(buffer, app.looks().theme, dialog_rect_for_text(screen, shows_plan ? 64 : 60, body), title, body,
                      dialog_key_hints(yes_verb.empty() ? tr("common.apply") : yes_verb));
  return std::nullopt;
}

}  // namespace quendral::modal
