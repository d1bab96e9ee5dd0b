// The sync dialog's drawing: the about text, the delete box, the status
// line, the plan's steps between two rules, and the key hints.

#include <algorithm>

#include "app/compare/sync_dialog.h"
#include "app/dialogs/dialog_frame.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

// One line of the plan list. When drawn, `muted` wins over `bold`.
struct Line {
  std::string text;
  bool bold = false;
  bool muted = false;
};

std::string action_label_of(SyncAction action) {
  switch (action) {
    case SyncAction::Copy: return tr("sync.act_copy");
    case SyncAction::Replace: return tr("sync.act_replace");
    case SyncAction::Delete: return tr("sync.act_delete");
  }
  // Reached only by a value outside the three actions, which then gets an empty label.
  return {};
}

// Builds the whole list anew at each call, for the drawing and for the line count alike, so the
// scroll range always fits what is drawn.
std::vector<Line> plan_lines(const SyncDialog& d) {
  std::vector<Line> lines;
  if (!d.plan) return lines;
  const SyncPlan& plan = *d.plan;
  for (const PlanRow& row : plan.rows) {
    std::string label = action_label_of(row.action);
    const std::size_t width = text_width(label);
    // Padded by display width, not bytes, so that paths line up in any language: a label 7 columns
    // wide gets 5 spaces and then the separating one. A label wider than 12 pushes its path to the
    // right.
    if (width < 12) label += std::string(12 - width, ' ');
    std::string text = label + " " + row.path + (row.folder ? "/" : "");
    if (row.has_count && row.count != 0) text += " (" + tr_plural("items", row.count) + ")";
    if (row.older) text += "   (" + tr("sync.older") + ")";
    // Deletions and rows flagged `older` stand out in bold.
    lines.push_back({std::move(text), row.action == SyncAction::Delete || row.older, false});
  }
  // `rows` may hold fewer entries than there are steps: 500 rows of 620 steps add a line for the
  // other 120. The test also keeps the unsigned subtraction from wrapping.
  if (plan.rows.size() < plan.steps_count) lines.push_back({tr_plural("attrs.more", plan.steps_count - plan.rows.size()), false, true});
  for (const Message& extra : plan.left_out_lines) lines.push_back({render(extra), false, true});
  return lines;
}

std::vector<std::string> summary_parts(const SyncPlan& plan) {
  std::vector<std::string> parts;
  for (const Message& part : sync_plan_summary(plan)) parts.push_back(render(part));
  return parts;
}

}  // namespace

std::size_t sync_plan_line_count(const SyncDialog& dialog) { return plan_lines(dialog).size(); }

