/*
 * Turns the Settings screen's rows into styled lines of text for a region of a given width.
 * settings_rows_lines walks the rows once, picks a layout by row kind, and records which line
 * holds the cursor and where the text cursor stands. Setting rows get their tick box from
 * setting_tick_state and their value from setting_value_text, and most two-column rows go through
 * settings_row_lines, which wraps or cuts the label. Colours come from settings_styles, worked out
 * from the theme beforehand. Widths are counted in terminal columns, not bytes, so text is
 * measured with text_width before it is placed.
 */
#include "app/settings/settings_lines.h"

#include <algorithm>
#include <cmath>

#include "app/settings/setting_choices.h"
#include "app/settings/setting_editors.h"
#include "app/settings/settings_rows.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/ui/text_fit.h"
#include "app/ui/theme_style.h"
#include "app/settings/config_values.h"
#include "core/config/config_tree.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }

std::string cut(std::string_view text, std::size_t width) { return pad_or_cut_to_width(text, width); }

// A mark counts only with its trailing blank, so a label that merely begins with "!" is not taken
// for a marked one.
bool starts_with_mark(std::string_view rest) {
  for (std::string_view mark : {"! ", "\u00b7 ", "\u2713 ", "\u2717 "})
    if (rest.starts_with(mark)) return true;
  return false;
}

// Lists are written by recursion, so nested lists work. A value that matches none of the tests,
// such as a map, comes out as "{}" whatever it holds.
std::string value_as_json(const SettingValue& value) {
  if (value.is_null()) return "null";
  if (value.is_bool()) return value.as_bool() ? "true" : "false";
  if (value.is_unsigned()) return std::to_string(value.as_unsigned());
  if (value.is_signed()) return std::to_string(value.as_signed());
  if (value.is_float()) return setting_number_text(value.as_float());
  if (value.is_text()) return "\"" + value.as_text() + "\"";
  if (value.is_list()) {
    std::string out = "[";
    // The opening bracket makes the size 1, so the first item gets no comma and later ones do: 1
    // and true give "[1,true]".
    for (const SettingValue& item : value.as_list()) out += (out.size() > 1 ? "," : "") + value_as_json(item);
    return out + "]";
  }
  return "{}";
}

// Gives nothing for a value that is not a number, which lets setting_value_text fall back to the
// JSON form.
std::optional<double> number_of(const SettingValue& value) {
  if (value.is_unsigned()) return static_cast<double>(value.as_unsigned());
  if (value.is_signed()) return static_cast<double>(value.as_signed());
  if (value.is_float()) return value.as_float();
  return std::nullopt;
}

// Returns a reference into the map, valid as long as the map is. The static null value gives a
// missing name something lasting to refer to, so callers need no separate check.
const SettingValue& value_of(const SettingValue::Map& values, std::string_view name) {
  static const SettingValue none;
  auto it = values.find(std::string(name));
  return it == values.end() ? none : it->second;
}

std::string_view status_kind_name(StatusLineKind kind) {
  static constexpr std::string_view kNames[] = {"Names", "Text", "Meaning", "Ask", "Tika", "Whisper"};
  return kNames[static_cast<std::size_t>(kind)];
}

// Whether a row in `lit` stands out from the rows in `plain` around it:
// its background differs clearly (by an eighth of a colour channel at
// least; a colour of the terminal's own by being another one).
bool stands_out(const term::Style& lit, const term::Style& plain) {
  auto apart = [](const std::optional<term::Color>& a, const std::optional<term::Color>& b) {
    const term::Color x = a.value_or(term::Color::reset());
    const term::Color y = b.value_or(term::Color::reset());
    // Channel gaps mean something only between two RGB colours. If either is a named or terminal
    // colour, the two are apart as soon as they are unequal; a missing background counts as the
    // terminal's own.
    if (x.kind != term::Color::Kind::Rgb || y.kind != term::Color::Kind::Rgb) return !(x == y);
    auto gap = [](std::uint8_t p, std::uint8_t q) { return p > q ? p - q : q - p; };
    // The largest gap in one channel decides. Backgrounds 40,40,40 and 40,40,72 differ by 32 and
    // stand apart; with 71 in place of 72 the gap is 31 and they do not.
    return std::max({gap(x.a, y.a), gap(x.g, y.g), gap(x.b, y.b)}) >= 32;
  };
  return apart(lit.bg, plain.bg);
}

