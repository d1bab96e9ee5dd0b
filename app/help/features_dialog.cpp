#include "app/help/features_dialog.h"

#include <algorithm>

#include "app/term/layout.h"
#include "app/term/paragraph.h"
#include "app/dialogs/dialog_frame.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

void add_wrapped(std::vector<term::Line>& lines, std::string_view text, std::size_t width, std::size_t indent,
                 term::Style style) {
  std::size_t wrap_width = width > indent ? width - indent : 0;
  for (auto& part : wrap_to_width(text, wrap_width)) lines.emplace_back(std::string(indent, ' ') + part, style);
}

}  // namespace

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
  term::Rect area = centered_rect(screen, 120, screen.height >= 4 ? screen.height - 4 : 0);
  if (area.empty()) return std::nullopt;
  term::Rect inner = themed_block(buffer, theme, area, tr("features.title"));
  if (inner.width < 2 || inner.empty()) return std::nullopt;
  term::Rect body{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                  inner.height};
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

}  // namespace quendral