// Places the parts from top to bottom through `y`, reserves the list's rows, and fills them last.
// `d` is not const because the scroll position is corrected here.
void draw_sync_dialog(term::Buffer& buffer, term::Rect screen, const Theme& theme, SyncDialog& d) {
  term::Rect work = draw_wide_dialog_frame(buffer, screen, theme, d.title).inner(1, 0);
  if (work.empty()) return;

  const DialogStyles styles = dialog_styles(theme);
  const term::Style& dialog = styles.body;
  const term::Style& input = styles.input;
  const term::Style& border = styles.rule;
  const term::Style& muted = styles.muted;
  term::Style strong = dialog;
  strong.with(term::Modifier::Bold);

  const uint16_t w = work.width;
  const std::string about = tr("sync.about", {{"undo", d.undo_label}});
  std::vector<std::string> about_lines = wrap_to_width(about, w);

  // The status line wraps between its parts rather than lose the end of
  // what it says; without a plan it repeats the about text, on one line.
  const bool running = d.job.has_value();
  std::vector<std::string> status_lines;
  bool status_bold = false;
  // The order of the cases sets what wins: a run in progress, then a message, then the about text
  // while there is no plan, then the plan's summary.
  if (running) {
    const std::uint64_t files = d.job->counter ? d.job->counter->load(std::memory_order_relaxed) : 0;
    status_lines = wrap_parts_to_width(
        {tr(d.job->writing ? "attrs.writing" : "attrs.looking", {{"files", tr_plural("preview.files", files)}}),
         d.job->stop.requested() ? tr("attrs.stopping") : tr("attrs.stop_key", {{"key", "Esc"}})},
        " \u00b7 ", w);
  } else if (d.message) {
    status_lines = wrap_to_width(*d.message, w);
    // A message without a plan, such as a failed planning, is bold; with an empty plan beside it,
    // it stays muted.
    status_bold = !d.plan;
  } else if (!d.plan) {
    status_lines = {about};
  } else {
    status_lines = wrap_parts_to_width(summary_parts(*d.plan), " \u00b7 ", w);
  }
  // At least one status line is drawn below, so index 0 must exist.
  if (status_lines.empty()) status_lines.emplace_back();
  // The status line, then the about text, keep what they need only while
  // the plan list keeps a line.
  const std::size_t fixed = 5;  // the box, the two rules, a line of the list, the hints
  const std::size_t room = work.height > fixed ? work.height - fixed : 0;
  // With 12 rows, `room` is 7: a status of 3 lines keeps all 3, and 6 about lines are cut to 4.
  // Box, rules, hints and one list line take the other 5. With 20 rows both texts fit whole and
  // the list gets 7.
  const std::size_t status_h = std::max<std::size_t>(1, std::min(status_lines.size(), room));
  const std::size_t about_h = std::min(about_lines.size(), room > status_h ? room - status_h : 0);
  uint16_t y = work.y;
  const uint16_t bottom = static_cast<uint16_t>(work.y + work.height);
  auto put = [&](const std::string& text, const term::Style& style) {
    // On a low screen the parts that no longer fit are dropped, and `y` stays at the bottom edge.
    if (y >= bottom) return;
    buffer.set_stringn(work.x, y, pad_or_cut_to_width(text, w), w, style);
    ++y;
  };
  for (std::size_t i = 0; i < about_h; ++i) put(about_lines[i], muted);

  put(std::string(d.delete_extra ? "[x] " : "[ ] ") + tr("sync.delete", {{"dir", d.target.string()}}), input);

  for (std::size_t i = 0; i < status_h; ++i) put(status_lines[i], status_bold ? strong : muted);

  std::string rule;
  // Added once per column as a string, since this character takes several bytes in UTF-8.
  for (uint16_t i = 0; i < w; ++i) rule += "─";
  put(rule, border);
  const uint16_t list_top = y;
  // Leaves two rows below the list for the second rule and the hints, but keeps one row for the
  // list even when that squeezes them out.
  const uint16_t list_end = bottom >= 2 ? static_cast<uint16_t>(std::max<int>(list_top + 1, bottom - 2)) : bottom;
  // Jumps over the list's rows; they are filled at the end, from `list_top`.
  y = std::min(list_end, bottom);
  put(rule, border);
  std::string hints;
  if (running) {
    hints = tr("attrs.stop_key", {{"key", "Esc"}});
  } else if (!d.plan || d.plan->steps_count == 0) {
    hints = tr("sync.keys");
  } else {
    hints = tr("sync.keys_plan", {{"go", tr("sync.go", {{"n", std::to_string(d.plan->steps_count)}})}});
  }
  put(hints, muted);

  if (!d.plan) return;
  std::vector<Line> lines = plan_lines(d);
  const std::size_t last = lines.empty() ? 0 : lines.size() - 1;
  // A shorter list pulls the position back: at 40 with 10 lines left it becomes 9, and with none
  // it becomes 0.
  d.scroll = std::min(d.scroll, last);
  for (std::size_t i = 0; list_top + i < list_end && d.scroll + i < lines.size(); ++i) {
    const Line& line = lines[d.scroll + i];
    buffer.set_stringn(work.x, static_cast<uint16_t>(list_top + i), pad_or_cut_to_width(line.text, w), w,
                       line.muted ? muted : line.bold ? strong : dialog);
  }
}

}  // namespace quendral
