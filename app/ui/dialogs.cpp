/*
 * Draws the open modal over the screen and reports where the text cursor belongs, if anywhere.
 * draw_dialog picks the drawing by the type the modal holds; plain texts go through a few shared
 * layouts here, while menus, help, guide and result views have their own drawing functions. A
 * prompt's purpose is first reduced to a PromptKind, and that alone decides its verb, its masking
 * and whether a warning shows. Boxes are sized and centred against the screen, so a small terminal
 * gets a smaller box.
 */
#include "app/ui/dialogs.h"

#include <algorithm>
#include <concepts>
#include <type_traits>
#include <variant>

#include "app/shell/app.h"
#include "app/term/layout.h"
#include "app/term/width.h"
#include "app/ui/features_dialog.h"
#include "app/ui/attributes_dialog.h"
#include "app/ui/guide_pages.h"
#include "app/ui/help_screen.h"
#include "app/ui/menu_dialog.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "app/ui/virus_results_dialog.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

using term::Alignment;
using term::Constraint;
using term::Paragraph;
using term::Rect;

// Caps at 65535 where a bare cast would wrap: 70000 would become 4464.
std::uint16_t clamp16(std::size_t v) { return static_cast<std::uint16_t>(std::min<std::size_t>(v, 0xffff)); }

// The inner area less one column on each side (no columns when it is
// narrower than two).
Rect with_margin(Rect inner) {
  // For a width of 1 the subtraction below would give -1, which the cast turns into 65535 columns.
  if (inner.width < 2) return Rect{inner.x, inner.y, 0, inner.height};
  return Rect{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
              inner.height};
}

void draw_text_row(term::Buffer& buffer, Rect row, std::string_view text, Alignment alignment,
                   term::Style style = {}) {
  if (row.empty()) return;
  Paragraph(std::vector<term::Line>{term::Line(std::string(text), style)}).alignment(alignment).render(row, buffer);
}

// Counts characters by letting decode_utf8 move pos. Each call advances by at least one byte, so
// the loop ends on malformed text too, where a bad byte counts as one character.
std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t pos = 0; pos < text.size(); ++n) term::decode_utf8(text, pos);
  return n;
}

// The body, one empty row and the key-hint row (confirmations and the
// dialogs that start a job).
void draw_body_and_hints(term::Buffer& buffer, const Theme& theme, Rect area, std::string_view title,
                         const Paragraph& body, const std::string& hints) {
  Rect inner = themed_block(buffer, theme, area, title);
  // The fill row takes what the two fixed rows leave. rows[1] is never drawn to and forms the gap
  // between text and hints.
  auto rows = term::split(inner, term::Direction::Vertical,
                          {Constraint::fill(), Constraint::length(1), Constraint::length(1)});
  body.render(rows[0], buffer);
  draw_text_row(buffer, rows[2], hints, Alignment::Center);
}

// The same paragraph is measured for the box and then drawn in it, so its wrapping and alignment
// must be set before both. The box is at most 60 columns wide.
void draw_confirmation(term::Buffer& buffer, const Theme& theme, Rect screen, std::string_view title,
                       std::string_view text, const std::string& verb) {
  Paragraph body = Paragraph(text).alignment(Alignment::Center).wrap(true);
  draw_body_and_hints(buffer, theme, dialog_rect_for_text(screen, 60, body), title, body, dialog_key_hints(verb));
}

// Differs from draw_confirmation only in its left-aligned text and its limit of 64 columns.
void draw_job_dialog(term::Buffer& buffer, const Theme& theme, Rect screen, std::string_view title,
                     std::string_view text, const std::string& verb) {
  Paragraph body = Paragraph(text).alignment(Alignment::Left).wrap(true);
  draw_body_and_hints(buffer, theme, dialog_rect_for_text(screen, 64, body), title, body, dialog_key_hints(verb));
}

// A message or the list of configuration mistakes: the body and the
// key-hint row.
void draw_message(term::Buffer& buffer, const Theme& theme, Rect screen, std::string_view title,
                  std::string_view text, const std::string& hints) {
  // Lines are not wrapped here, so the line count that sets the box height is that of the
  // unwrapped text.
  Paragraph body = Paragraph(text).alignment(Alignment::Left).wrap(false);
  Rect inner = themed_block(buffer, theme, dialog_rect_for_text(screen, 76, body), title);
  auto rows = term::split(inner, term::Direction::Vertical, {Constraint::fill(), Constraint::length(1)});
  body.render(rows[0], buffer);
  draw_text_row(buffer, rows[1], hints, Alignment::Center);
}