// The style of the row under the cursor: the theme's input colours where
// they stand out from the dialog, else the panels' cursor, else the
// dialog's colours the other way round.
term::Style selection_style(const Theme& theme, const term::Style& base) {
  const term::Style input = theme_style(theme.dialog_input);
  if (stands_out(input, base)) return input;
  const term::Style cursor = theme_style(theme.cursor);
  if (stands_out(cursor, base)) return cursor;
  // Swapping changes nothing when base sets neither colour, since both then count as the
  // terminal's own. The Reversed modifier added at the end marks the row in that case.
  term::Style reversed = base;
  reversed.fg = base.bg;
  reversed.bg = base.fg;
  if (stands_out(reversed, base)) return reversed;
  reversed.with(term::Modifier::Reversed);
  return reversed;
}

}  // namespace

SettingsStyles settings_styles(const Theme& theme) {
  SettingsStyles s;
  s.base = theme_style(theme.dialog);
  // Needs s.base filled in first, because the selection is chosen by how far it stands out from
  // it.
  s.selection = selection_style(theme, s.base);
  const term::Style header = theme_style(theme.header);
  s.heading = term::Style{};
  s.heading.fg = header.fg ? header.fg : std::optional<term::Color>(term::Color::reset());
  // Headings take only their text colour from the theme's header; the background is the dialog's,
  // so a heading does not show as a band of another colour.
  s.heading.bg = s.base.bg;
  s.heading.with(term::Modifier::Bold);
  s.border = theme_style(theme.dialog_border);
  // The border's own background is dropped for the dialog's, and where the dialog has none it is
  // set to the terminal's explicitly rather than left unset.
  s.border.bg = s.base.bg ? s.base.bg : std::optional<term::Color>(term::Color::reset());
  s.hint_keys = s.base;
  s.hint_keys.with(term::Modifier::Dim);
  s.error = term::Style{};
  s.error.fg = term::Color::named(term::NamedColor::Red);
  s.error.bg = s.base.bg;
  if (theme.dialog.bold) s.error.with(term::Modifier::Bold);
  return s;
}

