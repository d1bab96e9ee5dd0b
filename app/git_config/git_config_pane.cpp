#include "app/git_config/git_config_pane.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialogs/dialog_frame.h"
#include "app/ui/safe_text.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

constexpr std::size_t kMaxKeyColumn = 24;

const std::string& key_name(const history::GitConfigEntry& e) { return e.name.empty() ? e.key : e.name; }

// The key column: as wide as the widest key name of the whole list, so that
// the values line up while the list scrolls, but never wider than 24.
std::size_t key_column_width(const history::GitConfigViewState& view) {
  std::size_t widest = 0;
  for (const history::GitConfigEntry& e : view.entries) widest = std::max(widest, text_width(key_name(e)));
  return std::min(widest, kMaxKeyColumn);
}

// The scope as git names it, in the user's words.
std::string scope_text(std::string_view scope) {
  if (scope == "system") return tr("gitconfig.scope_system");
  if (scope == "global") return tr("gitconfig.scope_global");
  if (scope == "local") return tr("gitconfig.scope_local");
  if (scope == "worktree") return tr("gitconfig.scope_worktree");
  if (scope == "command") return tr("gitconfig.scope_command");
  return tr("gitconfig.scope_unknown");
}

// "global", "global · included · set earlier": the scope, and whether the
// value comes from an included file or is overridden by a later one.
std::string origin_label(const history::GitConfigEntry& e) {
  std::string label = scope_text(e.scope);
  if (e.included) label += " \u00b7 " + tr("gitconfig.included");
  if (!e.counts) label += " \u00b7 " + tr("gitconfig.earlier");
  return label;
}

// Where the value is set: the file's path, else what git names instead.
std::string origin_place(const history::GitConfigEntry& e) {
  if (e.origin_file) return e.origin_file->string();
  return e.from_command_line ? tr("gitconfig.command_line") : e.origin;
}

// The entry as the row shows it: the key name in its column, the value (in
// full once shown), then where it comes from. The place takes what is left
// of half the row after the label, cut at its start so that the end of a
// long path stays.
std::string entry_row_text(const history::GitConfigViewState& view, std::size_t index, std::size_t key_width,
                           std::size_t width) {
  const history::GitConfigEntry& e = view.entries[index];
  std::string value = "true";
  if (e.value) value = view.shown.contains(index) ? *e.value : e.hidden.value_or(*e.value);
  const std::string left = "  " + pad_or_cut_to_width(key_name(e), key_width) + " " + value;
  const std::string label = sanitize_for_screen(origin_label(e));
  const std::string place = sanitize_for_screen(origin_place(e));
  const std::size_t label_width = text_width(label) + 2;
  const std::size_t room = std::min(label_width + text_width(place), width / 2);
  const std::string right = label + "  " + cut_start_to_width(place, room > label_width ? room - label_width : 0);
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
  // The whole screen less its outermost column at each side, where the
  // panels and the bars below stay in sight.
  const term::Rect inner = draw_wide_dialog_frame(buffer, area, theme, title);
  if (inner.width < 2) return;
  const term::Rect work = inner.inner(1, 0);
  // Below the list: a rule, the change line and the key line; the list keeps
  // at least one row, and the header with its empty row gives way first.
  if (work.height < 4) return;
  const std::vector<std::string> header = header_lines(view);
  const std::uint16_t w = work.width;
  const DialogStyles styles = dialog_styles(theme);
  const auto header_rows = static_cast<std::uint16_t>(std::min<std::size_t>(header.size() + 1, work.height - 4));
  const term::Rect list{work.x, static_cast<std::uint16_t>(work.y + header_rows), w,
                        static_cast<std::uint16_t>(work.height - 3 - header_rows)};
  for (std::uint16_t i = 0; i < header_rows && i < header.size(); ++i)
    buffer.set_string(work.x, static_cast<std::uint16_t>(work.y + i), pad_or_cut_to_width(header[i], w),
                      styles.muted);

  const term::Style normal = styles.body, chosen = styles.input, earlier = styles.muted;
  term::Style heading = styles.body;
  heading.with(term::Modifier::Bold);
  if (view.rows.empty()) buffer.set_string(list.x, list.y, pad_or_cut_to_width(tr("gitconfig.empty"), w), styles.muted);
  const std::size_t key_width = key_column_width(view);
  // The list stays at its top until the selection reaches its last row;
  // from then on the selected row is the last one shown.
  const std::size_t first = view.selected + 1 > list.height ? view.selected + 1 - list.height : 0;
  for (std::size_t i = 0; i < list.height && first + i < view.rows.size(); ++i) {
    const std::size_t r = first + i;
    const auto y = static_cast<std::uint16_t>(list.y + i);
    std::string text;
    term::Style style = normal;
    if (const auto* section = std::get_if<std::string>(&view.rows[r])) {
      text = pad_or_cut_to_width(sanitize_for_screen("[" + *section + "]"), w);
      style = heading;
    } else {
      const std::size_t index = std::get<std::size_t>(view.rows[r]);
      text = entry_row_text(view, index, key_width, w);
      if (r == view.selected) style = chosen;
      else if (!view.entries[index].counts) style = earlier;
    }
    buffer.set_style(term::Rect{list.x, y, w, 1}, style);
    buffer.set_stringn(list.x, y, text, w, style);
  }

  const auto rule_y = static_cast<std::uint16_t>(work.y + work.height - 3);
  std::string rule;
  for (std::uint16_t i = 0; i < w; ++i) rule += "\u2500";
  buffer.set_string(work.x, rule_y, rule, theme_style(theme.dialog_border));
  buffer.set_string(work.x, static_cast<std::uint16_t>(rule_y + 1), pad_or_cut_to_width(change_line, w), styles.muted);
  buffer.set_string(work.x, static_cast<std::uint16_t>(rule_y + 2), pad_or_cut_to_width(keys_line, w), styles.muted);
}

}  // namespace quendral
