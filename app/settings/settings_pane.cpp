// Drawing the Settings screen: the titled block, the column of areas, the
// lines of the current area's rows, the rule, the hint panel and the line of
// keys or the last message. Drawing reads the configuration and the screen's
// record only; it starts nothing and changes no setting.

#include <algorithm>

#include "app/settings/find_settings.h"
#include "app/settings/settings_hint.h"
#include "app/settings/settings_lines.h"
#include "app/settings/settings_rows.h"
#include "app/settings/settings_screen.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/term/buffer.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/trim.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

// Rows are named by what they stand for, not by position, so a name still fits after the list is
// rebuilt. The prefix keeps kinds apart: a model and an engine with the same id give "model:x" and
// "engine:x". A setting uses its bare name. A StatusLine row must have its status filled in, since
// it is read here unchecked. Two Line rows with the same title share a key, and a search then
// finds the first.
std::string settings_row_key(const SettingsRow& row) {
  switch (row.kind) {
    case RowKind::Heading: return "head:" + row.id;
    case RowKind::StatusLine: return "status:" + std::to_string(static_cast<int>(row.status->kind));
    case RowKind::LevelChoice: return "level:" + std::to_string(row.number);
    case RowKind::SetUpButton: return "setup";
    case RowKind::Setting: return std::string(row.setting->name);
    case RowKind::Background: return "service";
    case RowKind::Line: return "info:" + row.title;
    case RowKind::Summary: return "go:" + std::string(settings_area_name(row.area));
    case RowKind::NewsEntry: return "news:" + row.id;
    case RowKind::Notice: return "notice:" + row.id;
    case RowKind::GuideAgain: return "guide";
    case RowKind::KeysConfig: return "keys";
    case RowKind::SearchTool: return "tool:" + row.id;
    case RowKind::Advice: return "poor:" + row.title;
    case RowKind::Model: return "model:" + row.id;
    case RowKind::DeleteUnused: return "unused";
    case RowKind::DiskEntry: return "disk:" + row.id;
    case RowKind::DiskOption: return "tick:" + std::to_string(row.number);
    case RowKind::ClearAll: return "clear_all";
    case RowKind::HistoryServer: return "server:" + row.id;
    case RowKind::PreviewTool: return "ptool:" + row.id;
    case RowKind::Engine: return "engine:" + row.id;
    case RowKind::EngineTest: return "engine_test";
    case RowKind::EngineOption: return "eopt:" + row.id;
    case RowKind::EngineReset: return "engine_reset";
  }
  // Each kind returns above, and there is no default, so a compiler can point out a new kind that
  // has no key. draw takes an empty key to mean that no earlier row is known.
  return std::string();
}

namespace {

// The order of the tests is their precedence. Typing wins over the row under the cursor; the
// engine kinds win over list editing and picking, which in turn win over the remaining row kinds.
std::string bottom_text(const SettingsScreen& screen, const std::vector<SettingsRow>& rows) {
  if (std::holds_alternative<edit::Typing>(screen.edit) || std::holds_alternative<edit::OptionTyping>(screen.edit))
    return tr("dialog.keys", {{"verb", tr("verb.save")}, {"cancel", tr("common.cancel")}});
  const SettingsRow* row = screen.cursor < rows.size() ? &rows[screen.cursor] : nullptr;
  // A cursor past the end counts as a Heading, which no test below matches, so the general keys
  // are shown. It also means row is not null where row->size is read for a PreviewTool.
  const RowKind kind = row ? row->kind : RowKind::Heading;
  if (kind == RowKind::EngineOption) return tr("chess.option_keys_tui");
  if (kind == RowKind::Engine) return tr("chess.engines_keys_tui");
  if (std::holds_alternative<edit::ListEdit>(screen.edit)) return tr("tui.settings.list_keys");
  if (std::holds_alternative<edit::Picking>(screen.edit)) return tr("tui.settings.pick_keys");
  if (kind == RowKind::HistoryServer) return tr("settings.history_server_keys_tui");
  if (kind == RowKind::DiskEntry) return tr("disk.keys_tui");
  if (kind == RowKind::PreviewTool) return tr(row->size ? "ptools.keys_tui" : "ptools.keys_tui_no_image");
  return tr("tui.settings.keys");
}

// Large values stop at the edge instead of wrapping: 65536 becomes 65535, where a bare cast would
// give 0 and draw at the far left or top.
std::uint16_t u16(std::size_t n) { return static_cast<std::uint16_t>(std::min<std::size_t>(n, 0xFFFF)); }

}  // namespace