// Returns one line, or several when the label wraps. The cell, one blank and the value column
// together fill wr: with wr 60 and lw 30 that is 29 + 1 + 30.
std::vector<std::string> settings_row_lines(std::size_t wr, std::size_t lw, std::string_view label,
                                            std::string_view value) {
  // Without a value the label may use the whole region. This is why setting_value_text returns an
  // empty string for settings that are shown by their tick alone.
  const std::size_t column = value.empty() ? wr : lw;
  const std::size_t cell = column > 0 ? column - 1 : 0;
  const std::size_t value_width = wr > column ? wr - column : 0;
  // The indent is the column where the label's words start, so wrapped lines align under the words
  // and not under the box or mark. " [x] " gives 5; one blank followed by a tick mark and a blank
  // gives 3.
  std::size_t indent = 0;
  if (label.starts_with(" [x] ") || label.starts_with(" [ ] ")) {
    indent = 5;
  } else {
    while (indent < label.size() && label[indent] == ' ') ++indent;
    std::string_view rest = label.substr(indent);
    if (starts_with_mark(rest)) indent += text_width(rest.substr(0, rest.find(' ') + 1));
  }
  // Wrapping needs a label at least as wide as its column and 8 columns of room after the indent.
  // With lw 30 and indent 5 the room is 24, so a 30-column label wraps; with lw 12 the room is 6
  // and the label is cut.
  const std::size_t room = cell > indent ? cell - indent : 0;
  if (text_width(label) < column || room < 8)
    return {cut(label, cell) + " " + cut(value, value_width)};
  // The indent's bytes: the columns counted above, taken from the label's start.
  std::size_t indent_bytes = 0;
  // Columns and bytes differ here: a blank, a tick mark and a blank take 3 columns but 5 bytes, as
  // the mark is 3 bytes in UTF-8. Using the indent as a byte count would split the mark.
  for (std::size_t columns = 0; indent_bytes < label.size() && columns < indent;) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the step goes past them to the
    // start of the next one.
    std::size_t next = indent_bytes + 1;
    while (next < label.size() && (static_cast<unsigned char>(label[next]) & 0xC0) == 0x80) ++next;
    columns += text_width(label.substr(indent_bytes, next - indent_bytes));
    indent_bytes = next;
  }
  const std::string head(label.substr(0, indent_bytes));
  std::vector<std::string> pieces = wrap_to_width(label.substr(indent_bytes), room);
  // Keeps pieces[0] valid below when wrapping returns nothing, for example for a label that is all
  // indent.
  if (pieces.empty()) pieces.emplace_back();
  std::vector<std::string> out;
  out.push_back(cut(head + pieces[0], cell) + " " + cut(value, value_width));
  // The value stands on the first line only; later lines fill its column with blanks so that the
  // row's background covers the full width.
  for (std::size_t i = 1; i < pieces.size(); ++i) out.push_back(cut(spaces(indent) + pieces[i], cell) + " " + spaces(value_width));
  return out;
}

// Decides whether a setting has a box at all. "none" is not the same as "off": the row is then
// drawn with five blanks in place of the box.
TickState setting_tick_state(std::string_view name, const SettingValue& value) {
  // Comes before the other tests, so a setting with a number range has no box whatever its value
  // is.
  if (number_range(name)) return TickState::none;
  // This setting and meaning_device hold text yet show as a tick. Exactly one word means on; other
  // text, or a missing value, means off.
  if (name == "search_cloud")
    return value.is_text() && value.as_text() == "all" ? TickState::on : TickState::off;
  if (name == "meaning_device")
    return value.is_text() && value.as_text() == "cpu" ? TickState::on : TickState::off;
  if (value.is_bool()) return value.as_bool() ? TickState::on : TickState::off;
  return TickState::none;
}

// The tests run from the most specific to the most general: a pick from a list, then the editor
// kind, then plain text. A value whose type does not fit its editor is shown as JSON instead of
// being hidden.
std::string setting_value_text(std::string_view name, const Config& config, const SettingValue& value) {
  // Every row of a setting is drawn on every frame: a value picked from a
  // list is named by its entry alone, the list is not made.
  if (setting_picks_from_choices(name, value)) {
    if (!value.is_text()) return value_as_json(value);
    // A stored value that has no entry label is shown as it is stored.
    return setting_choice_label(name, config, value.as_text()).value_or(value.as_text());
  }
  const SettingEditorKind kind = setting_editor_kind(name, config, value);
  if (std::holds_alternative<editor_kind::Toggle>(kind) || std::holds_alternative<editor_kind::FixedChoices>(kind))
    return std::string();
  if (const auto* number = std::get_if<editor_kind::Number>(&kind)) {
    // The stored number is divided by the editor's scale for display: with a scale of 1000, a
    // stored 1500 is shown as 1.5.
    if (auto n = number_of(value)) return setting_number_text(*n / number->scale);
    return value_as_json(value);
  }
  // A list value comes here even if its editor is of another kind, and a list editor may hold
  // plain text, which is returned unchanged.
  if (std::holds_alternative<editor_kind::List>(kind) || value.is_list()) {
    if (value.is_text()) return value.as_text();
    if (!value.is_list()) return value_as_json(value);
    std::string out;
    for (const SettingValue& item : value.as_list())
      if (item.is_text()) out += (out.empty() ? "" : ", ") + item.as_text();
    // Tests the list itself, not the joined text: a list holding nothing but non-text items gives
    // an empty string, not one of these messages.
    if (value.as_list().empty())
      return tr(name == "text_roots" ? "settings.search_roots_home" : "settings.search_names_only_none");
    return out;
  }
  if (!value.is_text()) return value_as_json(value);
  if (value.as_text().empty()) {
    if (name == "editor") return "$EDITOR";
    if (name == "viewer") return tr("setting.viewer.empty");
  }
  return value.as_text();
}

