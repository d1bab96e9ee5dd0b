/*
 * Lays out and draws the features list and handles the overlay's keys. Typing or Backspace changes
 * the filter, refilter rebuilds the hits, and the next draw turns them into styled lines. The
 * scroll offset is worked out at each draw from the selected title's line, so none is stored. The
 * overlay owns the dialog it was opened over in `back` and moves it into the modal slot again when
 * it closes.
 */
#include "app/help/features_dialog.h"

#include <algorithm>
#include <utility>

#include "app/commands/clipboard.h"
#include "app/commands/dialog_keys.h"
#include "app/dialogs/dialog_frame.h"
#include "app/help/features_overlay.h"
#include "app/help/keys_help.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/term/layout.h"
#include "app/term/paragraph.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/i18n/tr.h"
#include "app/ui/feature_search.h"

namespace quendral {

namespace {

// Wraps the text to what the indent leaves of the width and puts the indent before each part. An
// indent as wide as the line asks for a wrap width of 0, since the unsigned subtraction would
// otherwise wrap round.
void add_wrapped(std::vector<term::Line>& lines, std::string_view text, std::size_t width, std::size_t indent,
                 term::Style style) {
  std::size_t wrap_width = width > indent ? width - indent : 0;
  for (auto& part : wrap_to_width(text, wrap_width)) lines.emplace_back(std::string(indent, ' ') + part, style);
}

}  // namespace

// A feature gives one title line, its description indented by 3, then each question in bold at 3
// with its answer at 5. Because features differ in height, the line index of the selected title is
// noted while the lines are built; it stays 0 when `selected` matches no feature.
FeatureLines feature_list_lines(const std::vector<FeatureHit>& shown, std::size_t selected, bool filter_empty,
                                std::size_t width, const Theme& theme) {
  FeatureLines out;
  term::Style dialog = theme_style(theme.dialog);
  term::Style heading;
  heading.fg = dialog.fg;
  heading.bg = dialog.bg;
  heading.with(term::Modifier::Bold).with(term::Modifier::Dim);
  term::Style title_style = dialog;
  title_style.with(term::Modifier::Bold);
  term::Style chosen = theme_style(theme.dialog_input);
  term::Style strong;
  strong.with(term::Modifier::Bold);

  for (std::size_t i = 0; i < shown.size(); ++i) {
    const FeatureHit& f = shown[i];
    // Compares only with the hit before, so hits of one area must be neighbours for the area to be
    // named once. Areas A, A, B put headings before the first and the third hit, the latter after
    // a blank line.
    if (filter_empty && (i == 0 || shown[i - 1].area != f.area)) {
      if (i > 0) out.lines.emplace_back("");
      out.lines.emplace_back(f.area, heading);
    }
    std::string title = " " + f.title;
    if (!f.actions.empty()) {
      title += "   ";
      for (std::size_t a = 0; a < f.actions.size(); ++a) {
        if (a > 0) title += " · ";
        title += f.actions[a].second + " " + f.actions[a].first;
      }
    }
    title += " ";
    // Read before the title is added, when the size equals the index the title is about to get.
    if (i == selected) out.selected_title = out.lines.size();
    out.lines.emplace_back(pad_or_cut_to_width(title, width), i == selected ? chosen : title_style);
    add_wrapped(out.lines, f.what, width, 3, {});
    for (const auto& [question, answer] : f.questions) {
      add_wrapped(out.lines, question, width, 3, strong);
      add_wrapped(out.lines, answer, width, 5, {});
    }
  }
  return out;
}

std::optional<term::Position> draw_features_dialog(term::Buffer& buffer, const Theme& theme, term::Rect screen,
                                                   const FeaturesView& view) {
  // A screen of 30 rows asks for a dialog 26 high; one of fewer than 4 rows asks for 0 instead of
  // a huge unsigned value.
  term::Rect area = centered_rect(screen, 120, screen.height >= 4 ? screen.height - 4 : 0);
  if (area.empty()) return std::nullopt;
  term::Rect inner = themed_block(buffer, theme, area, tr("features.title"));
  // The body leaves a column free on each side, so its width of inner.width - 2 would wrap round
  // below two columns.
  if (inner.width < 2 || inner.empty()) return std::nullopt;
  term::Rect body{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                  inner.height};
  // The filter field takes the first row, the message or key hints the last, and the list whatever
  // is left between them.
  auto rows = term::split(body, term::Direction::Vertical,
                          {term::Constraint::length(1), term::Constraint::fill(), term::Constraint::length(1)});

  term::Rect list = rows[1];
  if (view.shown.empty()) {
    buffer.set_stringn(list.x, list.y, tr("features.none"), list.width, {});
  } else if (!list.empty()) {
    FeatureLines lines = feature_list_lines(view.shown, view.selected, view.filter.empty(), list.width, theme);
    std::size_t third = list.height / 3;
    std::size_t scroll = lines.selected_title > third ? lines.selected_title - third : 0;
    term::Paragraph(std::move(lines.lines))
        .scroll(static_cast<std::uint16_t>(std::min<std::size_t>(scroll, 0xffff)))
        .render(list, buffer);
  }
  std::string bottom = view.message ? *view.message : tr("features.keys_tui");
  if (!rows[2].empty())
    buffer.set_stringn(rows[2].x, rows[2].y, pad_or_cut_to_width(bottom, rows[2].width), rows[2].width, {});
  if (rows[0].empty()) return std::nullopt;
  return draw_input_field(buffer, theme, rows[0], view.filter);
}

namespace {

// The old selection and message belong to the previous hits, so both are reset. Each change of the
// filter in key() must be followed by this call, or `shown` no longer matches the text.
void refilter(const App& app, FeaturesView& view) {
  view.shown = filter_features(app.looks().config.keys, app.looks().actions, view.filter);
  view.selected = 0;
  view.message.reset();
}

}  // namespace

void open_features_overlay(App& app, std::string query, std::unique_ptr<Modal> back) {
  modal::Features overlay;
  // Has to be read before the next line moves the query away. An empty query is not a title, so
  // the first Backspace or character then edits normally.
  overlay.view.filter_is_title = !query.empty();
  overlay.view.filter = std::move(query);
  overlay.view.shown = filter_features(app.looks().config.keys, app.looks().actions, overlay.view.filter);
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
  // Tested before the switch, so a help key that is also a printable character closes the overlay
  // instead of going into the filter.
  if (action_of_key(app, key) == Action::Help) return close(app);
  // The highest valid index, or 0 for an empty list. With 12 hits, PageDown from 8 gives min(13,
  // 11) and stops at 11.
  std::size_t last = view.shown.empty() ? 0 : view.shown.size() - 1;
  switch (key.key.kind) {
    case K::Tab:
      // A dialog gives way to the keys help; a full view (the editor, the
      // viewer) waits behind it, as closing it would throw away the user's
      // work in it.
      app.screens().modal.emplace(KeysHelp{0, back && (*back)->covers_frame() ? std::move(back) : nullptr});
      return KeyAnswer::Leave;
    case K::Enter:
      // The selection is 0 even when nothing matches, so it is checked against the size before
      // indexing. Without a hit, Enter only removes an old message.
      if (view.selected < view.shown.size()) view.message = open_url_and_copy(view.shown[view.selected].link);
      else view.message.reset();
      break;
    case K::Backspace:
      if (!view.filter.empty()) {
        if (view.filter_is_title) view.filter.clear();
        else pop_last_character(view.filter);
        // From here on the filter is the user's own text, and Backspace takes off one character at
        // a time.
        view.filter_is_title = false;
        refilter(app, view);
      }
      break;
    case K::PageUp: view.selected = view.selected >= 5 ? view.selected - 5 : 0; break;
    case K::PageDown: view.selected = std::min(view.selected + 5, last); break;
    case K::Up:
      if (view.selected > 0) --view.selected;
      break;
    case K::Down: view.selected = std::min(view.selected + 1, last); break;
    default:
      if (std::optional<char32_t> typed = typed_character(key)) {
        if (view.filter_is_title) view.filter.clear();
        view.filter_is_title = false;
        append_utf8(view.filter, *typed);
        refilter(app, view);
      }
      break;
  }
  return KeyAnswer::Stay;
}

// The dialog behind is drawn first so that the overlay is painted on top of it. Its cursor is
// discarded, because the cursor returned is the one in the filter field.
std::optional<term::Position> Features::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  if (back) (void)(*back)->draw(buffer, area, app);
  return draw_features_dialog(buffer, app.looks().theme, area, view);
}

}  // namespace modal

}  // namespace quendral
