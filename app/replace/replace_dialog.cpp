/*
 * Draws the find-and-replace dialog and handles the ticks of its preview. preview_rows flattens a
 * plan into one list of rows; the cursor and scroll index that list, and a row leads back through
 * `file` and `index` into the plan and the ticks. Rows, ticks and plan must therefore come from
 * the same plan. Drawing also clamps the cursor and moves the scroll, since the height of the
 * preview is known only there.
 */
#include "app/replace/replace_dialog.h"

#include <algorithm>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace fs = std::filesystem;

std::uint64_t count_ticked_changes(const std::vector<std::vector<bool>>& ticks) {
  std::uint64_t n = 0;
  for (const auto& file : ticks) n += static_cast<std::uint64_t>(std::count(file.begin(), file.end(), true));
  return n;
}

std::uint64_t count_ticked_files(const std::vector<std::vector<bool>>& ticks) {
  std::uint64_t n = 0;
  for (const auto& file : ticks) n += std::find(file.begin(), file.end(), true) != file.end() ? 1 : 0;
  return n;
}

std::vector<PreviewRow> preview_rows(const ReplacePlan& plan) {
  std::vector<PreviewRow> rows;
  for (std::size_t f = 0; f < plan.files.size(); ++f) {
    rows.push_back({PreviewRowKind::File, f, 0});
    for (std::size_t c = 0; c < plan.files[f].changes.size(); ++c) rows.push_back({PreviewRowKind::Change, f, c});
  }
  if (!plan.left_out.entries.empty()) {
    rows.push_back({PreviewRowKind::LeftOutHead, 0, 0});
    for (std::size_t i = 0; i < plan.left_out.entries.size(); ++i) rows.push_back({PreviewRowKind::LeftOut, 0, i});
  }
  return rows;
}

void toggle_file_changes(ReplaceDialog& d) {
  if (d.cursor >= d.rows.size()) return;
  const PreviewRow& row = d.rows[d.cursor];
  if (row.file >= d.ticks.size()) return;
  std::vector<bool>& ticks = d.ticks[row.file];
  // Left-out rows carry file 0 and pass the range check above; it is the kind that keeps them from
  // changing the first file's ticks.
  if (row.kind == PreviewRowKind::File) {
    const bool all = std::all_of(ticks.begin(), ticks.end(), [](bool t) { return t; });
    std::fill(ticks.begin(), ticks.end(), !all);
  } else if (row.kind == PreviewRowKind::Change && row.index < ticks.size()) {
    ticks[row.index] = !ticks[row.index];
  }
}