std::size_t area_column_width() {
  std::size_t widest = 0;
  // The bound is written out, so an area added to SettingsArea is measured only once this number
  // is raised with it.
  for (std::uint8_t a = 0; a < 7; ++a)
    widest = std::max(widest, text_width(render(settings_area_label(static_cast<SettingsArea>(a)))));
  return widest;
}

std::string progress_text(std::uint64_t done, std::uint64_t total) {
  // These starting values stand when total is 0: a full bar and 100 %, with no division by zero.
  std::uint64_t full = 10, percent = 100;
  if (total > 0) {
    // A done count above total is clamped to it. Both results round down: 1 of 3 gives 3 cells and
    // 33 %, and 999 of 1000 gives 9 cells and 99 %, so 100 % waits for the end.
    const std::uint64_t d = std::min(done, total);
    full = d * 10 / total;
    percent = std::min<std::uint64_t>(d * 100 / total, done < total ? 99 : 100);
  }
  std::string bar;
  for (std::uint64_t i = 0; i < 10; ++i) bar += i < full ? "\u2588" : "\u2591";
  return " " + bar + " " + std::to_string(percent) + " %";
}

std::string step_buttons(std::optional<SettingsStep> first, std::optional<SettingsStep> second) {
  std::string out;
  if (first) out += " [" + render(settings_step_label(*first)) + "]";
  // A second step without a first one is not shown.
  if (first && second) out += " [" + render(settings_step_label(*second)) + "]";
  return out;
}