std::optional<term::Position> SettingsScreen::draw(term::Buffer& buffer, term::Rect screen_area, const App& app) const {
  const Theme& theme = app.looks().theme;
  const term::Rect inner = themed_block(buffer, theme, screen_area, tr("settings.title"));
  const std::size_t W = inner.width, H = inner.height;
  // The subtractions below are unsigned and rely on these minimums. At W = 30, L is at most 10, so
  // Wr is at least 16; at H = 6 the hint takes 2 lines and N is 2.
  if (W < 30 || H < 6) return std::nullopt;
  const SettingsStyles styles = settings_styles(theme);
  const std::vector<SettingsRow> rows = settings_rows(app, *this);

  // The cursor stays on its row when the rows change under it.
  if (cursor < rows.size()) {
    const std::string key = settings_row_key(rows[cursor]);
    // The cursor is moved only if its index is the one last drawn but another row now sits there,
    // which means the rows shifted and no key moved it. With the cursor on row 5 and one row
    // inserted above, the old key turns up at 6 and the cursor follows. If the old key is gone,
    // the index stays.
    if (key != last_cursor_key && cursor == last_cursor && !last_cursor_key.empty())
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (settings_row_key(rows[i]) == last_cursor_key) {
          cursor = i;
          break;
        }
  }
  // Stored after the correction, so the next frame compares with the row really shown. An index
  // past the end stores an empty key, which switches the search off for that frame.
  last_cursor = cursor;
  last_cursor_key = cursor < rows.size() ? settings_row_key(rows[cursor]) : std::string();

  const std::size_t L = std::min(area_column_width(), W / 3);
  const std::size_t hint_width = W - 3;
  // From H = 8 on, the hint may take what is left after three list lines, the rule and the bottom
  // line: H = 20 allows 15. Below that it gets 2.
  const std::size_t largest = H >= 8 ? H - 5 : 2;
  const std::vector<HintSpan> spans = settings_hint(app, *this, rows);
  std::vector<std::string> hint_lines = wrap_to_width(hint_text(spans), hint_width);
  if (std::holds_alternative<edit::Browse>(edit) && cursor < rows.size() && rows[cursor].kind == RowKind::NewsEntry &&
      hint_lines.size() > largest)
    hint_lines = fit_news_hint(rows[cursor].value, hint_width, largest);
  // Applied after fit_news_hint as well, so the limit holds whatever came back; other hints simply
  // lose their last lines.
  if (hint_lines.size() > largest) hint_lines.resize(largest);
  // A short hint still reserves two lines. With H = 20 and a hint of 4 lines, N is 14: the rule is
  // at y + 14, the hint at y + 15 to y + 18 and the bottom line at y + 19.
  const std::size_t h = std::clamp<std::size_t>(hint_lines.size(), 2, largest);
  const std::size_t N = H - 2 - h;
  const std::size_t x = inner.x, y = inner.y;
  // The area column is L + 2 wide, the divider stands at L + 2 and one blank column follows it.
  const std::size_t region_x = x + L + 4;
  const std::size_t Wr = W - L - 4;
  // Eleven twentieths of the region, but at least 12 and at most the region itself: Wr = 40 gives
  // 22, Wr = 16 gives 8 and is raised to 12.
  const std::size_t Lw = std::min(Wr, std::max<std::size_t>(12, Wr * 11 / 20));

  for (std::size_t i = 0; i < N && i < 7; ++i) {
    // The index is cast straight to an area, so the 7 in the loop has to follow the number of
    // areas.
    const auto a = static_cast<SettingsArea>(i);
    const term::Style& style = a == area ? styles.selection : styles.base;
    buffer.set_stringn(u16(x), u16(y + i), pad_or_cut_to_width(" " + render(settings_area_label(a)), L + 2), L + 2,
                       style);
  }
  for (std::size_t i = 0; i < N; ++i) buffer.set_stringn(u16(x + L + 2), u16(y + i), "\u2502", 1, styles.border);

  RowsLines list;
  std::optional<std::size_t> cursor_column;
  if (const auto* finding = std::get_if<edit::Finding>(&edit)) {
    list.lines.push_back({pad_or_cut_to_width("/ " + finding->query, Wr), styles.selection});
    const std::vector<const NamedSetting*> matches = find_settings(finding->query);
    for (std::size_t m = 0; m < matches.size(); ++m) {
      if (m == finding->match) list.cursor_line = list.lines.size();
      list.lines.push_back({pad_or_cut_to_width(" " + render(setting_label(matches[m]->name)) + " \u00b7 " +
                                                    render(settings_area_label(matches[m]->area)),
                                                Wr),
                            m == finding->match ? styles.selection : styles.base});
    }
    // A query of blanks alone gets no message about missing matches.
    if (matches.empty() && !trim(finding->query).empty())
      list.lines.push_back({pad_or_cut_to_width(tr("settings.find_none"), Wr), styles.hint_keys});
    cursor_column = std::min(text_width("/ " + finding->query), Wr);
    if (matches.empty()) list.cursor_line = 0;
  } else {
    list = settings_rows_lines(app, *this, rows, Wr, Lw, styles);
    cursor_column = list.text_cursor_column;
  }
  const std::size_t c = list.cursor_line;
  if (c < scroll_top) scroll_top = c;
  if (N > 0 && c >= scroll_top + N) scroll_top = c - N + 1;
  // Keeps the first line within the list, and avoids taking 1 from a size of 0.
  const std::size_t first = list.lines.empty() ? 0 : std::min(scroll_top, list.lines.size() - 1);
  for (std::size_t i = 0; i < N && first + i < list.lines.size(); ++i) {
    const SettingsLine& l = list.lines[first + i];
    buffer.set_stringn(u16(region_x), u16(y + i), pad_or_cut_to_width(l.text, Wr), Wr, l.style);
  }

  std::string rule;
  for (std::size_t i = 0; i < L + 2; ++i) rule += "\u2500";
  rule += "\u2534";
  // Fills the rule to exactly W columns: for W = 60 and L = 16 that is 18 dashes, the junction
  // under the divider and 41 more. The sum is on the left so that nothing is subtracted from W.
  for (std::size_t i = 0; i + L + 3 < W; ++i) rule += "\u2500";
  buffer.set_stringn(u16(x), u16(y + N), rule, W, styles.border);

  bool warning = false;
  // Wrapping has already joined the spans into plain lines, so a colour can't be given to one
  // span. The error style is used when the warning is the whole hint.
  for (const HintSpan& span : spans) warning |= span.look == HintSpan::Look::warning;
  for (std::size_t i = 0; i < h && i < hint_lines.size(); ++i)
    buffer.set_stringn(u16(x + 1), u16(y + N + 1 + i), hint_lines[i], hint_width,
                       warning && spans.size() == 1 ? styles.error : styles.base);

  const std::size_t bottom = y + N + h + 1;
  const std::string text = message ? *message : bottom_text(*this, rows);
  // The error flag counts only together with a message, so one left set does not colour the line
  // of keys.
  const term::Style& style = message && message_is_error ? styles.error : styles.hint_keys;
  buffer.set_stringn(u16(x + 1), u16(bottom), pad_or_cut_to_width(text, W - 2), W - 2, style);

  if (cursor_column) {
    const std::size_t line = c;
    // No position is returned for a line outside the visible window.
    if (line >= first && line < first + N) return term::Position{u16(region_x + *cursor_column), u16(y + line - first)};
  }
  return std::nullopt;
}

}  // namespace quendral
