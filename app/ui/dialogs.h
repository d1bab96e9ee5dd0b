#pragma once
// The dialogs that stand centred over the panels: prompts, confirmations,
// messages, the configuration-refused dialog, the dialogs that start a job,
// and (through their own files) the help, the menu, the features list, the
// virus scan results and the first-run guide. Drawing only reads the App.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/shell/modal.h"
#include "app/term/buffer.h"
#include "app/term/paragraph.h"
#include "app/term/rect.h"
#include "core/config/theme.h"

namespace quendral {

struct App;

// The kind of a prompt: decides its key-hint verb, whether its input is
// masked and whether the warning line shows.
enum class PromptKind : std::uint8_t {
  CopyTo,
  MoveTo,
  Rename,
  ExtractTo,
  PackTarget,
  PackPassword,
  PackPasswordAgain,
  Unlock,  // the password of a locked archive, member or operation
  Create,  // new folder, new branch
  GoTo,
  MarkGroup,  // mark or unmark by pattern
  Other,
};

PromptKind prompt_kind(const modal::PromptPurpose& purpose);
bool prompt_is_masked(PromptKind kind);
bool prompt_shows_warning(PromptKind kind);
// The verb of the key-hint line, in the UI language; `mark` picks between
// "Mark" and "Unmark" for the mark-group prompt.
std::string prompt_verb(PromptKind kind, bool mark);

// "Enter {verb} · Esc Cancel".
std::string dialog_key_hints(std::string_view verb);

// `width` × `height` cut to the area and centred in it (halves rounded down).
term::Rect centered_rect(term::Rect area, std::uint16_t width, std::uint16_t height);

// A rectangle for a dialog whose body is `body`: at most `max_width` wide,
// as high as the body wrapped at the width less 2, plus 4; centred.
term::Rect dialog_rect_for_text(term::Rect area, std::uint16_t max_width, const term::Paragraph& body);

// The one-row input field: the end of `text` (cut at its start with "…" to
// the field's width less one), padded, in the `dialog_input` colours.
// Returns where the terminal cursor goes: right after the shown text.
term::Position draw_input_field(term::Buffer& buffer, const Theme& theme, term::Rect field, std::string_view text);

// Draws the dialog `modal` into `buffer` over `screen`. Kinds drawn
// elsewhere (views, overlays, the find dialog) draw nothing. Returns the
// terminal cursor position when the dialog has an input field.
std::optional<term::Position> draw_dialog(term::Buffer& buffer, term::Rect screen, const App& app,
                                          const Modal& modal);

}  // namespace quendral
