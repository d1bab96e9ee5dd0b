#pragma once
// The lines of the Settings screen's rows: what each kind of row shows in
// the rows region, the tick boxes and value texts of settings, the progress
// bars and step buttons of status lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_screen.h"
#include "app/term/style.h"
#include "core/config/config.h"

namespace quendral {

struct SettingsStyles {
  term::Style base, selection, heading, border, hint_keys, error;
};
SettingsStyles settings_styles(const Theme& theme);

struct SettingsLine {
  std::string text;  // exactly as wide as the region, or narrower
  term::Style style;
};

// A two-column row: the label wraps under itself when it is too wide for its
// column and leaves room enough; otherwise it is cut.
std::vector<std::string> settings_row_lines(std::size_t region_width, std::size_t label_width, std::string_view label,
                                            std::string_view value);

enum class TickState : std::uint8_t { none, off, on };
TickState setting_tick_state(std::string_view name, const SettingValue& value);

std::string setting_value_text(std::string_view name, const Config& config, const SettingValue& value);

// " " + ten cells + " " + percent + " %".
std::string progress_text(std::uint64_t done, std::uint64_t total);

// The widest of the seven area labels.
std::size_t area_column_width();

std::string step_buttons(std::optional<SettingsStep> first, std::optional<SettingsStep> second);

// The lines of every row in order, and the index of the cursor line; the
// text cursor's column when a typed value has it.
struct RowsLines {
  std::vector<SettingsLine> lines;
  std::size_t cursor_line = 0;
  std::optional<std::size_t> text_cursor_column;  // from the region's start
};
RowsLines settings_rows_lines(const App& app, const SettingsScreen& screen, const std::vector<SettingsRow>& rows,
                              std::size_t region_width, std::size_t label_width, const SettingsStyles& styles);

}  // namespace quendral
