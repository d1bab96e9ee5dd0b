/*
 * Builds the keys help from the current configuration and shows it as a scrolling modal screen.
 * help_key_groups collects the available actions with their chords, help_key_table sets them in
 * one or two columns, help_lines puts the notes, the search syntax and the configuration path
 * around the table, and draw_help paints the result. The text is built anew at each draw for the
 * width of that moment, so the end of the scroll range is known only there, and KeysHelp stores
 * the limited position for the next key.
 */
#include "app/help/help_screen.h"

#include <algorithm>

#include "app/commands/dialog_keys.h"
#include "app/dialogs/dialog_frame.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/help/keys_help.h"
#include "app/shell/action_menu.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/term/layout.h"
#include "app/term/paragraph.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/config/key_chord.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "app/shell/action_label.h"
#include "app/ui/feature_search.h"
#include "app/ui/find_syntax.h"
#include "core/platform/program_folders.h"
#include "core/platform/version.h"

namespace quendral {

namespace {

term::Style bold() {
  term::Style s;
  s.with(term::Modifier::Bold);
  return s;
}

// One row of a column: its text and whether it is a heading.
struct Row {
  std::string text;
  bool heading = false;
};

// Joins the groups from `from` up to but not including `to`, with an empty row between neighbours
// and none at either end. best_column_split counts the same gaps, so the two have to change
// together.
std::vector<Row> column_rows(const std::vector<std::vector<Row>>& groups, std::size_t from, std::size_t to) {
  std::vector<Row> out;
  for (std::size_t g = from; g < to; ++g) {
    if (g > from) out.push_back(Row{});
    out.insert(out.end(), groups[g].begin(), groups[g].end());
  }
  return out;
}

term::Line row_line(const Row& row) { return term::Line(row.text, row.heading ? bold() : term::Style{}); }

// The key an action is named by in the help texts.
std::string key_of(const App& app, Action action) {
  // An action without a key fills its placeholder with an empty string.
  return terminal_key_of_action(app.looks().config.keys, action).value_or("");
}

}  // namespace

// Goes through all actions once per group, so groups follow the enum and entries follow
// all_actions(). An action without keys is still listed, with empty chords; a group left with no
// entries is dropped.
std::vector<HelpKeyGroup> help_key_groups(const App& app) {
  std::vector<HelpKeyGroup> groups;
  for (std::size_t g = 0; g < kActionGroupCount; ++g) {
    auto group = static_cast<ActionGroup>(g);
    HelpKeyGroup out{render(action_group_label(group)), {}};
    for (Action a : all_actions()) {
      if (action_group(a) != group || is_desktop_only(a) || !app.looks().actions.available(a)) continue;
      std::string chords;
      if (auto it = app.looks().config.keys.find(a); it != app.looks().config.keys.end())
        for (const auto& text : it->second) {
          if (!chords.empty()) chords += ", ";
          chords += key_label(text);
        }
      out.entries.push_back(HelpKeyEntry{action_label(a), std::move(chords)});
    }
    if (!out.entries.empty()) groups.push_back(std::move(out));
  }
  return groups;
}

// Returns the rows the table needs when the first `split` groups go left, which is the height of
// the taller column; choosing the split is up to the caller. Groups of 5, 3 and 4 rows split after
// the first make 5 and 3 + 1 + 4 = 8, so the result is 8; split after the second they make 9 and
// 4, so it is 9.
std::size_t best_column_split(const std::vector<std::size_t>& group_rows, std::size_t split) {
  auto height = [&](std::size_t from, std::size_t to) {
    std::size_t h = 0;
    for (std::size_t g = from; g < to; ++g) h += group_rows[g] + (g > from ? 1 : 0);
    return h;
  };
  // A split beyond the last group counts as all groups standing on the left.
  split = std::min(split, group_rows.size());
  return std::max(height(0, split), height(split, group_rows.size()));
}

// Labels are padded to the widest label of all groups, not of their own, so the chords line up
// down the whole table and one column width serves both columns.
std::vector<term::Line> help_key_table(const std::vector<HelpKeyGroup>& groups, std::size_t width) {
  std::size_t label_col = 0;
  for (const auto& g : groups)
    for (const auto& e : g.entries) label_col = std::max(label_col, text_width(e.label));
  std::vector<std::vector<Row>> rows;
  std::size_t column_width = 0;
  for (const auto& g : groups) {
    std::vector<Row> group_rows{Row{g.label, true}};
    for (const auto& e : g.entries) {
      std::string text = "  " + e.label;
      // Counted in display columns and not in bytes, so labels with multi-byte letters line up
      // too. label_col is the maximum over these same labels, so the difference cannot go below 0.
      text.append(label_col - text_width(e.label), ' ');
      text += " " + e.chords;
      group_rows.push_back(Row{std::move(text), false});
    }
    for (const auto& r : group_rows) column_width = std::max(column_width, text_width(r.text));
    rows.push_back(std::move(group_rows));
  }

  std::vector<term::Line> lines;
  // Room is needed for two columns as wide as the widest row and a gap of 3: a column width of 40
  // needs at least 83. A single group cannot be divided and stays in one column.
  if (groups.size() >= 2 && width >= 2 * column_width + 3) {
    std::vector<std::size_t> heights;
    for (const auto& r : rows) heights.push_back(r.size());
    // Tries each split that leaves a group on both sides. Only a strictly lower height replaces
    // the best so far, so on a tie the earlier split stays.
    std::size_t best = 1, best_height = best_column_split(heights, 1);
    for (std::size_t split = 2; split < rows.size(); ++split)
      if (std::size_t h = best_column_split(heights, split); h < best_height) best = split, best_height = h;
    std::vector<Row> left = column_rows(rows, 0, best), right = column_rows(rows, best, rows.size());
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
      term::Line line;
      std::string l = i < left.size() ? left[i].text : std::string();
      line.spans.push_back(term::Span{l, i < left.size() && left[i].heading ? bold() : term::Style{}});
      // Fills the left cell up to the column width and the gap, so the right cells start at the
      // same column even after the left column has run out of rows. No row is wider than
      // column_width, so at least 3 spaces are added.
      line.spans.push_back(term::Span{std::string(column_width + 3 - text_width(l), ' '), {}});
      if (i < right.size()) line.spans.push_back(term::Span{right[i].text, right[i].heading ? bold() : term::Style{}});
      lines.push_back(std::move(line));
    }
    return lines;
  }
  // Too narrow for two columns: the groups stand below each other with a blank line between them.
  for (std::size_t g = 0; g < rows.size(); ++g) {
    if (g > 0) lines.emplace_back("");
    for (const auto& r : rows[g]) lines.push_back(row_line(r));
  }
  return lines;
}