namespace {

// Skips UTF-8 continuation bytes, which have the form 10xxxxxx, so "é" (C3 A9) counts as one.
std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// The path below the dialog's root when it lies inside it.
std::string shown_path(const ReplaceDialog& d, const fs::path& path) {
  // Whole components are compared, so /a/bc does not count as lying in /a/b. With root /a/b, the
  // path /a/b/c/d is shown as c/d; a path equal to the root is shown in full.
  auto r = d.root.begin();
  auto p = path.begin();
  for (; r != d.root.end() && p != path.end() && *r == *p; ++r, ++p) {
  }
  if (d.root.empty() || r != d.root.end() || p == path.end()) return path.string();
  fs::path rel;
  for (; p != path.end(); ++p) rel /= *p;
  return rel.string();
}

// The scrolling and the fit test count with this, so it must match the number of `put` calls that
// the drawing makes for a row of that kind.
std::size_t row_lines(const PreviewRow& row) { return row.kind == PreviewRowKind::Change ? 2 : 1; }

// The first state that applies wins: a running job, a message, no plan, then the summary of the
// ticks. `strong` is set for a message without a plan, such as a failed run; the message that a
// plan found nothing comes with a plan and stays muted.
std::string status_text(const ReplaceDialog& d, bool& strong) {
  strong = false;
  if (d.job) {
    const ReplaceProgress& p = *d.job->progress;
    std::string text;
    if (d.job->apply) {
      // Capped, so that the last step does not count past the end: with a total of 3, the counts
      // 0, 1, 2 and 3 show as 1, 2, 3 and 3. Relaxed loads are enough, as the numbers are just
      // displayed.
      std::uint64_t n = std::min<std::uint64_t>(p.files.load(std::memory_order_relaxed) + 1, d.job->total);
      text = tr("replace.writing", {{"n", std::to_string(n)}, {"all", std::to_string(d.job->total)}});
    } else {
      text = tr("replace.looking", {{"files", tr_plural("preview.files", p.files.load(std::memory_order_relaxed))},
                                    {"changes", tr_plural("replace.changes", p.changes.load(std::memory_order_relaxed))}});
    }
    return text + " · " + (d.job->stop.requested() ? tr("replace.stopping") : tr("replace.stop_key", {{"key", "Esc"}}));
  }
  if (d.message) {
    strong = !d.plan;
    return *d.message;
  }
  if (!d.plan) return tr("replace.about");
  std::string text = tr("replace.ticked", {{"changes", tr_plural("replace.changes", count_ticked_changes(d.ticks))},
                                           {"files", tr_plural("preview.files", count_ticked_files(d.ticks))}});
  const ReplacePlan& plan = *d.plan;
  if (!plan.left_out.entries.empty() || plan.not_text > 0) {
    // Can exceed the rows under the left-out heading: 20 entries with not_kept 5 and not_text 3
    // show as 28.
    const std::uint64_t n = plan.left_out.entries.size() + plan.left_out.not_kept + plan.not_text;
    text += " · " + tr("replace.left_out", {{"n", std::to_string(n)}});
  }
  if (plan.full) {
    text += " · " + tr("replace.full", {{"n", std::to_string(kReplacePlanMaxChanges)}});
  } else if (plan.stopped) {
    text += " · " + tr("replace.stopped_early");
  }
  return text;
}

std::string hints_text(const ReplaceDialog& d) {
  if (d.job) return tr("replace.stop_key", {{"key", "Esc"}});
  if (!d.plan) return tr("replace.keys_fields");
  // The same condition by which replace_dialog_key chooses preview_key, so the hints change
  // together with the key handling.
  if (d.focus == kFocusPreview && d.plan_has_files()) {
    const std::uint64_t n = count_ticked_changes(d.ticks);
    std::string go = tr_plural("replace.go", n, {{"files", tr_plural("preview.files", count_ticked_files(d.ticks))}});
    return tr("replace.keys_preview", {{"go", go}});
  }
  if (d.plan_has_files()) return tr("replace.keys_fields_again");
  return tr("replace.keys_fields");
}

// With three changes, 3 ticked give [x], 0 give [ ] and 2 give [-]. A file without changes gives
// [x], because the full count is tested first.
std::string file_tick(const std::vector<bool>& ticks) {
  const auto on = static_cast<std::size_t>(std::count(ticks.begin(), ticks.end(), true));
  if (on == ticks.size()) return "[x]";
  return on == 0 ? "[ ]" : "[-]";
}

}  // namespace