std::optional<term::Position> draw_prompt(term::Buffer& buffer, Rect screen, const App& app,
                                          const modal::Prompt& prompt) {
  PromptKind kind = prompt_kind(prompt.purpose);
  // The label's width plus four columns for frame and margins, held between 70 and 110: a label of
  // 80 columns gives 84, one of 20 gives 70. centered_rect then narrows it to the screen if
  // needed.
  std::size_t width = std::clamp<std::size_t>(text_width(prompt.label) + 4, 70, 110);
  Rect area = centered_rect(screen, clamp16(width), 6);
  Rect inner = with_margin(themed_block(buffer, app.theme, area, prompt.title));
  auto rows = term::split(inner, term::Direction::Vertical,
                          {Constraint::length(1), Constraint::length(1), Constraint::length(1), Constraint::length(1)});
  draw_text_row(buffer, rows[0], prompt.label, Alignment::Left);
  // The second row stays blank unless a warning is present and this kind of prompt shows one, so
  // the field below keeps its place either way.
  if (app.prompt_warning && prompt_shows_warning(kind))
    draw_text_row(buffer, rows[1], pad_or_cut_to_width(*app.prompt_warning, rows[1].width), Alignment::Left,
                  theme_style(app.theme.git_conflict));
  std::string shown = prompt.field;
  // One asterisk stands for each character, not each byte, so a two-byte letter moves the cursor
  // by one column. Only the local copy is overwritten; prompt.field keeps the typed text.
  if (prompt_is_masked(kind)) shown.assign(char_count(prompt.field), '*');
  // Only a MarkGroup purpose carries this choice; prompt_verb ignores the value for the other
  // kinds.
  bool mark = true;
  if (const auto* m = std::get_if<modal::purpose::MarkGroup>(&prompt.purpose)) mark = m->mark;
  std::optional<term::Position> cursor;
  // On a screen too low for the field row nothing is drawn there and no cursor position is
  // returned.
  if (!rows[2].empty()) cursor = draw_input_field(buffer, app.theme, rows[2], shown);
  draw_text_row(buffer, rows[3], dialog_key_hints(prompt_verb(kind, mark)), Alignment::Center);
  return cursor;
}

// This concept and the two after it recognise a modal by the member it holds rather than by its
// type name, so any modal type with a fitting view, results or guide member is drawn by the
// matching branch of draw_dialog.
template <class T>
concept HoldsFeaturesView = requires(const T& t) {
  { t.view } -> std::convertible_to<const FeaturesView&>;
};
template <class T>
concept HoldsVirusResults = requires(const T& t) {
  { t.results } -> std::convertible_to<const VirusResultsView&>;
};
template <class T>
concept HoldsGuide = requires(const T& t) {
  { t.guide } -> std::convertible_to<const GuideState&>;
};

}  // namespace

// Reduces the purpose's type to the kind that the verb, masking and warning rules work on. Several
// purposes may share a kind: three password purposes become Unlock, and a new folder and a new
// branch both become Create.
PromptKind prompt_kind(const modal::PromptPurpose& purpose) {
  namespace p = modal::purpose;
  return std::visit(
      [](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // The chain is settled at compile time for each purpose type. A type not named here still
        // compiles and falls to Other, which means the general "apply" verb, no warning and no
        // masking, so a new password purpose must be added here or its text appears as typed.
        if constexpr (std::is_same_v<T, p::CopyTo>) return PromptKind::CopyTo;
        else if constexpr (std::is_same_v<T, p::MoveTo>) return PromptKind::MoveTo;
        else if constexpr (std::is_same_v<T, p::Rename>) return PromptKind::Rename;
        else if constexpr (std::is_same_v<T, p::ExtractTo>) return PromptKind::ExtractTo;
        else if constexpr (std::is_same_v<T, p::PackInto>) return PromptKind::PackTarget;
        else if constexpr (std::is_same_v<T, p::PackPassword>) return PromptKind::PackPassword;
        else if constexpr (std::is_same_v<T, p::PackConfirm>) return PromptKind::PackPasswordAgain;
        else if constexpr (std::is_same_v<T, p::OperationPassword> || std::is_same_v<T, p::ArchivePassword> ||
                           std::is_same_v<T, p::MemberPassword>)
          return PromptKind::Unlock;
        else if constexpr (std::is_same_v<T, p::NewFolder> || std::is_same_v<T, p::NewBranch>)
          return PromptKind::Create;
        else if constexpr (std::is_same_v<T, p::GoTo>) return PromptKind::GoTo;
        else if constexpr (std::is_same_v<T, p::MarkGroup>) return PromptKind::MarkGroup;
        else return PromptKind::Other;
      },
      purpose);
}