// Puts the text together from top to bottom; only the key table depends on `width`, the other
// lines are the same at any width.
std::vector<term::Line> help_lines(const App& app, std::size_t width) {
  const KeyTable& keys = app.looks().config.keys;
  auto k = [&](Action a) { return key_of(app, a); };
  auto text = [&](std::string_view key, std::vector<MessageArg> args) {
    return term::Line(fill_placeholders(keys, tr(key, args)));
  };
  std::vector<term::Line> lines;
  lines.emplace_back(tr("help.tagline", {{"version", std::string(kProgramVersion)}}), bold());
  lines.emplace_back("");
  lines.emplace_back(tr("help.keys"), bold());
  lines.emplace_back("");
  for (auto& l : help_key_table(help_key_groups(app), width)) lines.push_back(std::move(l));
  lines.emplace_back("");
  // One argument list serves the whole loop, so each of these messages is given the History key.
  for (std::string_view key : {"help.also1", "help.also2", "help.also3", "help.also4", "help.viewer", "help.bom",
                               "help.provenance", "help.history"})
    lines.push_back(text(key, {{"key", k(Action::History)}}));
  // A note on a feature stands only while its action is available.
  auto note = [&](Action about, std::string_view key, std::vector<MessageArg> args) {
    if (app.looks().actions.available(about)) lines.push_back(text(key, std::move(args)));
  };
  // Only the action named first decides whether a note appears; the others just supply keys for
  // its text.
  note(Action::Branches, "help.branches",
       {{"key", k(Action::Branches)}, {"switch", k(Action::SwitchBranch)}, {"worktrees", k(Action::Worktrees)}});
  note(Action::GitTool, "help.git_tool", {{"key", k(Action::GitTool)}});
  note(Action::GitConfig, "help.git_config", {{"key", k(Action::GitConfig)}});
  note(Action::SearchablePdf, "help.searchable_pdf", {{"key", k(Action::SearchablePdf)}});
  note(Action::AdocPdf, "help.adoc_pdf", {});
  note(Action::DrawioExport, "help.drawio_export", {});
  note(Action::ScanViruses, "help.scan_viruses", {{"key", k(Action::ScanViruses)}});
  note(Action::Replace, "help.replace", {{"key", k(Action::Replace)}, {"undo", k(Action::Undo)}});
  note(Action::Attrs, "help.attrs", {{"key", k(Action::Attrs)}, {"undo", k(Action::Undo)}});
  note(Action::Chess, "help.chess", {{"key", k(Action::Chess)}, {"view", k(Action::View)}});
  note(Action::SpaceView, "help.space", {{"key", k(Action::SpaceView)}});
  lines.emplace_back("");
  for (term::Line& l : find_syntax_lines()) lines.push_back(std::move(l));
  lines.emplace_back("");
  auto config_path = config_file_path();
  // When no configuration path can be found the line still appears, with an empty path.
  lines.emplace_back(tr("help.config", {{"path", config_path ? config_path->string() : std::string()}}));
  lines.emplace_back(tr("help.dump"));
  lines.emplace_back("");
  lines.emplace_back(tr("help.guide"));
  return lines;
}

