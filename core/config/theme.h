#pragma once
// Colour themes: the colours of each screen role, the 33 built-in themes
// (presets), the choice of the theme in use by name, and the readers of
// `[themes.<name>]` tables of config.toml.

#include <array>
#include <cstddef>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/config/reader_value.h"

namespace quendral {

// The colours of one role. Colour texts are kept exactly as written and only
// interpreted when drawn; an empty text sets no colour.
struct Style {
  std::string fg;
  std::string bg;
  bool bold = false;
  bool operator==(const Style&) const = default;
};

constexpr std::size_t kThemeRoleCount = 31;

// A colour theme. `look` and `crt` serve the desktop edition, which shares
// config.toml; they are read, kept and written back, never drawn here.
// A default-made Theme is the built-in "nc" theme.
struct Theme {
  std::string look = "dos";
  bool crt = false;
  Style panel{"#55ffff", "#0000aa", false};
  Style border{"#55ffff", "#0000aa", false};
  Style header{"#ffff55", "#0000aa", true};
  Style directory{"#ffffff", "#0000aa", true};
  Style executable{"#55ff55", "#0000aa", false};
  Style hidden{"#00aaaa", "#0000aa", false};
  Style symlink{"#ff55ff", "#0000aa", false};
  Style cursor{"#000000", "#00aaaa", false};
  Style marked{"#ffff55", "#0000aa", true};
  Style marked_cursor{"#ffff55", "#00aaaa", true};
  Style status{"#55ffff", "#0000aa", false};
  Style keybar_num{"#ffffff", "#000000", false};
  Style keybar_label{"#000000", "#00aaaa", false};
  Style cmdline{"#aaaaaa", "#000000", false};
  Style dialog{"#000000", "#aaaaaa", false};
  Style dialog_border{"#ffffff", "#aaaaaa", false};
  Style dialog_input{"#000000", "#00aaaa", false};
  Style git_branch{"#ff55ff", "#0000aa", true};
  Style git_modified{"#ffff55", "#0000aa", false};
  Style git_added{"#55ff55", "#0000aa", false};
  Style git_untracked{"#ff5555", "#0000aa", false};
  Style git_deleted{"#aa0000", "#0000aa", false};
  Style git_renamed{"#5555ff", "#0000aa", false};
  Style git_conflict{"#ff5555", "#0000aa", true};
  Style git_ignored{"#555555", "#0000aa", false};
  Style search_hit{"#ffff55", "", true};
  Style accent{"#ffff55", "#0000aa", false};
  Style sidebar{"#55ffff", "#0000aa", false};
  Style tab{"#00aaaa", "#0000aa", false};
  Style tab_active{"#000000", "#00aaaa", false};
  Style preview{"#55ffff", "#0000aa", false};

  bool operator==(const Theme&) const = default;
};

// The role names in field order: "panel" first, "preview" last.
extern const std::array<std::string_view, kThemeRoleCount> kThemeRoleNames;

using ThemeRole = std::pair<std::string_view, const Style*>;
// The 31 roles of `theme` by name, in field order; the pointers live as long
// as `theme`.
std::array<ThemeRole, kThemeRoleCount> theme_roles(const Theme& theme);
// The role called `name` (exact), or nullptr.
const Style* theme_role(const Theme& theme, std::string_view name);
Style* theme_role(Theme& theme, std::string_view name);

// Slot 0 is the look; slots 1..16 are colours (main background, status
// background, dialog background, main text, dim text, panel border, accent,
// cursor background, cursor text, folders, red, green, yellow, blue, magenta,
// search hits).
using ThemePalette = std::array<std::string_view, 17>;
// A theme whose roles take their colours from the palette's slots; `crt` is
// set exactly when the look is "crt", and `accent` is bold on a dark main
// background.
Theme build_theme_from_colour_table(const ThemePalette& palette);

// One built-in theme: its name (the value of the `theme` keys), the catalog
// key of its group, and the builder that makes a new copy of it.
struct ThemePreset {
  std::string_view name;
  std::string_view group;
  Theme (*build)();
};

// The 33 built-in themes in the order in which they are offered.
std::span<const ThemePreset> theme_presets();
// Just their names, in the same order.
std::array<std::string_view, 33> theme_preset_names();
bool is_theme_preset_name(std::string_view name);
// The catalog key of a preset's label: "theme." and its name.
std::string theme_label_key(std::string_view name);
// The group heading of the user's own themes.
inline constexpr std::string_view kOwnThemeGroup = "theme.group.own";

// The built-in "nc" theme, also the base of every theme read from the file
// and the theme used when a name names no theme.
Theme theme_preset_nc();

// The themes of a configuration, ordered by name byte for byte.
using ThemeMap = std::map<std::string, Theme, std::less<>>;

// Adds every preset whose name the map does not hold yet; a theme of the
// user's under a preset's name stays and the preset is dropped.
void add_preset_themes(ThemeMap& themes);

// The theme that a `theme` key naming `name` selects: the entry of that exact
// name, or a fresh "nc" when there is none.
Theme theme_for_name(const ThemeMap& themes, std::string_view name);

// Readers of config.toml values. A theme table is completed from the built-in
// "nc" theme; a role that the table names is taken whole, its missing
// colours empty and its missing `bold` false. Unknown keys are passed over.
ReadResult<Style> read_style(const ReaderValue& value);
ReadResult<Theme> read_theme(const ReaderValue& value);
// The value of the `themes` key: a table of theme name to theme table. The
// names go in front of the key path of a problem; the caller adds `themes`.
ReadResult<ThemeMap> read_theme_map(const ReaderValue& value);

}  // namespace quendral
