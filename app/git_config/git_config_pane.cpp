#include "app/git_config/git_config_pane.h"

#include <algorithm>
#include <string>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The entry as the row shows it: its name, "=" and the value (in full once
// shown), then where it comes from.
std::string entry_row_text(const history::GitConfigViewState& view, std::size_t index, std::size_t width) {
  const history::GitConfigEntry& e = view.entries[index];
  std::string left = e.counts ? "  " : "  \u00b7 ";
  left += e.name.empty() ? e.key : e.name;
  if (e.value) left += "=" + (view.shown.contains(index) ? *e.value : e.hidden.value_or(*e.value));
  std::string right = e.scope + " \u00b7 " + (e.from_command_line ? tr("gitconfig.command_line") : e.origin);
  if (e.included) right += " " + tr("gitconfig.included");
  left = sanitize_for_screen(left);
  right = sanitize_for_screen(right);
  const std::size_t right_width = std::min(text_width(right), width / 2);
  const std::size_t left_width = width > right_width + 1 ? width - right_width - 1 : 0;
  return pad_or_cut_to_width(left, left_width) + " " + pad_or_cut_to_width(right, right_width);
}

}  // namespace

void draw_git_config_view(term::Buffer& buffer, const Theme& theme, term::Rect area,
                          const history::GitConfigViewState& view, std::string_view title, std::string_view keys_line,
                          std::string_view change_line) {
  const std::uint16_t width = std::min<std::uint16_t>(area.width, 110);
  const std::uint16_t height = clamp16(std::min<std::size_t>(area.height, view.rows.size() + 6));
  term::Rect inner = themed_block(buffer, theme, centered_rect(area, width, std::max<std::uint16_t>(height, 7)), title);
  if (inner.width < 2 || inner.height < 3) return;
  const term::Rect list{static_cast<std::uint16_t>(inner.x + 1), inner.y, static_cast<std::uint16_t>(inner.width - 2),
                        static_cast<std::uint16_t>(inner.height - 3)};
  const term::Style normal = theme_style(theme.dialog), chosen = theme_style(theme.dialog_input);
  const term::Style heading = theme_style(theme.header);
  const std::size_t first = view.selected + 1 > list.height ? view.selected + 1 - list.height : 0;
  if (view.rows.empty()) draw_text_row(buffer, list, tr("gitconfig.empty"), term::Alignment::Center, normal);
  for (std::size_t i = 0; i < list.height && first + i < view.rows.size(); ++i) {
    const std::size_t r = first + i;
    const auto y = static_cast<std::uint16_t>(list.y + i);
    std::string text;
    term::Style style = normal;
    if (const auto* section = std::get_if<std::string>(&view.rows[r])) {
      text = pad_or_cut_to_width(sanitize_for_screen("[" + *section + "]"), list.width);
      style = heading;
    } else {
      text = entry_row_text(view, std::get<std::size_t>(view.rows[r]), list.width);
      if (r == view.selected) style = chosen;
    }
    buffer.set_style(term::Rect{list.x, y, list.width, 1}, style);
    buffer.set_stringn(list.x, y, text, list.width, style);
  }
  const auto bottom = static_cast<std::uint16_t>(inner.y + inner.height - 2);
  draw_text_row(buffer, term::Rect{list.x, bottom, list.width, 1}, change_line, term::Alignment::Center, normal);
  draw_text_row(buffer, term::Rect{list.x, static_cast<std::uint16_t>(bottom + 1), list.width, 1}, keys_line,
                term::Alignment::Center, normal);
}

}  // namespace quendral