// These are the kinds for which draw_prompt shows asterisks, and they must cover every kind that a
// password purpose maps to.
bool prompt_is_masked(PromptKind kind) {
  return kind == PromptKind::PackPassword || kind == PromptKind::PackPasswordAgain || kind == PromptKind::Unlock;
}

bool prompt_shows_warning(PromptKind kind) {
  return kind == PromptKind::CopyTo || kind == PromptKind::MoveTo || kind == PromptKind::PackTarget;
}

// The mark flag matters for MarkGroup alone, where it chooses between marking and unmarking.
std::string prompt_verb(PromptKind kind, bool mark) {
  switch (kind) {
    case PromptKind::CopyTo: return tr("verb.copy");
    case PromptKind::MoveTo: return tr("verb.move");
    case PromptKind::Rename: return tr("verb.rename");
    case PromptKind::ExtractTo: return tr("verb.extract");
    case PromptKind::PackTarget:
    case PromptKind::PackPassword:
    case PromptKind::PackPasswordAgain: return tr("verb.pack");
    case PromptKind::Unlock: return tr("verb.unlock");
    case PromptKind::Create: return tr("verb.create");
    case PromptKind::GoTo: return tr("verb.go");
    case PromptKind::MarkGroup: return tr(mark ? "verb.mark" : "verb.unmark");
    // Other leaves the switch for the general verb below. With no default label, a compiler can
    // warn when a new kind has no case.
    case PromptKind::Other: break;
  }
  return tr("common.apply");
}

// Both words are filled into one translated sentence, so a language can order them as it needs.
std::string dialog_key_hints(std::string_view verb) {
  return tr("dialog.keys", {{"verb", std::string(verb)}, {"cancel", tr("common.cancel")}});
}