// Returns the scroll position really used, so that the caller can keep it. When there is no room
// for the frame, the position comes back unchanged.
std::uint16_t draw_help(term::Buffer& buffer, term::Rect screen, const App& app, std::uint16_t scroll) {
  term::Rect area = centered_rect(screen, 120, screen.height >= 4 ? screen.height - 4 : 0);
  if (area.empty()) return scroll;
  term::Rect inner = themed_block(buffer, app.looks().theme, area, tr("help.title"));
  // An inner area of fewer than two columns gives a body of width 0, where subtracting the side
  // margins would wrap round.
  term::Rect body_area = inner.width >= 2 ? term::Rect{static_cast<std::uint16_t>(inner.x + 1), inner.y,
                                                       static_cast<std::uint16_t>(inner.width - 2), inner.height}
                                          : term::Rect{inner.x, inner.y, 0, inner.height};
  auto rows = term::split(body_area, term::Direction::Vertical, {term::Constraint::fill(), term::Constraint::length(1)});
  term::Paragraph body(help_lines(app, rows[0].width));
  // Wrapping a two-column row would push its right cell onto a line of its own.
  body.wrap(false);
  // Scrolled no further than where the last line stands at the bottom.
  const std::size_t count = body.line_count(rows[0].width);
  // The topmost line at the end of the text: 100 lines in 30 rows scroll to 70 at most, and a text
  // that fits does not scroll.
  const std::size_t last_top = count > rows[0].height ? count - rows[0].height : 0;
  scroll = static_cast<std::uint16_t>(std::min<std::size_t>(scroll, last_top));
  body.scroll(scroll).render(rows[0], buffer);
  if (!rows[1].empty())
    buffer.set_stringn(rows[1].x, rows[1].y, pad_or_cut_to_width(tr("help.features"), rows[1].width), rows[1].width,
                       bold());
  return scroll;
}

}  // namespace quendral

namespace quendral::modal {

// A view waiting in `back` is moved into the modal slot and so returns as it was left; without
// one, nothing is put there.
KeyAnswer KeysHelp::close(App& app) {
  if (back) app.screens().modal.emplace(std::move(*back));
  return KeyAnswer::Leave;
}

KeyAnswer KeysHelp::key(App& app, const KeyChord& key) {
  using K = ChordKey::Kind;
  const std::optional<char32_t> typed = typed_character(key);
  // The guide takes the whole slot, so with a view waiting behind the help
  // "g" closes the help like any other key and the view comes back.
  if ((typed == U'g' || typed == U'G') && !back) {
    app.screens().modal.emplace(FirstRunGuide{});
    return KeyAnswer::Leave;
  }
  switch (key.key.kind) {
    // Hands the waiting view on to the features overlay, which then owns it and brings it back
    // when it closes.
    case K::Tab: open_features_overlay(app, "", std::move(back)); return KeyAnswer::Leave;
    case K::PageUp: scroll = scroll >= 10 ? scroll - 10 : 0; return KeyAnswer::Stay;
    // Not limited here, because the number of lines is known only while drawing; the next draw
    // pulls the value back to the end of the text.
    case K::PageDown: scroll = static_cast<std::uint16_t>(scroll + 10); return KeyAnswer::Stay;
    case K::Up: scroll = scroll >= 1 ? scroll - 1 : 0; return KeyAnswer::Stay;
    case K::Down: scroll = static_cast<std::uint16_t>(scroll + 1); return KeyAnswer::Stay;
    // Any key without a meaning of its own closes the help.
    default: return close(app);
  }
}

std::optional<term::Position> KeysHelp::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  if (back) (void)(*back)->draw(buffer, area, app);
  // Keeps the limited position, although drawing is const. If the text ends at 70 and PageDown
  // asked for 80, 70 is stored, so the next Up shows 69 at once instead of first using up ten
  // steps without effect.
  scroll = draw_help(buffer, area, app, scroll);
  return std::nullopt;
}

}  // namespace quendral::modal
