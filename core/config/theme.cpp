/*
 * Builds themes from palettes, finds their roles by name, and reads themes from parsed config.toml
 * values. The kRoles table drives all of this: it ties a role's name to its Theme member and to
 * the palette slots of its colours, so lookup, building and reading agree on names and order.
 * Reading starts from the "nc" theme and replaces whole roles, while add_preset_themes fills a map
 * with the built-in themes that it lacks. That step keeps one piece of shared state, a set of
 * built presets made on the second request.
 */
#include "core/config/theme.h"

#include <atomic>

#include "core/config/color.h"
#include "core/config/value_record.h"

namespace quendral {
namespace {

// Each role with the palette slots of its colours (0 for "no colour") and its
// fixed boldness; `accent`'s boldness depends on the main background instead.
struct RoleSlots {
  std::string_view name;
  Style Theme::*member;
  // Has to be 1 to 16: the builder copies this slot without a test for 0, and slot 0 holds the
  // look.
  int fg_slot;
  int bg_slot;
  bool bold;
};

// The order is that of the fields in Theme, and theme_roles, kThemeRoleNames and the theme reader
// all count by it. A new role needs a row here, a member in Theme and a higher kThemeRoleCount; a
// missing row would leave an empty name and a null member pointer at the end.
constexpr std::array<RoleSlots, kThemeRoleCount> kRoles{{
    {"panel", &Theme::panel, 4, 1, false},
    {"border", &Theme::border, 6, 1, false},
    {"header", &Theme::header, 5, 1, false},
    {"directory", &Theme::directory, 10, 1, false},
    {"executable", &Theme::executable, 12, 1, false},
    {"hidden", &Theme::hidden, 5, 1, false},
    {"symlink", &Theme::symlink, 15, 1, false},
    {"cursor", &Theme::cursor, 9, 8, false},
    {"marked", &Theme::marked, 13, 1, true},
    {"marked_cursor", &Theme::marked_cursor, 13, 8, true},
    {"status", &Theme::status, 5, 2, false},
    {"keybar_num", &Theme::keybar_num, 5, 2, false},
    {"keybar_label", &Theme::keybar_label, 4, 3, false},
    {"cmdline", &Theme::cmdline, 4, 2, false},
    {"dialog", &Theme::dialog, 4, 3, false},
    {"dialog_border", &Theme::dialog_border, 7, 3, false},
    {"dialog_input", &Theme::dialog_input, 4, 1, false},
    {"git_branch", &Theme::git_branch, 15, 1, true},
    {"git_modified", &Theme::git_modified, 13, 1, false},
    {"git_added", &Theme::git_added, 12, 1, false},
    {"git_untracked", &Theme::git_untracked, 11, 1, false},
    {"git_deleted", &Theme::git_deleted, 11, 1, false},
    {"git_renamed", &Theme::git_renamed, 14, 1, false},
    {"git_conflict", &Theme::git_conflict, 11, 1, true},
    {"git_ignored", &Theme::git_ignored, 5, 1, false},
    {"search_hit", &Theme::search_hit, 16, 0, true},
    {"accent", &Theme::accent, 1, 7, false},
    {"sidebar", &Theme::sidebar, 4, 2, false},
    {"tab", &Theme::tab, 5, 2, false},
    {"tab_active", &Theme::tab_active, 4, 1, false},
    {"preview", &Theme::preview, 4, 2, false},
}};

constexpr std::array<std::string_view, kThemeRoleCount> role_names() {
  std::array<std::string_view, kThemeRoleCount> out{};
  for (std::size_t i = 0; i < kRoles.size(); ++i) out[i] = kRoles[i].name;
  return out;
}

const RoleSlots* find_role(std::string_view name) {
  for (const auto& r : kRoles)
    if (r.name == name) return &r;
  return nullptr;
}

}  // namespace

// Computed from constants alone, so the names are already in place when other static objects are
// initialised.
const std::array<std::string_view, kThemeRoleCount> kThemeRoleNames = role_names();

std::array<ThemeRole, kThemeRoleCount> theme_roles(const Theme& theme) {
  std::array<ThemeRole, kThemeRoleCount> out;
  for (std::size_t i = 0; i < kRoles.size(); ++i) out[i] = {kRoles[i].name, &(theme.*kRoles[i].member)};
  return out;
}

const Style* theme_role(const Theme& theme, std::string_view name) {
  const RoleSlots* r = find_role(name);
  return r ? &(theme.*r->member) : nullptr;
}

Style* theme_role(Theme& theme, std::string_view name) {
  const RoleSlots* r = find_role(name);
  return r ? &(theme.*r->member) : nullptr;
}

Theme build_theme_from_colour_table(const ThemePalette& palette) {
  Theme t;
  t.look = std::string(palette[0]);
  t.crt = palette[0] == "crt";
  for (const auto& r : kRoles) {
    Style& s = t.*r.member;
    s.fg = std::string(palette[r.fg_slot]);
    // Slot 0 would otherwise copy the look into the background; search_hit relies on this to have
    // none.
    s.bg = r.bg_slot == 0 ? std::string() : std::string(palette[r.bg_slot]);
    s.bold = r.bold;
  }
  const auto background = colour_rgb(palette[1]);
  // Has to follow the loop, which gives accent the table's false. A main background that
  // colour_rgb cannot turn into a colour leaves it not bold.
  t.accent.bold = background && is_dark_colour(*background);
  return t;
}

Theme theme_preset_nc() { return Theme{}; }

std::array<std::string_view, 33> theme_preset_names() {
  std::array<std::string_view, 33> out{};
  auto presets = theme_presets();
  for (std::size_t i = 0; i < out.size() && i < presets.size(); ++i) out[i] = presets[i].name;
  return out;
}

bool is_theme_preset_name(std::string_view name) {
  for (const auto& p : theme_presets())
    if (p.name == name) return true;
  return false;
}

std::string theme_label_key(std::string_view name) { return "theme." + std::string(name); }

namespace {

// A preset built where the map keeps it, not built and then moved there.
struct PresetBuild {
  Theme (*build)();
  operator Theme() const { return build(); }
};

// Every preset, built once, from the second configuration that asks for
// them on: a start reads one configuration, and a kept set beside it would
// only take memory; the settings read config.toml again at every change,
// and a copy of a built theme costs a fraction of building its roles from
// the colour table again. None the first time.
const ThemeMap* built_presets() {
  static std::atomic<bool> asked_before{false};
  // The exchange hands the old value to one caller at a time, so exactly one call gets nullptr,
  // even when threads arrive together.
  if (!asked_before.exchange(true)) return nullptr;
  // Initialised once, with other threads waiting until it is done. The map is const afterwards and
  // lives until the program ends, so callers may read through the pointer without a lock.
  static const ThemeMap presets = [] {
    ThemeMap map;
    for (const auto& preset : theme_presets()) map.try_emplace(std::string(preset.name), preset.build());
    return map;
  }();
  return &presets;
}

}  // namespace

void add_preset_themes(ThemeMap& themes) {
  const ThemeMap* presets = built_presets();
  if (!presets) {
    // The builder runs only when try_emplace makes a new entry, so a preset hidden by a user's
    // theme is not built at all.
    for (const auto& preset : theme_presets()) themes.try_emplace(std::string(preset.name), PresetBuild{preset.build});
    return;
  }
  // With nothing of the user's to keep, the whole map is copied at once instead of searching for a
  // place for each name.
  if (themes.empty()) {
    themes = *presets;
    return;
  }
  for (const auto& [name, theme] : *presets) themes.try_emplace(name, theme);
}

Theme theme_for_name(const ThemeMap& themes, std::string_view name) {
  auto it = themes.find(name);
  if (it != themes.end()) return it->second;
  return theme_preset_nc();
}

// ---- reading themes from config.toml ------------------------------------

namespace {

constexpr std::string_view kExpectString = "a string";
constexpr std::string_view kExpectBool = "a boolean";

// On a wrong kind `out` keeps its earlier value. The text is not checked as a colour here.
std::optional<ReaderProblem> read_text(const ReaderValue& v, std::string& out) {
  if (v.kind != ValueKind::String) return ReaderProblem::type(v, std::string(kExpectString));
  out = v.text;
  return std::nullopt;
}

std::optional<ReaderProblem> read_flag(const ReaderValue& v, bool& out) {
  if (v.kind != ValueKind::Boolean) return ReaderProblem::type(v, std::string(kExpectBool));
  out = v.flag;
  return std::nullopt;
}

// Style fields by position: fg, bg, bold.
std::optional<ReaderProblem> read_style_field(std::size_t index, const ReaderValue& v, Style& s) {
  switch (index) {
    case 0: return read_text(v, s.fg);
    case 1: return read_text(v, s.bg);
    default: return read_flag(v, s.bold);
  }
}

constexpr std::array<std::string_view, 3> kStyleFields{"fg", "bg", "bold"};

// Theme fields by position: look, crt, then the roles in order.
constexpr std::size_t kThemeFieldCount = 2 + kThemeRoleCount;

// The inverse of theme_field_index. Index 2 is "panel", the first row of kRoles, hence the offset
// of 2 here and in read_theme_field.
std::string_view theme_field_name(std::size_t index) {
  if (index == 0) return "look";
  if (index == 1) return "crt";
  return kRoles[index - 2].name;
}

std::optional<std::size_t> theme_field_index(std::string_view key) {
  for (std::size_t i = 0; i < kThemeFieldCount; ++i)
    if (theme_field_name(i) == key) return i;
  return std::nullopt;
}

std::optional<ReaderProblem> read_theme_field(std::size_t index, const ReaderValue& v, Theme& t) {
  if (index == 0) return read_text(v, t.look);
  if (index == 1) return read_flag(v, t.crt);
  auto style = read_style(v);
  if (!style) return std::move(style).problem();
  // The role is replaced, not merged: a cursor table with only fg = "#ffffff" loses the "nc"
  // background "#00aaaa" and ends with an empty one.
  t.*kRoles[index - 2].member = std::move(style).value();
  return std::nullopt;
}

}  // namespace

ReadResult<Style> read_style(const ReaderValue& value) {
  auto index_of = [](std::string_view key) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < kStyleFields.size(); ++i)
      if (kStyleFields[i] == key) return i;
    return std::nullopt;
  };
  Style s;
  if (auto p = read_value_record<kStyleFields.size()>(value, "Style", index_of, read_style_field, s))
    return std::move(*p);
  return s;
}

ReadResult<Theme> read_theme(const ReaderValue& value) {
  // Every field left unset keeps the value of the built-in "nc" theme, which
  // a default-made Theme already holds.
  Theme t = theme_preset_nc();
  if (auto p = read_value_record<kThemeFieldCount>(value, "Theme", theme_field_index, read_theme_field, t))
    return std::move(*p);
  return t;
}

ReadResult<ThemeMap> read_theme_map(const ReaderValue& value) {
  if (value.kind != ValueKind::Table) return ReaderProblem::type(value, "a map");
  ThemeMap themes;
  for (const auto& e : value.entries) {
    auto theme = read_theme(e.value);
    // The first theme that fails ends the reading, and the themes read before it are dropped with
    // the map.
    if (!theme) return std::move(theme).problem().under(e.key, e.value);
    // Should a name occur twice among the entries, the later one wins.
    themes.insert_or_assign(e.key, std::move(theme).value());
  }
  return themes;
}

}  // namespace quendral
