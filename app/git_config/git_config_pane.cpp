#include "app/git_config/git_config_pane.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The entry as the row shows it: its name, "=" and the value (in full once
// shown), then where it comes from. The place takes what is left of half the
// row after the scope, cut at its start so that the end of a long path stays.
std::string entry_row_text(const history::GitConfigViewState& view, std::size_t index, std::size_t width) {
  const history::GitConfigEntry& e = view.entries[index];
  std::string left = e.counts ? "  " : "  \u00b7 ";
  left += e.name.empty() ? e.key : e.name;
  if (e.value) left += "=" + (view.shown.contains(index) ? *e.value : e.hidden.value_or(*e.value));
  std::string label = e.scope;
  if (e.included) label += " " + tr("gitconfig.included");
  label = sanitize_for_screen(label) + " \u00b7 ";
  const std::string place = sanitize_for_screen(e.from_command_line ? tr("gitconfig.command_line") : e.origin);
  left = sanitize_for_screen(left);
  const std::size_t label_width = text_width(label);
  const std::size_t room = std::min(label_width + text_width(place), width / 2);
  const std::string right = label + cut_start_to_width(place, room > label_width ? room - label_width : 0);
  const std::size_t right_width = text_width(right);
  const std::size_t left_width = width > right_width + 1 ? width - right_width - 1 : 0;
  return pad_or_cut_to_width(pad_or_cut_to_width(left, left_width) + " " + right, width);
}

// The lines above the list: what the view shows, that only the system and
// global files count outside a repository, and how to see a hidden value
// while one is still hidden.
std::vector<std::string> header_lines(const history::GitConfigViewState& view) {
  std::vector<std::string> lines{tr("gitconfig.about")};
  if (view.repo.empty()) lines.push_back(tr("gitconfig.outside"));
  for (std::size_t i = 0; i < view.entries.size(); ++i)
    if (view.entries[i].hidden && !view.shown.contains(i)) {
      lines.push_back(tr("hint.git_config_show", {{"key", "Enter"}}));
      break;
    }
  return lines;
}

}  // namespace

void draw_git_config_view(term::Buffer& buffer, const Theme& theme, term::Rect area,
                          const history::GitConfigViewState& view, std::string_view title, std::string_view keys_line,
                          std::string_view change_line) {
  const std::vector<std::string> header = header_lines(view);
  // The header and an empty row, the list, an empty row, the change and the
  // key lines, inside the border.
  const std::size_t around = header.size() + 6;
  const std::uint16_t width = std::min<std::uint16_t>(area.width, 110);
  const std::uint16_t height = clamp16(std::min<std::size_t>(area.height, view.rows.size() + around + 1));
  term::Rect inner = themed_block(buffer, theme, centered_rect(area, width, std::max<std::uint16_t>(height, 7)), title);
  if (inner.width < 2 || inner.height < 4) return;
  const DialogStyles styles = dialog_styles(theme);
  // The list keeps at least one row; the header gives way first.
  const auto header_rows = static_cast<std::uint16_t>(std::min<std::size_t>(header.size() + 1, inner.height - 4));
  const term::Rect list{static_cast<std::uint16_t>(inner.x + 1), static_cast<std::uint16_t>(inner.y + header_rows),
                        static_cast<std::uint16_t>(inner.width - 2),
                        static_cast<std::uint16_t>(inner.height - 3 - header_rows)};
  for (std::uint16_t i = 0; i < header_rows && i < header.size(); ++i)
    buffer.set_string(list.x, static_cast<std::uint16_t>(inner.y + i), pad_or_cut_to_width(header[i], list.width),
                      styles.muted);
  const term::Style normal = styles.body, chosen = styles.input;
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
  buffer.set_string(list.x, bottom, pad_or_cut_to_width(change_line, list.width), styles.muted);
  buffer.set_string(list.x, static_cast<std::uint16_t>(bottom + 1), pad_or_cut_to_width(keys_line, list.width),
                    styles.muted);
}

}  // namespace quendral