RowsLines settings_rows_lines(const App& app, const SettingsScreen& screen, const std::vector<SettingsRow>& rows,
                              std::size_t wr, std::size_t lw, const SettingsStyles& styles) {
  const Config& config = app.looks().config;
  const auto kept_values = config_values(config);
  // Refers into what kept_values points to, so kept_values has to stay in scope for the whole
  // loop.
  const SettingValue::Map& values = *kept_values;
  // The cursor row is highlighted here only while no row is being edited. During an edit, the
  // branches for typing, picking and lists choose their own highlighted line.
  const bool browsing = std::holds_alternative<edit::Browse>(screen.edit) ||
                        std::holds_alternative<edit::ConfirmChanges>(screen.edit);
  const std::size_t vw = wr > lw ? wr - lw : 0;
  RowsLines out;
  auto add = [&](std::string text, const term::Style& style) { out.lines.push_back({std::move(text), style}); };
  auto button = [&](const std::string& text, const term::Style& style) { add(cut(" [ " + text + " ]", wr), style); };

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const SettingsRow& row = rows[i];
    const bool at_cursor = i == screen.cursor;
    const term::Style& style = at_cursor && browsing ? styles.selection : styles.base;
    // A heading that is not the first row puts a blank line before its title, so the cursor line
    // is one further down. This must match the blank line added in the Heading case.
    if (at_cursor) out.cursor_line = out.lines.size() + (row.kind == RowKind::Heading && i > 0 ? 1 : 0);
    auto two_columns = [&](std::string_view label, std::string_view value) {
      for (std::string& text : settings_row_lines(wr, lw, label, value)) add(std::move(text), style);
    };
    switch (row.kind) {
      case RowKind::Heading:
        if (i > 0) add(std::string(), styles.base);
        add(cut(row.title, wr), styles.heading);
        break;
      case RowKind::StatusLine: {
        // A StatusLine row must carry a status, as it is read without a check; the same holds for
        // the disk entry and the setting of their row kinds.
        const StatusLine& s = *row.status;
        const std::string progress = s.progress ? progress_text(s.progress->first, s.progress->second) : "";
        // With detail on and an advice that has an action, its button replaces the step buttons.
        const std::string actions = s.detail && s.advice && s.advice->action_label
                                        ? " ! [" + *s.advice->action_label + "]"
                                        : step_buttons(s.step, s.second_step);
        // The fixed part is a blank, the 9-column label and another blank, 11 in all. With wr 60
        // and a 16-column progress text, 27 columns are used and the text gets 33, so progress and
        // buttons end at the right edge.
        const std::size_t used = 10 + text_width(progress) + text_width(actions) + 1;
        add(" " + cut(s.label, 9) + " " + cut(s.text, wr > used ? wr - used : 0) + progress + actions, style);
        (void)status_kind_name;
        break;
      }
      case RowKind::LevelChoice: {
        // Indexed by row.number, which must be 0 to 3 in this order; the same number is compared
        // with the current level to place the dot.
        static constexpr std::string_view kLevels[] = {"names", "text", "meaning", "ask"};
        const auto level = current_find_level(config.search);
        const std::string mark = level == row.number ? "(\u2022)" : "( )";
        add(cut(" " + mark + " " + tr("settings.level." + std::string(kLevels[row.number])), wr), style);
        break;
      }
      case RowKind::SetUpButton: button(tr("setup.open"), style); break;
      case RowKind::Background:
        add(cut((screen.autostart_present ? " [x] " : " [ ] ") + tr("setup.service_on"), wr), style);
        break;
      case RowKind::Line: {
        std::string value = row.value;
        // Paths are shortened by cut_start_to_width before the general cut in settings_row_lines;
        // other values are left to that cut.
        if (value.starts_with('/') || value.starts_with('~')) value = cut_start_to_width(value, vw > 0 ? vw : 0);
        two_columns(" " + row.title, value);
        break;
      }
      case RowKind::Summary: {
        // The label's column is as wide as the area column's: the leading
        // blank, the longest label and a blank before the summary.
        const std::size_t label = std::max<std::size_t>(14, area_column_width()) + 2;
        const std::string head = cut(" " + render(settings_area_label(row.area)), label);
        add(head + cut(row.title, wr > label ? wr - label : 0), at_cursor && browsing ? styles.selection : style);
        break;
      }
      case RowKind::NewsEntry: two_columns(" " + row.title, row.value); break;
      case RowKind::Notice: add(cut(" \u2022 " + row.title, wr), style); break;
      case RowKind::GuideAgain: button(tr("guide.show_again"), style); break;
      case RowKind::KeysConfig: button(tr("settings.keys_change"), style); break;
      case RowKind::SearchTool: two_columns((row.flag ? " \u2713 " : " \u2717 ") + row.title, row.value); break;
      case RowKind::Advice: {
        // A problem is marked "!" and drawn as one, a suggestion "·"; the
        // button names what Enter does.
        const bool tip = row.advice && row.advice->second_flag;
        const std::string action =
            " [" + (row.advice && row.advice->action_label ? *row.advice->action_label : tr("setup.open")) + "]";
        // The button's width is taken off before the title is cut, so a long title cannot push the
        // button out: with wr 50 and a 12-column button the title gets 38.
        const std::size_t aw = text_width(action);
        add(cut(std::string(tip ? " \u00b7 " : " ! ") + row.title, wr > aw ? wr - aw : 0) + action,
            tip || (at_cursor && browsing) ? style : styles.error);
        break;
      }
      case RowKind::Model: two_columns(" " + row.id, row.value); break;
      case RowKind::DeleteUnused:
        button(tr("models.delete_unused", {{"size", format_size_with_units(row.size)}}), style);
        break;
      case RowKind::DiskEntry: {
        const DiskUseEntry& d = *row.disk;
        std::string size = format_size_with_units(d.size);
        // The name takes a third of the region, at most 28 columns: 20 for wr 60, 28 for wr 90.
        // Blanks before the size pad it to 9 columns, so sizes line up on the right.
        std::string text = " " + cut(d.name, std::min<std::size_t>(28, wr / 3)) + " " +
                           spaces(text_width(size) < 9 ? 9 - text_width(size) : 0) + size + "  " + d.cost +
                           (d.in_use ? " \u00b7 " + tr("models.in_use") : std::string());
        add(cut(text, wr), style);
        break;
      }
      case RowKind::DiskOption: {
        // Number 0 stands for the models option and any other number for the outside one; the
        // label below uses the same test, so box and text stay together.
        const bool ticked = row.number == 0 ? screen.disk_also_models : screen.disk_also_outside;
        add(cut(std::string(" ") + (ticked ? "[x]" : "[ ]") + " " +
                    tr(row.number == 0 ? "disk.also_models" : "disk.also_outside",
                       {{"size", format_size_with_units(row.size)}}),
                wr),
            style);
        break;
      }
      case RowKind::ClearAll:
        button(tr("disk.clear_all", {{"size", format_size_with_units(row.size)}}), style);
        break;
      case RowKind::HistoryServer:
        two_columns(" " + row.id, "[" + tr("settings.history_server_forget") + "]");
        break;
      case RowKind::PreviewTool: {
        // The flag marks a problem here, while on a SearchTool row it gives the tick. A flagged
        // tool is drawn as an error except under the cursor, where the row's usual style wins.
        const term::Style& tool_style = row.flag && !at_cursor ? styles.error : style;
        for (std::string& text : settings_row_lines(wr, lw, (row.flag ? " \u2717 " : " \u2713 ") + row.title, row.value))
          add(std::move(text), tool_style);
        break;
      }
      case RowKind::Engine: {
        // row.number is an index into screen.engines, so the rows must have been built from the
        // same engine list that is drawn now.
        const EngineEntry& e = screen.engines[row.number];
        std::string value = e.found ? e.found->string()
                            : e.install_hint ? tr("install.with") + " " + *e.install_hint
                                             : tr("chess.engine_not_found");
        two_columns(std::string(" ") + (e.selected ? "(\u2022)" : "( )") + " " + e.name, value);
        break;
      }
      case RowKind::EngineTest: button(tr(screen.engine_job ? "chess.engine_testing" : "chess.engine_test"), style); break;
      case RowKind::EngineOption: {
        const auto* typing = at_cursor ? std::get_if<edit::OptionTyping>(&screen.edit) : nullptr;
        if (!typing) {
          two_columns("     " + row.id, row.value);
          break;
        }
        // One column of the value is kept free for the text cursor. With lw 30 and vw 20 the text
        // takes at most 19 columns, so the cursor stands at column 49 at most, the last of a
        // 50-column region.
        const std::string kept = cut_start_to_width(typing->buffer, vw > 0 ? vw - 1 : 0);
        term::Style typed = styles.selection;
        if (screen.replace_on_type) typed.with(term::Modifier::Reversed);
        add(cut("     " + row.id, lw > 0 ? lw - 1 : 0) + " " + cut(kept, vw), typed);
        out.text_cursor_column = lw + text_width(kept);
        break;
      }
      case RowKind::EngineReset: button(tr("chess.engine_reset"), style); break;
      case RowKind::Setting: {
        const std::string_view name = row.setting->name;
        // A setting missing from the values gives null here, and its row is still drawn.
        const SettingValue& value = value_of(values, name);
        const TickState tick = setting_tick_state(name, value);
        // The three prefixes are all five columns wide, so labels line up with or without a box
        // and settings_row_lines finds an indent of 5 for each.
        const std::string label = std::string(tick == TickState::on ? " [x] " : tick == TickState::off ? " [ ] " : "     ") +
                                  render(setting_label(name));
        // Three kinds of edit replace the usual row and leave the switch by themselves; in any
        // other state the row is drawn as label and value below.
        if (at_cursor) {
          if (const auto* typing = std::get_if<edit::Typing>(&screen.edit)) {
            const std::string kept = cut_start_to_width(typing->buffer, vw > 0 ? vw - 1 : 0);
            term::Style typed = styles.selection;
            if (screen.replace_on_type) typed.with(term::Modifier::Reversed);
            add(cut(label, lw > 0 ? lw - 1 : 0) + " " + cut(kept, vw), typed);
            out.text_cursor_column = lw + text_width(kept);
            break;
          }
          if (const auto* picking = std::get_if<edit::Picking>(&screen.edit)) {
            // While picking, the label turns into a heading and the choices follow as lines of
            // their own, so this one row takes several lines.
            add(cut(label, wr), styles.heading);
            const SettingEditorKind kind = setting_editor_kind(name, config, value);
            if (const auto* choices = std::get_if<editor_kind::Choices>(&kind))
              for (std::size_t c = 0; c < choices->choices.size(); ++c) {
                const Choice& choice = choices->choices[c];
                const bool lit = c == picking->index;
                // Replaces the cursor line set at the top of the loop, so that it follows the lit
                // choice and not the label.
                if (lit) out.cursor_line = out.lines.size();
                // An entry with this value is a heading inside the list. It still counts in the
                // index, so it is drawn as selected if the index stands on it.
                if (choice.value == kHeadChoice) {
                  add(cut("   " + choice.label, wr), lit ? styles.selection : styles.heading);
                  continue;
                }
                // The dot shows the stored value, while the highlight shows the entry under the
                // cursor; they differ until a new choice is kept. Entries whose value begins with
                // the \x01 character get blanks instead of a circle.
                const std::string mark = value.is_text() && value.as_text() == choice.value ? "(\u2022)"
                                         : choice.value.starts_with('\x01')                 ? "   "
                                                                                           : "( )";
                add(cut("     " + mark + " " + choice.label, wr), lit ? styles.selection : styles.base);
              }
            break;
          }
          if (const auto* list = std::get_if<edit::ListEdit>(&screen.edit)) {
            add(cut(label, wr), styles.heading);
            // Counts the text items drawn, not positions in the list, and list->index is compared
            // with this count. For "a", 5, "b" the 5 is skipped and "b" is number 1.
            std::size_t n = 0;
            if (value.is_list())
              for (const SettingValue& item : value.as_list()) {
                if (!item.is_text()) continue;
                if (n == list->index) out.cursor_line = out.lines.size();
                // The 7 columns are five blanks, the minus sign and a blank.
                add(cut("     \u2212 " + cut_start_to_width(item.as_text(), wr > 7 ? wr - 7 : 0), wr),
                    n == list->index ? styles.selection : styles.base);
                ++n;
              }
            const std::string prefix = "     + " + tr("settings.search_add") + ": ";
            // Leaves one column for the text cursor: with wr 60 and a 12-column prefix the input
            // gets 47, and the cursor stands at column 59 at most.
            const std::size_t room = wr > text_width(prefix) + 1 ? wr - text_width(prefix) - 1 : 0;
            const std::string kept = cut_start_to_width(list->input, room);
            // An index past the last drawn item means the input line, the only place in a list
            // edit where the text cursor is set. An empty list has n 0, so it always lands here.
            if (list->index >= n) {
              out.cursor_line = out.lines.size();
              out.text_cursor_column = text_width(prefix) + text_width(kept);
            }
            add(prefix + cut(kept, wr > text_width(prefix) ? wr - text_width(prefix) : 0), styles.selection);
            break;
          }
        }
        two_columns(label, setting_value_text(name, config, value));
        break;
      }
    }
  }
  return out;
}

}  // namespace quendral