Rect centered_rect(Rect area, std::uint16_t width, std::uint16_t height) {
  // Limiting the size first keeps the differences below from going negative. In an area of 80 by
  // 24, a box of 60 by 8 starts 10 columns in and 8 rows down; an odd column or row left over
  // falls to the right or the bottom.
  std::uint16_t w = std::min(width, area.width), h = std::min(height, area.height);
  return Rect{static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
              static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

// Sizes a box to its wrapped text. On a screen of 80 by 24 with a limit of 60, a body that takes
// five lines at 58 columns gives a box of 60 by 9, placed at column 10 and row 7.
Rect dialog_rect_for_text(Rect area, std::uint16_t max_width, const Paragraph& body) {
  std::uint16_t width = std::min(area.width, max_width);
  // The text is measured two columns narrower than the box, which leaves room for the frame; below
  // two columns that width would wrap round, so no lines are counted.
  std::size_t lines = width < 2 ? 0 : body.line_count(static_cast<std::uint16_t>(width - 2));
  // Four rows are added for the frame, the gap and the hints. A text too long for the screen gets
  // the screen's height and no more.
  std::uint16_t height = clamp16(std::min<std::size_t>(area.height, lines + 4));
  return centered_rect(area, width, height);
}

// Shows the end of the text when it is too long, and returns the cursor position just after it.
term::Position draw_input_field(term::Buffer& buffer, const Theme& theme, Rect field, std::string_view text) {
  // One column is held back for the cursor: in a field of 20, a text of 30 columns shows 19 and
  // the cursor stands in the last column. With a width of 0, the unsigned subtraction would wrap
  // to a huge limit.
  std::string shown = field.width == 0 ? std::string() : cut_start_to_width(text, field.width - 1u);
  std::size_t shown_width = text_width(shown);
  if (field.width == 0 && !text.empty()) shown_width = 0;
  // Padding to the full width overwrites whatever the row showed to the right of the text.
  std::string padded = pad_or_cut_to_width(shown, field.width);
  term::Style style = theme_style(theme.dialog_input);
  // Only the first row is styled, however high the field is, and none when its height is 0.
  buffer.set_style(Rect{field.x, field.y, field.width, std::min<std::uint16_t>(field.height, 1)}, style);
  buffer.set_stringn(field.x, field.y, padded, field.width, style);
  return term::Position{clamp16(field.x + shown_width), field.y};
}

// A position comes back only from prompts, menus and the features dialog; for the rest the result
// is empty, which tells the caller that the dialog has no text cursor. The modal itself is only
// read.
std::optional<term::Position> draw_dialog(term::Buffer& buffer, Rect screen, const App& app, const Modal& modal) {
  const Theme& theme = app.theme;
  return std::visit(
      [&](const auto& m) -> std::optional<term::Position> {
        using T = std::decay_t<decltype(m)>;
        // The first matching branch wins. Named types are tested before the three member concepts,
        // so a named type that also had a view, results or guide member would still take its own
        // branch.
        if constexpr (std::is_same_v<T, modal::Prompt>) {
          return draw_prompt(buffer, screen, app, m);
        } else if constexpr (std::is_same_v<T, modal::ConfirmDelete>) {
          draw_confirmation(buffer, theme, screen, m.title, m.text,
                            m.for_good ? tr("common.delete") : tr("app.move_to_trash"));
        } else if constexpr (std::is_same_v<T, modal::ConfirmSwitchBranch>) {
          draw_confirmation(buffer, theme, screen, m.title, m.text, tr("verb.switch"));
        } else if constexpr (std::is_same_v<T, modal::AskHistoryServer>) {
          draw_confirmation(buffer, theme, screen, m.title, m.text, tr("history.ask_server_yes"));
        } else if constexpr (std::is_same_v<T, modal::Message>) {
          // A message can only be closed, so it uses the hint text with a single key instead of
          // dialog_key_hints.
          draw_message(buffer, theme, screen, m.title, m.text,
                       tr("dialog.keys_one", {{"verb", tr("common.close")}}));
        } else if constexpr (std::is_same_v<T, modal::ConfigProblems>) {
          // The verb names the line to open, and the second key closes rather than cancels, so the
          // hints are built here instead of by dialog_key_hints.
          std::string verb = tr("config.open_at", {{"line", std::to_string(m.line)}});
          draw_message(buffer, theme, screen, tr("config.refused_title"), m.text,
                       tr("dialog.keys", {{"verb", verb}, {"cancel", tr("common.close")}}));
        } else if constexpr (std::is_same_v<T, modal::ConfirmSearchable>) {
          draw_job_dialog(buffer, theme, screen, m.title, m.text, tr("searchable.go"));
        } else if constexpr (std::is_same_v<T, modal::ConfirmMedia>) {
          draw_job_dialog(buffer, theme, screen, m.title, m.text, tr("media.go"));
        } else if constexpr (std::is_same_v<T, modal::ConfirmTranscribe>) {
          draw_job_dialog(buffer, theme, screen, m.title, m.text, tr("whisper.go"));
        } else if constexpr (std::is_same_v<T, modal::ConfirmExport>) {
          // Export kind 0 builds an AsciiDoc PDF; the others are draw.io formats.
          draw_job_dialog(buffer, theme, screen, m.title, m.text,
                          tr(m.export_kind != 0 ? "export.go_drawio" : "export.go_adoc"));
        } else if constexpr (std::is_same_v<T, modal::ConfirmVirusScan>) {
          draw_job_dialog(buffer, theme, screen, m.title, m.text, tr("viruses.go"));
        } else if constexpr (std::is_same_v<T, modal::ConfirmEbook>) {
          // Without a target format, the button text is the one for viewing the book instead of
          // converting it.
          draw_job_dialog(buffer, theme, screen, m.title, m.text,
                          tr(m.target_format ? "ebook.go" : "ebook.go_view"));
        } else if constexpr (std::is_same_v<T, modal::Menu>) {
          return draw_menu(buffer, theme, screen, m);
        } else if constexpr (std::is_same_v<T, modal::Attrs>) {
          // A modal whose dialog is not set draws nothing.
          if (m.dialog) draw_attrs_dialog(buffer, screen, theme, *m.dialog);
        } else if constexpr (std::is_same_v<T, modal::KeysHelp>) {
          draw_help(buffer, screen, app, m.scroll);
        } else if constexpr (HoldsFeaturesView<T>) {
          return draw_features_dialog(buffer, theme, screen, m.view);
        } else if constexpr (HoldsVirusResults<T>) {
          draw_virus_results(buffer, theme, screen, app, m.results);
        } else if constexpr (HoldsGuide<T>) {
          draw_guide(buffer, screen, app, m.guide);
        }
        // Reached after the branches that return no position, and also by a modal type that
        // matches none of them: such a type compiles and simply shows nothing, so a new modal
        // needs its own branch above.
        return std::nullopt;
      },
      static_cast<const ModalKind&>(modal));
}

}  // namespace quendral
