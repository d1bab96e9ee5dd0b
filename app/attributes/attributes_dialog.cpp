/*
 * Paints the dialog into a terminal buffer from the state in AttrsDialog and turns a finished plan
 * into lines of text. draw_attrs_dialog places eight logical rows in the frame and draws each one
 * only if the height leaves room for it. The plan list comes last, since without a plan there is
 * nothing more to draw. For the list, plan_lines joins each entry's name with its old and new
 * values. The progress figure is read from the counter that the running job writes.
 */
#include "app/attributes/attributes_dialog.h"

#include <algorithm>
#include <ctime>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/render.h"
#include "core/fs/mode_text.h"
#include "core/i18n/tr.h"
#include "core/text/control_pictures.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but counts
// as 1. It measures code points, not screen cells.
std::size_t code_point_count(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

// Falls back to the raw number of seconds when the time cannot be broken down into a local date,
// so there is text in either case.
std::string local_time(const EntryTime& t) {
  std::time_t secs = static_cast<std::time_t>(t.sec);
  std::tm tm {};
  if (::localtime_r(&secs, &tm) == nullptr) return std::to_string(t.sec);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%d %H:%M:%S", &tm);
  return out;
}

// The path below the dialog's folder when it lies inside it, as it is
// drawn and measured: its control characters as their pictures.
std::string shown_name(const AttrsDialog& d, const AttrsPlanItem& item) {
  std::string name = item.path.string();
  auto f = d.folder.begin();
  auto p = item.path.begin();
  // Compares whole path components, not characters, so /a/bc does not count as lying inside /a/b.
  // With folder /a/b and item /a/b/c/d the walk stops at c, and the name becomes c/d. An item that
  // is the folder itself keeps its full path.
  for (; f != d.folder.end() && p != item.path.end() && *f == *p; ++f, ++p) {
  }
  if (!d.folder.empty() && f == d.folder.end() && p != item.path.end()) {
    fs::path rel;
    for (; p != item.path.end(); ++p) rel /= *p;
    name = rel.string();
  }
  if (item.folder) name += "/";
  return control_pictures(name);
}

// Lists only the values that differ, and of the times only the modification time; a new access
// time adds no text here.
std::string changes_of(const AttrsPlanItem& item) {
  std::vector<std::string> parts;
  if (item.before.perm != item.after.perm)
    parts.push_back(mode_string(item.before.perm) + " → " + mode_string(item.after.perm));
  if (!(item.before.mtime == item.after.mtime))
    parts.push_back(local_time(item.before.mtime) + " → " + local_time(item.after.mtime));
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "   ") + p;
  return out;
}

// One row of the list; muted marks the lines that are not planned changes, namely the count of
// further entries and the reasons for what was left out.
struct Line {
  std::string text;
  bool muted = false;
};

// Needs d.plan to be set. The number of lines must agree with plan_lines in attributes_start.cpp,
// which the scroll keys use as the length of the list.
std::vector<Line> plan_lines(const AttrsDialog& d, std::size_t width) {
  std::vector<Line> lines;
  const AttrsPlan& plan = *d.plan;
  std::vector<std::string> names;
  std::size_t widest = 0;
  for (const AttrsPlanItem& item : plan.items) {
    names.push_back(shown_name(d, item));
    widest = std::max(widest, text_width(names.back()));
  }
  // The name column is as wide as the widest name but at most half the line, so the changes keep
  // some room: with a widest name of 70 and a width of 80 it is 40.
  std::size_t column = std::min(widest, width / 2);
  for (std::size_t i = 0; i < plan.items.size(); ++i)
    lines.push_back({pad_or_cut_to_width(names[i], column) + "   " + changes_of(plan.items[i]), false});
  // Items are kept only up to a limit while total goes on counting: 2500 planned with 2000 kept
  // gives a line for 500 more.
  if (plan.items.size() < plan.total) lines.push_back({tr_plural("attrs.more", plan.total - plan.items.size()), true});
  for (const Message& text : plan.left_out) lines.push_back({render(text), true});
  return lines;
}

}  // namespace

