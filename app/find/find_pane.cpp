/*
 * Paints the find dialog into a terminal buffer and puts the helper's index state into words.
 * draw_find_dialog takes the rectangle, splits its inside into rows, decides whether the dialog is
 * in Ask mode and hands that to the functions that draw each row. The result area then shows one
 * thing: the syntax help, the Ask conversation, a message, or the list of hits. Nothing is kept
 * here from one frame to the next; the Ask pane's scroll position and page height live in
 * FindDialog and are written back while drawing.
 */
#include "app/find/find_pane.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

#include "app/dialogs/dialog_frame.h"
#include "app/find/ask_start.h"
#include "app/find/find_dialog.h"
#include "app/find/find_link.h"
#include "app/find/find_rows.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "app/term/paragraph.h"
#include "app/find/find_results_list.h"
#include "app/ui/find_syntax.h"
#include "app/ui/text_cells.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/helper/find_off_text.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/index/long_files_summary.h"
#include "core/models/builtin_models.h"
#include "core/text/white_space.h"

namespace quendral {

namespace {

using term::Line;
using term::Span;

// Subtraction that stops at zero. Sizes here are unsigned, so a plain 3 - 8 would wrap to a huge
// width, where less(3, 8) gives 0.
std::size_t less(std::size_t a, std::size_t b) { return a > b ? a - b : 0; }

// The styles of one frame, derived once from the theme and passed to every row.
struct DialogColours {
  term::Style dialog;
  term::Style muted;
  term::Style input;
  term::Style muted_input;
  term::Style hit_on_dialog;
  term::Style error;
};

DialogColours dialog_colours(const Theme& theme) {
  DialogColours c;
  c.dialog = theme_style(theme.dialog);
  c.muted = term::Style(c.dialog).with(term::Modifier::Dim);
  c.input = theme_style(theme.dialog_input);
  c.muted_input = term::Style(c.input).with(term::Modifier::Dim);
  c.hit_on_dialog = hit_on_dialog_style(theme);
  // Errors are red in every theme; only the background and the bold come from the dialog's own
  // style, so that the text does not stand on a patch of another colour.
  c.error = term::Style{}.with_fg(term::Color::named(term::NamedColor::Red));
  c.error.bg = c.dialog.bg;
  if (theme.dialog.bold) c.error.with(term::Modifier::Bold);
  return c;
}

// The last component of the active panel's folder; the whole path for the
// root.
std::string folder_name(const App& app) {
  const std::filesystem::path& path = app.panels().active_panel().path;
  // A file name need not be valid UTF-8, so it is made so before its width is measured or it is
  // drawn.
  std::string name = to_valid_utf8(path.filename().string());
  return name.empty() ? to_valid_utf8(path.string()) : name;
}

struct KeyTexts {
  std::string find;            // the find key, as messages name it
  std::string preferred_find;  // the key to press for find
  std::string preferred_replace;
};

KeyTexts key_texts(const App& app) {
  const KeyTable& keys = app.looks().config.keys;
  // Replace in the found files is offered only while it is available.
  const bool replace = app.looks().actions.available(Action::Replace);
  // An action without a key gives an empty text. For replace, the empty text is also what tells
  // hint_text to leave that hint out.
  return KeyTexts{display_key_of_action(keys, Action::Search).value_or(""),
                  terminal_key_of_action(keys, Action::Search).value_or(""),
                  replace ? terminal_key_of_action(keys, Action::Replace).value_or("") : std::string()};
}

// The five rows: prompt, kind chips, results, status, key hints. A low
// dialog keeps the one-line rows first.
struct FindRows {
  term::Rect prompt, kinds, results, status, hints;
};

// With a height of 10 the prompt is on row 0, the kinds on 1, the results on 2 to 7, the status on
// 8 and the hints on 9. At 4 the results have no rows left, and at 3 the hints go too, with the
// status on row 2. A row that does not fit keeps its default rectangle, whose height the caller
// tests before drawing.
FindRows split_rows(term::Rect inner) {
  FindRows rows;
  auto line = [&](std::uint16_t y) { return term::Rect{inner.x, y, inner.width, 1}; };
  const std::uint16_t h = inner.height;
  const std::uint16_t bottom = inner.y + h;
  if (h >= 1) rows.prompt = line(inner.y);
  if (h >= 2) rows.kinds = line(inner.y + 1);
  if (h >= 3) rows.status = line(h >= 4 ? bottom - 2 : inner.y + 2);
  if (h >= 4) rows.hints = line(bottom - 1);
  if (h > 4) rows.results = term::Rect{inner.x, static_cast<std::uint16_t>(inner.y + 2), inner.width,
                                       static_cast<std::uint16_t>(h - 4)};
  else rows.results = term::Rect{inner.x, inner.y, inner.width, 0};
  return rows;
}

// Lays out the prompt, the query field and the scope chips on one line and gives the cursor's
// place. The prompt and the chips take their full width and the field gets what remains: in a row
// of 80 with a prompt of 8 and chips of 30, the field has 42 columns.
std::optional<term::Position> draw_prompt_row(term::Buffer& buffer, term::Rect row, const FindDialog& dialog,
                                              bool ask_mode, const std::string& short_folder,
                                              const KeyTexts& keys, const DialogColours& c) {
  const std::string prompt = ask_mode ? tr("search.ask") : tr("find.prompt");
  // Both chips start alike; the reversed one is the scope in force.
  term::Style everywhere = c.hit_on_dialog, here = c.hit_on_dialog;
  (dialog.only_here ? here : everywhere).with(term::Modifier::Reversed);
  std::vector<Span> chips{Span{" [", c.hit_on_dialog},
                          Span{" " + tr("dialogs.scope_everywhere") + " ", everywhere},
                          Span{"|", c.hit_on_dialog},
                          Span{" " + tr("dialogs.scope_in", {{"folder", short_folder}}) + " ", here},
                          Span{"]", c.hit_on_dialog}};
  // Measured in columns, not bytes, since the translated words and the folder's name may hold wide
  // or multi-byte characters.
  std::size_t chips_width = 0;
  for (const Span& s : chips) chips_width += text_width(s.content);
  const std::size_t prompt_width = text_width(prompt);
  const std::size_t field = less(less(row.width, prompt_width), chips_width);

  std::vector<Span> spans{Span{prompt, term::Style{}}};
  // A long query loses its start, so the end being typed stays in view. One column is left free
  // for the cursor: a field of 42 shows at most 41 columns of the query.
  const std::string shown = cut_start_to_width(dialog.query, field > 0 ? field - 1 : 0);
  // In Ask mode an empty query leaves the field blank, since the placeholder speaks of finding.
  if (dialog.query.empty() && !ask_mode) {
    const std::string placeholder =
        dialog.only_here ? tr("find.placeholder_here", {{"folder", short_folder}, {"key", keys.find}})
                         : tr("find.placeholder_everywhere", {{"folder", short_folder}, {"key", keys.find}});
    spans.push_back(Span{pad_or_cut_to_width(placeholder, field), c.muted_input});
  } else {
    spans.push_back(Span{pad_or_cut_to_width(shown, field), c.input});
  }
  for (Span& s : chips) spans.push_back(std::move(s));
  buffer.set_line(row.x, row.y, Line(std::move(spans)), row.width);
  if (row.height == 0) return std::nullopt;
  // With an empty query the cursor stands at the start of the field, before the placeholder and
  // not after it.
  const std::size_t cursor = dialog.query.empty() ? 0 : text_width(shown);
  // The minimum matters in a very narrow dialog, where the prompt alone may be wider than the row.
  return term::Position{static_cast<std::uint16_t>(row.x + std::min(prompt_width + cursor, std::size_t(row.width))),
                        row.y};
}

void draw_kind_row(term::Buffer& buffer, term::Rect row, QueryKind selected, const DialogColours& c) {
  // The order must follow the numeric values of QueryKind: the chip at index k is lit when the
  // selected kind casts to k. A new kind needs its key at the matching place and a higher loop
  // limit.
  constexpr std::string_view kKindKeys[] = {"find.kind_all", "find.kind_names", "find.kind_in_files",
                                            "find.kind_about", "find.kind_ask"};
  std::vector<Span> spans;
  for (int k = 0; k < 5; ++k) {
    spans.push_back(Span{" " + tr(kKindKeys[k]) + " ", static_cast<int>(selected) == k ? c.input : c.dialog});
    spans.push_back(Span{" ", term::Style{}});
  }
  buffer.set_line(row.x, row.y, Line(std::move(spans)), row.width);
}

// The name the Ask model is shown by: a built-in model's own, else the
// setting as written.
std::string ask_model_name(const std::string& ask_model) {
  if (const BuiltinModel* model = builtin_model(ask_model))
    return tr("ask.builtin_name", {{"model", std::string(model->display_name)}});
  return ask_model;
}

// One exchange: the question, the answer by its lines, the waiting line,
// the error, what was read and the numbered sources.
void add_exchange_lines(std::vector<Line>& lines, const AskExchange& exchange, bool last, bool running,
                        std::size_t selected, const std::string& model, const DialogColours& c) {
  lines.emplace_back("\xE2\x80\xBA " + exchange.question, c.hit_on_dialog);
  std::string_view answer = exchange.answer;
  // Splits the answer at its newlines. "a\r\nb" gives the lines "a" and "b"; a newline at the very
  // end adds no empty line, and an empty answer adds nothing.
  while (!answer.empty()) {
    const std::size_t end = answer.find('\n');
    std::string_view line = answer.substr(0, end);
    // Only a carriage return directly before a newline belongs to the line ending; one at the end
    // of an unfinished answer is left in the text.
    if (end != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.emplace_back(tabs_as_spaces(line));
    if (end == std::string_view::npos) break;
    answer.remove_prefix(end + 1);
  }
  // Shown between the moment the sources are known and the first text of the answer, and only for
  // the exchange still running.
  if (running && last && exchange.answer.empty() && !exchange.sources.empty())
    lines.emplace_back(tr("dialogs.ask_waiting", {{"model", model}}), c.muted);
  if (exchange.error) lines.emplace_back(*exchange.error, c.error);
  if (!exchange.sources.empty()) {
    lines.emplace_back("  " + exchange.summary, c.muted);
    for (std::size_t i = 0; i < exchange.sources.size(); ++i) {
      std::string text = "  [" + std::to_string(i + 1) + "] " + to_valid_utf8(exchange.sources[i].native());
      // The list similar may be shorter than sources, so the index is checked first; a count of
      // zero adds nothing.
      if (i < exchange.similar.size() && exchange.similar[i] != 0)
        text += "  " + tr_plural("ask.similar_files", exchange.similar[i]);
      // The selection counts the sources of the last exchange, so the same index in earlier
      // exchanges must not light up.
      lines.emplace_back(std::move(text), last && i == selected ? c.input : c.muted);
    }
  }
  // The blank line that sets this exchange off from the next.
  lines.emplace_back(std::string());
}

// The Ask pane: why Ask cannot answer, or the hint before the first
// question; then the conversation.
std::vector<Line> ask_lines(const App& app, const FindDialog& dialog, const DialogColours& c) {
  const SearchConfig& search = app.looks().config.search;
  const AskConversation& ask = app.session().ask;
  std::vector<Line> lines;
  const std::optional<helper::Off> off = ask_off_reason(app);
  // This reason brings its own text about the chosen model and is shown as an error; the others
  // are worded by find_off_text and shown muted. Either way the conversation so far still follows
  // below.
  if (off && off->reason == helper::Off::Reason::ask_model) {
    lines.emplace_back(off->text, c.error);
  } else if (off) {
    // The set-up is named only in a build that has it.
    const std::string setup =
        app.looks().actions.available(Feature::SearchSetup) ? " · quendral --setup-search" : std::string();
    lines.emplace_back(render(helper::find_off_text(*off)) + setup, c.muted);
  } else if (ask.exchanges.empty()) {
    lines.emplace_back(tr("dialogs.ask_hint", {{"model", ask_model_name(search.ask_model)}}), c.muted);
  }
  const bool running = ask_running(app);
  const std::string model = ask_model_name(search.ask_model);
  // In this pane the dialog's cursor is the index of the selected source, not of a row in the
  // result list.
  for (std::size_t i = 0; i < ask.exchanges.size(); ++i)
    add_exchange_lines(lines, ask.exchanges[i], i + 1 == ask.exchanges.size(), running, dialog.cursor, model, c);
  return lines;
}

// The conversation's rows as the pane draws them at `width`: each line
// wrapped at word boundaries, keeping its own leading spaces, a wrapped row
// starting with the word after the blank it was broken at.
std::vector<Line> ask_rows(const std::vector<Line>& lines, std::uint16_t width) {
  std::vector<Line> rows;
  for (const Line& line : lines) {
    // Wrapping happens before scrolling, so that draw_ask_rows counts screen rows; counting
    // unwrapped lines would put the end of a long answer out of reach.
    std::vector<Line> wrapped = term::wrap_line(line, width);
    rows.insert(rows.end(), std::make_move_iterator(wrapped.begin()), std::make_move_iterator(wrapped.end()));
  }
  return rows;
}

// The rows that fill the height from the dialog's first row, the last ones
// while the pane follows the end of the conversation; the first row and
// the height are written back for PgUp and PgDn.
void draw_ask_rows(term::Buffer& buffer, term::Rect area, std::vector<Line> rows, FindDialog& dialog) {
  // The first row from which the rest just fills the area: 30 rows in a height of 10 give 20, and
  // a conversation that fits gives 0.
  const std::size_t last_top = less(rows.size(), area.height);
  // Reaching the end switches following on again. With last_top at 20, an answer_top of 25 is set
  // back to 20 and follows from then on, while 12 without following shows rows 12 to 21.
  if (dialog.answer_top >= last_top) dialog.answer_follows_end = true;
  // While following is on, a changed answer_top is overwritten here, so scrolling up lasts only if
  // answer_follows_end is cleared along with it.
  if (dialog.answer_follows_end) dialog.answer_top = last_top;
  dialog.answer_page = area.height;
  // Stays within the rows: after the two lines above, answer_top is at most last_top, which is at
  // most rows.size().
  rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(dialog.answer_top));
  term::Paragraph(std::move(rows)).render(area, buffer);
}

void draw_wrapped(term::Buffer& buffer, term::Rect area, std::vector<Line> lines, bool trim) {
  term::Paragraph(std::move(lines)).wrap(trim).render(area, buffer);
}

// Chooses what fills the middle of the dialog; the order of the cases is the rule. The syntax help
// comes before Ask, Ask before anything about hits, and the reasons for an empty list run from the
// passing ones, searching and building, to the lasting one, nothing found.
void draw_result_area(term::Buffer& buffer, term::Rect area, const App& app, FindDialog& dialog, bool ask_mode,
                      const KeyTexts& keys, const DialogColours& c, const helper::Status& status) {
  // Returns before the Ask pane is laid out, so a dialog too low for results leaves the kept
  // scroll position and page height as they were.
  if (area.height == 0) return;
  // Tested before ask_mode, which is also true when the query's kind is Ask while the help is
  // open.
  if (dialog.pane == FindPane::Syntax) {
    std::vector<Line> lines = find_syntax_lines();
    lines.emplace_back(std::string());
    lines.emplace_back(tr("find.f1_features"), term::Style{}.with(term::Modifier::Bold));
    draw_wrapped(buffer, area, std::move(lines), false);
    return;
  }
  if (ask_mode) {
    draw_ask_rows(buffer, area, ask_rows(ask_lines(app, dialog, c), area.width), dialog);
    return;
  }
  const std::string rest = find_rest(dialog);
  // The trimmed text serves the messages and the test for emptiness, so a query of blanks counts
  // as empty; the list is given the text as typed.
  const std::string trimmed(trim_white_space(rest));
  if (trimmed.empty()) {
    draw_wrapped(buffer, area, {Line(tr("find.empty"))}, true);
    return;
  }
  const std::vector<FindRow> rows = find_result_rows(app, dialog);
  // No answer for this query yet: not "nothing found", nor an earlier
  // query's hits taken for its own (find_result_rows holds them back).
  if (const FindLink* link = app.jobs().find<FindLink>(); rows.empty() && link && link->awaiting()) {
    draw_wrapped(buffer, area, {Line(tr("find.searching", {{"query", trimmed}}), c.muted)}, true);
    return;
  }
  if (rows.empty() && status.state == NameIndexState::building) {
    // The first index of names is still being built: what it has not
    // reached yet may still be found (the search runs again when it is done).
    draw_wrapped(buffer, area, {Line(tr("find.still_looking", {{"query", trimmed}}))}, true);
    return;
  }
  // Reached only with no request awaited and the names not being built, so "nothing" is not said
  // too early.
  if (rows.empty()) {
    std::vector<Line> lines;
    // A search limited to the folder says where it looked and names the key that widens it, since
    // hits may exist elsewhere.
    if (dialog.only_here) {
      lines.emplace_back(tr("find.nothing_in", {{"query", trimmed}, {"folder", folder_name(app)}}));
      lines.emplace_back(tr("find.try_everywhere", {{"key", keys.preferred_find}}), c.muted);
    } else {
      lines.emplace_back(tr("find.nothing", {{"query", trimmed}}));
    }
    // Ask is suggested only when it could answer now and the query reads like a question of
    // meaning.
    if (reads_as_meaning_query(rest) && !ask_off_reason(app))
      lines.emplace_back(tr("find.try_ask", {{"key", "Alt+Enter"}}), c.muted);
    draw_wrapped(buffer, area, std::move(lines), true);
    return;
  }
  draw_find_results(buffer, area, app.looks().theme, dialog, rows, rest, app.looks().actions);
}

std::string hint_text(bool ask_mode, const KeyTexts& keys) {
  if (ask_mode) return tr("find.keys_answer_tui");
  std::string text = tr("find.keys_tui", {{"scope", keys.find}});
  if (!keys.preferred_replace.empty()) text += " · " + tr("replace.in_find", {{"key", keys.preferred_replace}});
  return text;
}

}  // namespace

// On a screen of 120 by 40 this gives 112 by 36 at column 4, row 2. A width of 44 gives 40, the
// lower limit, and a width of 30 gives all 30. At 4 rows or fewer the height is 0 and
// draw_find_dialog draws nothing.
term::Rect find_dialog_rect(term::Rect area) {
  const std::uint16_t w = std::min<std::uint16_t>(area.width, std::max<std::uint16_t>(clamp16(less(area.width, 8)), 40));
  const std::uint16_t h = clamp16(less(area.height, 4));
  return term::Rect{static_cast<std::uint16_t>(area.x + (area.width - w) / 2),
                    static_cast<std::uint16_t>(area.y + (area.height - h) / 2), w, h};
}

// Builds the status from left to right, and a part is added only when its counts or flags call for
// it. The index of names always comes first and an error last.
std::string find_status_text(const helper::Status& s) {
  std::string text = tr_plural("search.indexed", s.len);
  if (s.state == NameIndexState::building) text += tr("search.building");
  // Pending texts also bring this part in, so a count of zero is shown while the first ones are
  // still being read.
  if (s.texts != 0 || s.pending != 0) text += " · " + tr_plural("search.texts", s.texts);
  if (s.meaning) {
    if (s.meaning_pending != 0) {
      const std::uint64_t n = s.meaning_done;
      const std::uint64_t total = s.meaning_done + s.meaning_pending;
      // The total cannot be zero, since something is pending in this branch. The division rounds
      // down, so 999 of 1000 shows 99 and never 100 while work remains.
      std::uint64_t percent = std::min(n, total) * 100 / total;
      if (n < total) percent = std::min<std::uint64_t>(percent, 99);
      text += " · " + tr("find.meaning_of", {{"n", std::to_string(n)},
                                             {"total", std::to_string(total)},
                                             {"percent", std::to_string(percent)}});
    } else {
      text += " · " + tr("find.meaning_for", {{"n", std::to_string(s.meaning_done)}});
    }
  }
  if (s.meaning_changing != 0) text += " · " + tr_plural("find.meaning_changing", s.meaning_changing);
  if (s.pending != 0) text += tr("search.reading", {{"n", std::to_string(s.pending)}});
  if (s.paused) text += " · " + tr("find.paused");
  // Both numbers are needed: how many are unwatched and how late their changes may be seen. A
  // delay of 45 is given in plain seconds; from 60 on it is worded by format_time_estimate.
  if (s.unwatched != 0 && s.late != 0) {
    const std::string time = s.late < 60 ? tr_plural("find.late_seconds", s.late)
                                         : render(format_time_estimate(s.late));
    text += " · " + tr_plural("find.unwatched", s.unwatched, {{"time", time}});
  }
  // An estimate needs files still pending and a measured time per passage; without them this part
  // is left out rather than showing a time of zero.
  if (s.meaning && s.meaning_pending != 0 && s.meaning_renewing != 0 && s.meaning_ms_per_passage != 0) {
    // The passages per file so far stand for the files to come: 1000 passages in 200 files make 5,
    // so 60 pending files at 20 ms a passage take 60 * 5 * 20 / 1000 = 6 seconds. Before the first
    // file is done, one passage per file is assumed, which also avoids dividing by zero.
    const double per_file =
        s.meaning_done == 0 ? 1.0 : static_cast<double>(s.meaning_passages) / static_cast<double>(s.meaning_done);
    const double seconds = static_cast<double>(s.meaning_pending) * per_file *
                           static_cast<double>(s.meaning_ms_per_passage) / 1000.0;
    // Adding 0.5 before the cast rounds to the nearest second, as the cast alone would turn 5.9
    // into 5.
    text += " · " + tr("search.meaning_renewing",
                       {{"n", std::to_string(s.meaning_pending)},
                        {"time", render(format_time_estimate(static_cast<std::uint64_t>(seconds + 0.5)))}});
  }
  if (s.error) text += " · " + tr("settings.search_error", {{"why", *s.error}});
  return text;
}

std::optional<term::Position> draw_find_dialog(term::Buffer& buffer, term::Rect area, const App& app,
                                               FindDialog& dialog, const helper::Status& status) {
  const term::Rect rect = find_dialog_rect(area);
  if (rect.width == 0 || rect.height == 0) return std::nullopt;
  const Theme& theme = app.looks().theme;
  const term::Rect inner = themed_block(buffer, theme, rect, tr("search.title"));
  const DialogColours c = dialog_colours(theme);
  const FindRows rows = split_rows(inner);
  const QueryKind kind = effective_find_kind(dialog);
  // An open Answer pane keeps the dialog in Ask mode whatever kind the query itself has; the kind
  // row below lights the Ask chip for the same reason.
  const bool ask_mode = kind == QueryKind::Ask || dialog.pane == FindPane::Answer;
  const KeyTexts keys = key_texts(app);
  // Cut at the start to 30 columns, so that a long folder name does not push the query field out
  // of the prompt row.
  const std::string short_folder = cut_start_to_width(folder_name(app), 30);

  std::optional<term::Position> cursor;
  // Without room for the prompt the cursor keeps no position, and the caller is given none.
  if (rows.prompt.height) cursor = draw_prompt_row(buffer, rows.prompt, dialog, ask_mode, short_folder, keys, c);
  if (rows.kinds.height)
    draw_kind_row(buffer, rows.kinds, dialog.pane == FindPane::Answer ? QueryKind::Ask : kind, c);
  // Called without a test of the height, as it makes that test itself.
  draw_result_area(buffer, rows.results, app, dialog, ask_mode, keys, c, status);
  if (rows.status.height)
    buffer.set_line(rows.status.x, rows.status.y,
                    Line(pad_or_cut_to_width(find_status_text(status), rows.status.width), c.muted),
                    rows.status.width);
  if (rows.hints.height)
    draw_text_row(buffer, rows.hints, pad_or_cut_to_width(hint_text(ask_mode, keys), rows.hints.width),
                  term::Alignment::Center);
  return cursor;
}

}  // namespace quendral
