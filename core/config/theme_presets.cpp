// The built-in colour themes: their table, palettes and fixed colours.
#include <initializer_list>

#include "core/config/theme.h"

namespace quendral {
namespace {

// A role whose colours differ from what the slot mapping gives.
struct RoleOverride {
  // Has to be one of the names in kThemeRoleNames, spelled exactly, because fixed_theme writes
  // through the pointer that theme_role finds for it.
  std::string_view role;
  std::string_view fg;
  // An empty text sets no background, as for search_hit in build_bbc.
  std::string_view bg;
  // Replaces both the fixed boldness of the role table and, for accent, the one derived from the
  // main background.
  bool bold;
};

using Slots = std::array<std::string_view, 16>;

// A theme of fixed colours: the slot mapping of the palette builder, its own
// `crt`, then the listed roles set whole (`accent` is always among them).
Theme fixed_theme(std::string_view look, bool crt, const Slots& slots,
                  std::initializer_list<RoleOverride> overrides) {
  ThemePalette palette;
  palette[0] = look;
  // The list leaves out the look, so its positions are one lower than the palette's: slots[0]
  // becomes slot 1, the main background, and slots[3] becomes slot 4, the main text.
  for (std::size_t i = 0; i < slots.size(); ++i) palette[i + 1] = slots[i];
  Theme t = build_theme_from_colour_table(palette);
  // Set after the build, which has derived its own value from the look. The themes below pass true
  // exactly for the look "crt", so both agree at present.
  t.crt = crt;
  // Runs last, so a listed role wins over the slot mapping; a role listed twice would keep its
  // later entry.
  for (const auto& o : overrides) {
    Style* s = theme_role(t, o.role);
    *s = Style{std::string(o.fg), std::string(o.bg), o.bold};
  }
  return t;
}

// The look comes first, then slots 1 to 16. A shorter list would still compile and leave its last
// slots empty. Slots 4, 7 and 12 share "#33ff66" here, so executables look like plain panel text.
constexpr ThemePalette kCyberPalette{"crt",
    "#020805", "#010503", "#06140b", "#33ff66", "#1c9c48", "#0d3f1f", "#33ff66", "#0f5528", "#d8ffe2", "#5cf2ff", "#ffa31a", "#33ff66", "#d4ff3a", "#3fd0ff", "#3fffd2", "#ffb000"};
// Slots 4 and 9 are the same "#dcdde1", so the cursor row differs from a plain one by its
// background "#2e436e" alone.
constexpr ThemePalette kDarkPalette{"modern",
    "#1e1f22", "#18191b", "#2b2d31", "#dcdde1", "#80848e", "#313338", "#4c8dff", "#2e436e", "#dcdde1", "#8ab4f8", "#f28b82", "#81c995", "#fdd663", "#78d9ec", "#c58af9", "#fcad70"};
// Slots 1 and 3 are both white, so a dialog has the panel's background and is set apart by its
// border, which takes slot 7, "#0969da".
constexpr ThemePalette kLightPalette{"modern",
    "#ffffff", "#f3f4f6", "#ffffff", "#1f2328", "#6e7781", "#d8dee4", "#0969da", "#cfe3ff", "#1f2328", "#0550ae", "#cf222e", "#1a7f37", "#9a6700", "#0598bc", "#8250df", "#bc4c00"};
// Slots 7 and 10 are both "#7aa2f7", which gives dialog borders and folder names one colour.
constexpr ThemePalette kMidnightPalette{"modern",
    "#1a1b26", "#16161e", "#24283b", "#c0caf5", "#565f89", "#292e42", "#7aa2f7", "#283457", "#c0caf5", "#7aa2f7", "#f7768e", "#9ece6a", "#e0af68", "#2ac3de", "#bb9af7", "#ff9e64"};
// Slot 6 repeats slot 3, "#3b4252": the panel border is drawn in the colour that lies behind
// dialogs.
constexpr ThemePalette kNordPalette{"modern",
    "#2e3440", "#272c36", "#3b4252", "#e5e9f0", "#7b88a1", "#3b4252", "#88c0d0", "#434c5e", "#e5e9f0", "#88c0d0", "#bf616a", "#a3be8c", "#ebcb8b", "#81a1c1", "#b48ead", "#d08770"};
// Slots 6 and 8 are both "#4d3300", so the panel border has the colour of the cursor's background.
constexpr ThemePalette kAmberPalette{"crt",
    "#0a0600", "#070400", "#1a1000", "#ffb000", "#b37a00", "#4d3300", "#ffb000", "#4d3300", "#ffd27a", "#ffcc55", "#ff8c00", "#e0a020", "#ffe39c", "#d9a84e", "#f0c070", "#ffd27a"};
// Slot 10 repeats the main text, so folders are not told apart by colour. Slots 7 and 8 are equal
// too, and with white in slots 1 and 9 the accent gets the cursor's colours.
constexpr ThemePalette kWin31Palette{"win31",
    "#ffffff", "#ffffff", "#c0c0c0", "#000000", "#808080", "#000000", "#000080", "#000080", "#ffffff", "#000000", "#800000", "#008000", "#808000", "#0000ff", "#800080", "#808000"};
// Apart from the look, this differs from kWin31Palette only in slot 2, now the dialog's grey, and
// slot 6, a grey border instead of a black one.
constexpr ThemePalette kWin95Palette{"win95",
    "#ffffff", "#c0c0c0", "#c0c0c0", "#000000", "#808080", "#808080", "#000080", "#000080", "#ffffff", "#000000", "#800000", "#008000", "#808000", "#0000ff", "#800080", "#808000"};
// Slots 7 and 8 are equal and slots 1 and 9 are both white, so cursor and accent come out as white
// on "#316ac5".
constexpr ThemePalette kWinxpPalette{"winxp",
    "#ffffff", "#d6dff7", "#ece9d8", "#000000", "#7f7f7f", "#7f9db9", "#316ac5", "#316ac5", "#ffffff", "#000000", "#c00000", "#008000", "#a07000", "#0000ff", "#800080", "#c05000"};
// The cursor is pale with black text, "#000000" on "#cce8ff", while the accent stays white on the
// stronger "#3399ff" of slot 7.
constexpr ThemePalette kWin7Palette{"win7",
    "#ffffff", "#f1f5fb", "#f0f0f0", "#1e1e1e", "#6d6d6d", "#d5dfe5", "#3399ff", "#cce8ff", "#000000", "#1e1e1e", "#c42b1c", "#107c10", "#9d5d00", "#0066cc", "#881798", "#ca5010"};
// Slots 1 and 2 are both white, so sidebar, preview and command line get exactly the panel's
// style.
constexpr ThemePalette kWin10Palette{"win10",
    "#ffffff", "#ffffff", "#f0f0f0", "#000000", "#6d6d6d", "#e5e5e5", "#0078d7", "#cce8ff", "#000000", "#000000", "#c42b1c", "#107c10", "#9d5d00", "#0063b1", "#881798", "#ca5010"};
// Slot 14 repeats the accent colour "#005fb8", so renamed files in git are shown in it.
constexpr ThemePalette kWin11Palette{"win11",
    "#ffffff", "#f3f3f3", "#fbfbfb", "#1a1a1a", "#5f5f5f", "#e5e5e5", "#005fb8", "#d3e5f7", "#1a1a1a", "#1a1a1a", "#c42b1c", "#0f7b0f", "#9d5d00", "#005fb8", "#881798", "#ca5010"};
// Shares the look "win11" with the light palette; the look does not identify a theme, only the
// preset name does. The accent is dark text, "#1c1c1c", on the light "#4cc2ff".
constexpr ThemePalette kWin11DarkPalette{"win11",
    "#1c1c1c", "#202020", "#2b2b2b", "#ffffff", "#9d9d9d", "#333333", "#4cc2ff", "#2e4a66", "#ffffff", "#ffffff", "#ff99a4", "#6ccb5f", "#fce100", "#60cdff", "#d59dff", "#fcb57c"};
// All three backgrounds are white and slots 6 to 8 are black, so borders and the cursor alone
// separate the areas.
constexpr ThemePalette kSystem7Palette{"system7",
    "#ffffff", "#ffffff", "#ffffff", "#000000", "#555555", "#000000", "#000000", "#000000", "#ffffff", "#000000", "#dd0806", "#006411", "#90713a", "#0000d4", "#f20884", "#ff6403"};
// Slots 7 and 8 differ: the cursor is black on the light "#ccccff", the accent white on "#6666cc".
constexpr ThemePalette kPlatinumPalette{"platinum",
    "#ffffff", "#dddddd", "#dddddd", "#000000", "#777777", "#999999", "#6666cc", "#ccccff", "#000000", "#000000", "#dd0806", "#006411", "#90713a", "#0000d4", "#b000a0", "#d05000"};
// Slots 7 and 8 are equal, so the accent repeats the cursor's white on "#3875d7".
constexpr ThemePalette kAquaPalette{"aqua",
    "#ffffff", "#e8edf5", "#ececec", "#000000", "#808080", "#a5a5a5", "#3875d7", "#3875d7", "#ffffff", "#000000", "#c4161c", "#1d8b2c", "#a07000", "#1a5fd0", "#9b30b0", "#d06000"};
// The cursor's background in slot 8 is a darker blue than the accent in slot 7; both carry white
// text.
constexpr ThemePalette kMacosPalette{"macos",
    "#ffffff", "#ececec", "#f6f6f6", "#1d1d1f", "#86868b", "#e0e0e0", "#007aff", "#0064e1", "#ffffff", "#1d1d1f", "#d70015", "#248a3d", "#a05a00", "#0071e3", "#8944ab", "#c93400"};
// The look is that of kMacosPalette, with dark backgrounds in slots 1 to 3.
constexpr ThemePalette kMacosDarkPalette{"macos",
    "#1e1e1e", "#2a2a2a", "#323232", "#e5e5e5", "#98989d", "#3a3a3a", "#0a84ff", "#0a5ad6", "#ffffff", "#e5e5e5", "#ff6961", "#30d158", "#ffd60a", "#64d2ff", "#bf5af2", "#ff9f0a"};
// Slots 10 and 13 are both "#ffff00", so folders and modified files look alike, and marked files
// differ from them only by being bold.
constexpr ThemePalette kSpectrumPalette{"crt",
    "#000000", "#000000", "#000000", "#ffffff", "#d7d7d7", "#d7d7d7", "#00ffff", "#0000d7", "#ffffff", "#ffff00", "#ff0000", "#00ff00", "#ffff00", "#00d7d7", "#ff00ff", "#00ffff"};

// These builders take no arguments because ThemePreset stores a plain function pointer; each call
// makes a new Theme.
Theme build_cyber() { return build_theme_from_colour_table(kCyberPalette); }
Theme build_dark() { return build_theme_from_colour_table(kDarkPalette); }
Theme build_light() { return build_theme_from_colour_table(kLightPalette); }
Theme build_midnight() { return build_theme_from_colour_table(kMidnightPalette); }
Theme build_nord() { return build_theme_from_colour_table(kNordPalette); }
Theme build_amber() { return build_theme_from_colour_table(kAmberPalette); }
Theme build_win31() { return build_theme_from_colour_table(kWin31Palette); }
Theme build_win95() { return build_theme_from_colour_table(kWin95Palette); }
Theme build_winxp() { return build_theme_from_colour_table(kWinxpPalette); }
Theme build_win7() { return build_theme_from_colour_table(kWin7Palette); }
Theme build_win10() { return build_theme_from_colour_table(kWin10Palette); }
Theme build_win11() { return build_theme_from_colour_table(kWin11Palette); }
Theme build_win11_dark() { return build_theme_from_colour_table(kWin11DarkPalette); }
Theme build_system7() { return build_theme_from_colour_table(kSystem7Palette); }
Theme build_platinum() { return build_theme_from_colour_table(kPlatinumPalette); }
Theme build_aqua() { return build_theme_from_colour_table(kAquaPalette); }
Theme build_macos() { return build_theme_from_colour_table(kMacosPalette); }
Theme build_macos_dark() { return build_theme_from_colour_table(kMacosDarkPalette); }
Theme build_spectrum() { return build_theme_from_colour_table(kSpectrumPalette); }

// Slots 9 to 13 are all white, so the mapping would draw modified and added files like untracked
// ones; the overrides give them two greys. For directory and accent the colours equal the mapped
// ones, and the entries are there to fix the boldness.
Theme build_paper() {
  return fixed_theme("crt", true,
      {"#0b0b0e", "#08080a", "#141418", "#e3e6ea", "#888b90", "#44464c", "#e3e6ea", "#3a3a40", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#ffffff", "#b4b7bc", "#b4b7bc", "#ffffff"},
      {
          {"directory", "#ffffff", "#0b0b0e", true},
          {"marked", "#ffffff", "#1e1e23", true},
          {"git_modified", "#b4b7bc", "#0b0b0e", false},
          {"git_added", "#e3e6ea", "#0b0b0e", false},
          {"accent", "#0b0b0e", "#e3e6ea", true},
      });
}

// Slots 3 and 4 are both "#aaaaaa". The mapping puts slot 4 on slot 3 for dialog and keybar_label,
// which would be grey on grey, so both need their overrides. The one for git_branch is needed
// because slot 15 is that same grey.
Theme build_mc() {
  return fixed_theme("dos", false,
      {"#0000aa", "#0000aa", "#aaaaaa", "#aaaaaa", "#00aaaa", "#aaaaaa", "#000000", "#00aaaa", "#000000", "#ffffff", "#ff6666", "#55ff55", "#ffff55", "#55ffff", "#aaaaaa", "#ffff55"},
      {
          {"header", "#ffff55", "#0000aa", true},
          {"directory", "#ffffff", "#0000aa", true},
          {"marked_cursor", "#0000aa", "#00aaaa", true},
          {"status", "#aaaaaa", "#000000", false},
          {"keybar_num", "#ffffff", "#000000", false},
          {"keybar_label", "#000000", "#00aaaa", false},
          {"dialog", "#000000", "#aaaaaa", false},
          {"dialog_input", "#000000", "#00aaaa", false},
          {"git_branch", "#ff55ff", "#0000aa", true},
          {"accent", "#000000", "#00aaaa", true},
          {"tab", "#000000", "#00aaaa", false},
          {"tab_active", "#ffffff", "#000000", false},
      });
}

// Slots 8 and 13 are both "#ffff55", so without its override marked_cursor would be yellow on
// yellow. Slot 4 is black to suit the grey of slot 2; roles that lie on blue, such as panel,
// sidebar and preview, are therefore listed with their own text colour. The command line is not
// listed and stays black on grey.
Theme build_xtree() {
  return fixed_theme("dos", false,
      {"#0000aa", "#aaaaaa", "#0000aa", "#000000", "#00aaaa", "#aaaaaa", "#aaaaaa", "#ffff55", "#000000", "#ffffff", "#ffffff", "#55ff55", "#ffff55", "#ff55ff", "#ff55ff", "#ffff55"},
      {
          {"panel", "#aaaaaa", "#0000aa", false},
          {"header", "#55ffff", "#0000aa", true},
          {"directory", "#ffffff", "#0000aa", true},
          {"marked_cursor", "#0000aa", "#ffff55", true},
          {"status", "#000000", "#aaaaaa", false},
          {"keybar_num", "#0000aa", "#aaaaaa", true},
          {"keybar_label", "#000000", "#aaaaaa", false},
          {"dialog", "#ffffff", "#0000aa", false},
          {"dialog_input", "#000000", "#aaaaaa", false},
          {"git_untracked", "#55ffff", "#0000aa", false},
          {"git_deleted", "#ffffff", "#aa0000", false},
          {"git_conflict", "#ffffff", "#aa0000", true},
          {"accent", "#000000", "#ffff55", true},
          {"sidebar", "#aaaaaa", "#0000aa", false},
          {"tab", "#00aaaa", "#0000aa", false},
          {"tab_active", "#000000", "#aaaaaa", false},
          {"preview", "#aaaaaa", "#0000aa", false},
      });
}

// Slots 12 and 13 are black like the main text, so executables, marked, modified and added files
// would lose their colour. The overrides bring the difference back by boldness, a white background
// or a dark tint. An input field would also match its dialog, both black on "#aaaaaa", without the
// entry for dialog_input.
Theme build_dosshell() {
  return fixed_theme("dos", false,
      {"#aaaaaa", "#aaaaaa", "#aaaaaa", "#000000", "#555555", "#000000", "#000000", "#00aaaa", "#000000", "#0000aa", "#660000", "#000000", "#000000", "#003333", "#550055", "#660000"},
      {
          {"header", "#ffffff", "#0000aa", true},
          {"executable", "#000000", "#aaaaaa", true},
          {"marked", "#000000", "#ffffff", true},
          {"status", "#000000", "#ffffff", false},
          {"keybar_num", "#ffffff", "#0000aa", false},
          {"dialog_input", "#000000", "#00aaaa", false},
          {"git_modified", "#442200", "#aaaaaa", false},
          {"git_added", "#003300", "#aaaaaa", false},
          {"accent", "#ffffff", "#0000aa", false},
          {"tab_active", "#ffffff", "#0000aa", false},
      });
}

// Slot 10 equals the main text, so directory is told apart by boldness. Deleted files get
// "#550000" because the mapping gives them the same slot 11 as untracked ones.
Theme build_next() {
  return fixed_theme("next", false,
      {"#cccccc", "#aaaaaa", "#aaaaaa", "#000000", "#555555", "#555555", "#000000", "#ffffff", "#000000", "#000000", "#aa0000", "#005500", "#804000", "#0000aa", "#800080", "#804000"},
      {
          {"header", "#000000", "#aaaaaa", false},
          {"directory", "#000000", "#cccccc", true},
          {"status", "#000000", "#aaaaaa", false},
          {"keybar_num", "#ffffff", "#000000", false},
          {"cmdline", "#000000", "#ffffff", false},
          {"dialog_input", "#000000", "#ffffff", false},
          {"git_deleted", "#550000", "#cccccc", false},
          {"accent", "#ffffff", "#000000", false},
          {"preview", "#000000", "#ffffff", false},
      });
}

// The mapping would give marked_cursor "#8f6b00" on "#7378b8" and accent white on black; both get
// backgrounds found in no slot.
Theme build_beos() {
  return fixed_theme("beos", false,
      {"#ffffff", "#d8d8d8", "#d8d8d8", "#000000", "#777777", "#acacac", "#000000", "#7378b8", "#000000", "#000000", "#cc0000", "#008000", "#8f6b00", "#0000e5", "#800080", "#a03800"},
      {
          {"marked_cursor", "#000000", "#ffcb00", true},
          {"keybar_num", "#555555", "#d8d8d8", false},
          {"accent", "#ffffff", "#336698", false},
      });
}

// Uses the look "win95". The accent's colours are the mapped ones, slot 1 on slot 7, so that entry
// only fixes its boldness to false. The mapped marked_cursor would be the dark "#5c4d00" on navy,
// hence the yellow.
Theme build_os2() {
  return fixed_theme("win95", false,
      {"#cccccc", "#cccccc", "#cccccc", "#000000", "#666666", "#808080", "#000080", "#000080", "#ffffff", "#000000", "#800000", "#005a00", "#5c4d00", "#0000ff", "#800080", "#803300"},
      {
          {"marked_cursor", "#ffff00", "#000080", true},
          {"keybar_num", "#000080", "#cccccc", false},
          {"cmdline", "#aaaaaa", "#000000", false},
          {"accent", "#cccccc", "#000080", false},
      });
}

// Slots 8 and 13 are both "#ff8800", so a mapped marked_cursor would be orange on orange. Modified
// files take "#ffcc66" from slot 16, since slot 13 would give them the orange of marked files.
Theme build_workbench() {
  return fixed_theme("workbench", false,
      {"#0055aa", "#0055aa", "#0055aa", "#ffffff", "#99bbee", "#ffffff", "#ffffff", "#ff8800", "#000000", "#ffffff", "#ffbbbb", "#66ff66", "#ff8800", "#88ddff", "#ffbbff", "#ffcc66"},
      {
          {"header", "#ff8800", "#0055aa", true},
          {"directory", "#ffffff", "#0055aa", true},
          {"marked", "#ff8800", "#000000", true},
          {"marked_cursor", "#000000", "#ff8800", true},
          {"status", "#ffffff", "#0055aa", false},
          {"keybar_num", "#ffffff", "#0055aa", false},
          {"keybar_label", "#000000", "#ffffff", false},
          {"dialog_input", "#000000", "#ffffff", false},
          {"git_modified", "#ffcc66", "#0055aa", false},
          {"accent", "#000000", "#ff8800", false},
          {"tab_active", "#000000", "#ffffff", false},
      });
}

// The accent's colours are what the mapping gives, white on black, so its entry only fixes the
// boldness to false. The green of slot 3 lies behind dialogs and key bar labels.
Theme build_atarist() {
  return fixed_theme("gem", false,
      {"#ffffff", "#ffffff", "#00ff00", "#000000", "#6d6d6d", "#000000", "#000000", "#000000", "#ffffff", "#006dff", "#db0000", "#006d00", "#6d6d00", "#0049ff", "#b649b6", "#b64900"},
      {
          {"marked_cursor", "#ffff00", "#000000", true},
          {"keybar_num", "#ffffff", "#000000", false},
          {"accent", "#ffffff", "#000000", false},
      });
}

// The three backgrounds are one blue, so a mapped keybar_label would look like the panel; its
// override swaps the two colours. The accent has the cursor's colours and differs by being bold.
Theme build_c64() {
  return fixed_theme("crt", true,
      {"#2e2c9b", "#2e2c9b", "#2e2c9b", "#b3b0f3", "#b2b2b2", "#706deb", "#ffffff", "#b3b0f3", "#2e2c9b", "#ffffff", "#d2a09c", "#a9ff9f", "#edf171", "#75cec8", "#c6a1cc", "#edf171"},
      {
          {"header", "#ffffff", "#2e2c9b", false},
          {"directory", "#ffffff", "#2e2c9b", true},
          {"marked_cursor", "#2e2c9b", "#edf171", true},
          {"keybar_label", "#2e2c9b", "#b3b0f3", false},
          {"accent", "#2e2c9b", "#b3b0f3", true},
          {"tab_active", "#ffffff", "#2e2c9b", false},
      });
}

// Slots 8 and 13 are yellow and white, so marked_cursor is turned to navy on white. Modified files
// take the orange of slot 16, as slot 13 would show them in the white of marked files.
Theme build_cpc() {
  return fixed_theme("crt", true,
      {"#000080", "#000080", "#0000ff", "#ffff00", "#8080ff", "#8080ff", "#ffffff", "#ffff00", "#000080", "#00ffff", "#ff8080", "#00ff00", "#ffffff", "#80ffff", "#ff00ff", "#ff8000"},
      {
          {"marked_cursor", "#000080", "#ffffff", true},
          {"git_modified", "#ff8000", "#000080", false},
          {"accent", "#000080", "#ffff00", true},
      });
}

// The accent keeps the mapped colours, slot 1 on slot 7, and is listed to fix its boldness to
// true.
Theme build_msx() {
  return fixed_theme("crt", true,
      {"#2424ff", "#2424ff", "#000000", "#ffffff", "#b6b6b6", "#496dff", "#49dbff", "#000000", "#ffffff", "#49dbff", "#ffb6b6", "#6dff6d", "#dbdb24", "#92dbff", "#ffb6ff", "#ffdb49"},
      {
          {"keybar_num", "#ffffff", "#2424ff", false},
          {"accent", "#2424ff", "#49dbff", true},
      });
}

// Every colour channel is either 00 or ff, which leaves eight possible colours. The five roles
// that the role table makes bold are all listed with false, so accent is the only bold role. Slots
// 12 and 13 hold yellow and green; the entries for git_modified and git_added exchange them,
// making modified files yellow and added ones green.
Theme build_bbc() {
  return fixed_theme("crt", true,
      {"#000000", "#000000", "#000000", "#ffffff", "#ff00ff", "#0000ff", "#ffff00", "#0000ff", "#ffffff", "#00ffff", "#ff0000", "#ffff00", "#00ff00", "#00ffff", "#ff00ff", "#ffff00"},
      {
          {"header", "#ffff00", "#0000ff", false},
          {"marked", "#00ff00", "#000000", false},
          {"marked_cursor", "#00ff00", "#0000ff", false},
          {"status", "#ffffff", "#0000ff", false},
          {"keybar_num", "#ffffff", "#000000", false},
          {"keybar_label", "#000000", "#00ffff", false},
          {"dialog_input", "#ffffff", "#0000ff", false},
          {"git_branch", "#00ffff", "#000000", false},
          {"git_modified", "#ffff00", "#000000", false},
          {"git_added", "#00ff00", "#000000", false},
          {"git_untracked", "#ff00ff", "#000000", false},
          {"git_conflict", "#ff0000", "#000000", false},
          {"search_hit", "#ffff00", "", false},
          {"accent", "#000000", "#ffff00", true},
          {"tab_active", "#ffff00", "#0000ff", false},
      });
}

// The order is the one offered to the user, with the presets of a group side by side. Names have
// to be unique, as they become map keys. The count 33 also stands in theme_preset_names, and a row
// too few would leave a null builder at the end. The "nc" row uses theme_preset_nc, whose colours
// are the defaults of Theme and not a palette.
constexpr std::array<ThemePreset, 33> kPresets{{
    {"cyber", "theme.group.quendral", &build_cyber},
    {"dark", "theme.group.quendral", &build_dark},
    {"light", "theme.group.quendral", &build_light},
    {"midnight", "theme.group.quendral", &build_midnight},
    {"nord", "theme.group.quendral", &build_nord},
    {"amber", "theme.group.quendral", &build_amber},
    {"paper", "theme.group.quendral", &build_paper},
    {"nc", "theme.group.dos", &theme_preset_nc},
    {"mc", "theme.group.dos", &build_mc},
    {"xtree", "theme.group.dos", &build_xtree},
    {"dosshell", "theme.group.dos", &build_dosshell},
    {"win31", "theme.group.windows", &build_win31},
    {"win95", "theme.group.windows", &build_win95},
    {"winxp", "theme.group.windows", &build_winxp},
    {"win7", "theme.group.windows", &build_win7},
    {"win10", "theme.group.windows", &build_win10},
    {"win11", "theme.group.windows", &build_win11},
    {"win11-dark", "theme.group.windows", &build_win11_dark},
    {"system7", "theme.group.mac", &build_system7},
    {"platinum", "theme.group.mac", &build_platinum},
    {"aqua", "theme.group.mac", &build_aqua},
    {"macos", "theme.group.mac", &build_macos},
    {"macos-dark", "theme.group.mac", &build_macos_dark},
    {"next", "theme.group.desktops", &build_next},
    {"beos", "theme.group.desktops", &build_beos},
    {"os2", "theme.group.desktops", &build_os2},
    {"workbench", "theme.group.desktops", &build_workbench},
    {"atarist", "theme.group.desktops", &build_atarist},
    {"c64", "theme.group.home", &build_c64},
    {"spectrum", "theme.group.home", &build_spectrum},
    {"cpc", "theme.group.home", &build_cpc},
    {"msx", "theme.group.home", &build_msx},
    {"bbc", "theme.group.home", &build_bbc},
}};

}  // namespace

// A view of the constant table, with no copy made; it stays valid for the whole run.
std::span<const ThemePreset> theme_presets() { return kPresets; }

}  // namespace quendral