void draw_attrs_dialog(term::Buffer& buffer, term::Rect screen, const Theme& theme, AttrsDialog& d) {
  term::Rect work = draw_wide_dialog_frame(buffer, screen, theme, d.title).inner(1, 0);
  if (work.empty()) return;

  const DialogStyles styles = dialog_styles(theme);
  const term::Style& dialog = styles.body;
  const term::Style& input = styles.input;
  const term::Style& border = styles.rule;
  const term::Style& muted = styles.muted;

  const uint16_t w = work.width;
  const uint16_t h = work.height;
  // Eight rows: five of one line, the plan list taking the rest, two more.
  auto row_y = [&](int row) -> std::optional<uint16_t> {
    int y;
    if (row <= 5) {
      y = row - 1;
    } else if (row == 6) {
      y = 5;
    } else {
      // Rows 7 and 8 hang from the bottom edge: at a height of 20 they fall on offsets 18 and 19.
      // An offset below 6 would run into the rows above, so such a row is dropped; at a height of
      // 7, row 7 is gone and row 8 stays.
      y = static_cast<int>(h) - (8 - row) - 1;
      if (y < 6) return std::nullopt;
    }
    if (y < 0 || y >= h) return std::nullopt;
    return static_cast<uint16_t>(work.y + y);
  };
  const bool running = d.job.has_value();

  // Rows 1 and 2: the fields.
  const std::string mode_label = tr("attrs.mode");
  const std::string date_label = tr("attrs.date");
  // Both fields start in the same column, one cell after the longer label.
  const std::size_t label_w = std::max(code_point_count(mode_label), code_point_count(date_label)) + 1;
  const std::size_t field_w = w > label_w ? w - label_w : 1;
  for (int i = 0; i < 2; ++i) {
    auto y = row_y(i + 1);
    if (!y) continue;
    buffer.set_stringn(work.x, *y, i == 0 ? mode_label : date_label, w, dialog);
    bool focused = d.focus == static_cast<unsigned>(i);
    std::string text = i == 0 ? d.mode : d.date;
    // The cursor is a character of the text itself, since Attrs::draw reports no cursor position.
    // It goes away during a run, when typing has no effect.
    if (focused && !running) text += "▏";
    term::Style style = input;
    if (!focused) style.with(term::Modifier::Dim);
    // Held at the right edge, so that the subtraction for the field's width below cannot go under
    // zero in a narrow window.
    uint16_t fx = static_cast<uint16_t>(std::min<std::size_t>(work.x + label_w, work.right()));
    term::Rect field{fx, *y, static_cast<uint16_t>(std::min<std::size_t>(field_w, work.right() - fx)), 1};
    buffer.set_style(field, style);
    // A long text loses its start, which keeps the end, where typing happens, in view.
    buffer.set_stringn(fx, *y, cut_start_to_width(text, field.width), field.width, style);
  }

  // Row 3: the boxes.
  if (auto y = row_y(3)) {
    std::string first = std::string(d.access_too ? "[x] " : "[ ] ") + tr("attrs.accessed");
    std::string second = std::string(d.recursive ? "[x] " : "[ ] ") + tr("attrs.recursive");
    // The second box follows the first after three blank cells and is left out when it would begin
    // beyond the width.
    std::size_t x2 = code_point_count(first) + 3;
    buffer.set_stringn(work.x, *y, first, w, d.focus == 2 ? input : dialog);
    if (x2 < w)
      buffer.set_stringn(static_cast<uint16_t>(work.x + x2), *y, second, w - x2, d.focus == 3 ? input : dialog);
  }

  // Row 4: the status line.
  if (auto y = row_y(4)) {
    std::string text;
    bool strong = false;
    if (running) {
      // Relaxed order is enough, because the number is only shown and no other data is read on the
      // strength of it.
      std::uint64_t files = d.job->counter ? d.job->counter->load(std::memory_order_relaxed) : 0;
      std::string count = tr_plural("preview.files", files);
      text = tr(d.job->writing ? "attrs.writing" : "attrs.looking", {{"files", count}}) + " · " +
             (d.job->stop.requested() ? tr("attrs.stopping") : tr("attrs.stop_key", {{"key", "Esc"}}));
    } else if (d.message) {
      text = *d.message;
      // A message takes the place of the plan's summary. It is bold only when no plan stands.
      strong = !d.plan;
    } else if (!d.plan) {
      text = tr("attrs.about");
    } else {
      text = tr_plural("attrs.planned", d.plan->total);
      if (!d.plan->left_out.empty())
        text += " · " + tr("attrs.left_out", {{"n", std::to_string(d.plan->left_out.size())}});
      if (d.plan->stopped_early) text += " · " + tr("attrs.stopped_early");
    }
    term::Style style = muted;
    if (strong) {
      style = dialog;
      style.with(term::Modifier::Bold);
    }
    buffer.set_stringn(work.x, *y, pad_or_cut_to_width(text, w), w, style);
  }

  // Rows 5 and 7: the rules.
  std::string rule;
  for (uint16_t i = 0; i < w; ++i) rule += "─";
  for (int row : {5, 7})
    if (auto y = row_y(row)) buffer.set_stringn(work.x, *y, rule, w, border);

  // Row 8: the key hints.
  if (auto y = row_y(8)) {
    std::string hints;
    if (running) {
      hints = tr("attrs.stop_key", {{"key", "Esc"}});
    } else if (!d.plan || d.plan->total == 0) {
      hints = tr("attrs.keys_fields");
    } else {
      hints = tr("attrs.keys_plan", {{"go", tr_plural("attrs.go", d.plan->total)}});
    }
    buffer.set_stringn(work.x, *y, pad_or_cut_to_width(hints, w), w, muted);
  }

  // Row 6: the plan list.
  if (!d.plan) return;
  std::vector<Line> lines = plan_lines(d, w);
  std::size_t last = lines.empty() ? 0 : lines.size() - 1;
  // Keeps at least the last line in view: with 5 lines, a scroll of 9 becomes 4. This is the value
  // written back to the dialog.
  d.scroll = std::min(d.scroll, last);
  auto top = row_y(6);
  if (!top) return;
  // The first row below the list, which is where the lower rule stands. At a height of 20 the list
  // has 13 rows; under 8 it is held to one.
  int bottom_row = h >= 8 ? static_cast<int>(work.y + h - 2) : static_cast<int>(*top + 1);
  std::size_t height = bottom_row > *top ? static_cast<std::size_t>(bottom_row - *top) : 1;
  for (std::size_t i = 0; i < height && d.scroll + i < lines.size(); ++i) {
    const Line& line = lines[d.scroll + i];
    buffer.set_stringn(work.x, static_cast<uint16_t>(*top + i), pad_or_cut_to_width(line.text, w), w,
                       line.muted ? muted : dialog);
  }
}

}  // namespace quendral