void draw_replace_dialog(term::Buffer& buffer, term::Rect screen, const Theme& theme, ReplaceDialog& d) {
  term::Rect work = draw_wide_dialog_frame(buffer, screen, theme, d.title);
  if (work.empty()) return;

  const DialogStyles styles = dialog_styles(theme);
  const term::Style& dialog = styles.body;
  const term::Style& input = styles.input;
  const term::Style& border = styles.rule;
  const term::Style& muted = styles.muted;
  term::Style bold = dialog;
  bold.with(term::Modifier::Bold);

  const uint16_t w = work.width;
  const uint16_t h = work.height;
  const bool running = d.job.has_value();
  // Rows: find, with, boxes, status, rule, preview (the rest), rule, hints.
  const std::size_t preview_height = h > 7 ? h - 7 : 1;
  auto y_of = [&](int row) -> std::optional<uint16_t> {
    std::size_t y = row <= 5 ? static_cast<std::size_t>(row) : 5 + preview_height + static_cast<std::size_t>(row - 6);
    if (y >= h) return std::nullopt;
    return static_cast<uint16_t>(work.y + y);
  };

  const std::string labels[2] = {tr("replace.find"), tr("replace.with")};
  // Both fields start after the wider label and one blank column, so they line up.
  const std::size_t label_w = std::max(code_point_count(labels[0]), code_point_count(labels[1])) + 1;
  const std::size_t field_w = w > label_w ? w - label_w : 1;
  for (int i = 0; i < 2; ++i) {
    auto y = y_of(i);
    if (!y) continue;
    buffer.set_stringn(work.x, *y, labels[i], w, dialog);
    std::string text = i == 0 ? d.find : d.with;
    // This bar is the text cursor, as Replace::draw returns no cursor position. It is left out
    // during a run, when keys are ignored.
    if (!running && d.focus == static_cast<unsigned>(i)) text += "▏";
    uint16_t fx = static_cast<uint16_t>(std::min<std::size_t>(work.x + label_w, work.right()));
    term::Rect field{fx, *y, static_cast<uint16_t>(std::min<std::size_t>(field_w, work.right() - fx)), 1};
    buffer.set_style(field, input);
    // Typing goes on at the end of the text, so a long text loses its start and not its end.
    buffer.set_stringn(fx, *y, cut_start_to_width(text, field.width), field.width, input);
  }

  if (auto y = y_of(2)) {
    const std::pair<bool, std::string> boxes[3] = {
        {d.regex, tr("replace.regex")}, {d.match_case, tr("replace.case")}, {d.word, tr("replace.word")}};
    std::size_t x = 0;
    for (unsigned i = 0; i < 3 && x < w; ++i) {
      std::string text = std::string("[") + (boxes[i].first ? "x" : " ") + "] " + boxes[i].second;
      // Relies on the focus values of the three boxes being consecutive and in the order of
      // `boxes`.
      buffer.set_stringn(static_cast<uint16_t>(work.x + x), *y, text, w - x, d.focus == kFocusRegex + i ? input : dialog);
      x += text_width(text) + 3;
    }
  }

  if (auto y = y_of(3)) {
    bool strong = false;
    std::string text = status_text(d, strong);
    buffer.set_stringn(work.x, *y, pad_or_cut_to_width(text, w), w, strong ? bold : muted);
  }

  std::string rule;
  for (uint16_t i = 0; i < w; ++i) rule += "─";
  for (int row : {4, 6})
    if (auto y = y_of(row)) buffer.set_stringn(work.x, *y, rule, w, border);
  if (auto y = y_of(7)) buffer.set_stringn(work.x, *y, pad_or_cut_to_width(hints_text(d), w), w, muted);

  // Also guards the clamp below, where rows.size() - 1 would wrap around on an empty list.
  if (!d.plan || d.rows.empty()) return;
  const ReplacePlan& plan = *d.plan;
  d.cursor = std::min(d.cursor, d.rows.size() - 1);
  // The scroll first moves up to a cursor above it, then down until the rows through the cursor
  // fit. With 5 lines, the scroll at 0 and the cursor on the third change of the first file, the
  // rows need 1 + 2 + 2 + 2 = 7 lines; scroll 1 needs 6, scroll 2 needs 4 and is kept.
  d.scroll = std::min(d.scroll, d.cursor);
  auto lines_between = [&](std::size_t from, std::size_t to) {
    std::size_t n = 0;
    for (std::size_t i = from; i <= to; ++i) n += row_lines(d.rows[i]);
    return n;
  };
  while (d.scroll < d.cursor && lines_between(d.scroll, d.cursor) > preview_height) ++d.scroll;

  const uint16_t top = static_cast<uint16_t>(work.y + 5);
  std::size_t used = 0;
  for (std::size_t r = d.scroll; r < d.rows.size(); ++r) {
    const PreviewRow& row = d.rows[r];
    // A row is drawn whole or not at all, so a change does not show its old line without the new
    // one.
    if (used + row_lines(row) > preview_height) break;
    const bool under_cursor = d.focus == kFocusPreview && r == d.cursor;
    // Pads to the full width, so that the cursor's style covers the whole line, and advances
    // `used`, which places the next line.
    auto put = [&](const std::string& text, const term::Style& style) {
      buffer.set_stringn(work.x, static_cast<uint16_t>(top + used), pad_or_cut_to_width(text, w), w,
                         under_cursor ? input : style);
      ++used;
    };
    switch (row.kind) {
      case PreviewRowKind::File: {
        const PlannedFile& f = plan.files[row.file];
        put(file_tick(d.ticks[row.file]) + " " + shown_path(d, f.path) + " (" + std::to_string(f.changes.size()) + ")",
            bold);
        break;
      }
      case PreviewRowKind::Change: {
        const ReplaceChange& c = plan.files[row.file].changes[row.index];
        const bool ticked = d.ticks[row.file][row.index];
        std::string number = std::to_string(c.line);
        // Right-aligned in 5 columns; a longer number keeps its digits and widens the row.
        std::string padded = number.size() < 5 ? std::string(5 - number.size(), ' ') + number : number;
        put(std::string("    ") + (ticked ? "[x]" : "[ ]") + " " + padded + " − " + c.before, dialog);
        // The 8 blanks match the indent (4), the tick (3) and the space (1) of the line above, so
        // the plus stands under the minus.
        put(std::string(8, ' ') + std::string(padded.size(), ' ') + " + " + c.after, ticked ? dialog : muted);
        break;
      }
      case PreviewRowKind::LeftOutHead: put(tr("replace.left_out_head"), bold); break;
      case PreviewRowKind::LeftOut: {
        const LeftOutEntry& e = plan.left_out.entries[row.index];
        put("    " + shown_path(d, e.path) + " · " + render(e.message), muted);
        break;
      }
    }
  }
}

}  // namespace quendral
