/*
 * Answers, for a setting's name, which values the user may pick and under what labels. One table
 * ties each such name to a function that makes its list, and the lookups by name go through that
 * table, apart from the labels of the two Ask settings, which are asked for directly. The lists
 * draw on the configuration, the language table, the themes and the programs found on the machine.
 * Some entries carry a marker constant as their value: they are headings or commands for the
 * picker, not values to store.
 */
#include "app/settings/setting_choices.h"

#include "app/settings/ask_model_list.h"

#include <cstdlib>
#include <string>

#include "core/config/theme.h"
#include "core/i18n/language_table.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/platform/git_tools.h"
#include "core/platform/platform_facts.h"

namespace quendral {

namespace {

using Table = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Shared by the engine limit and the review limit, so both settings offer the same values.
std::vector<Choice> chess_limit_choices() {
  return static_choices({{"time", "settings.chess_limit_time"},
                         {"depth", "settings.chess_limit_depth"},
                         {"nodes", "settings.chess_limit_nodes"}});
}

// A variable that is set but empty counts as no display: with DISPLAY="" and WAYLAND_DISPLAY unset
// the answer is false. Either variable alone is enough.
bool display_present() {
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

}  // namespace

std::vector<Choice> static_choices(Table table) {
  std::vector<Choice> out;
  // "settings.container_auto" goes through tr, while "podman" is shown as written. A product name
  // that contains a dot would therefore be looked up as a catalog key.
  for (const auto& [value, label] : table)
    out.push_back({std::string(value), label.find('.') != std::string_view::npos ? tr(std::string(label))
                                                                                 : std::string(label)});
  return out;
}

std::vector<Choice> language_choices(std::string automatic) {
  // Only the languages this build shows its screens in can be chosen; the
  // others are named under a heading of their own.
  std::vector<Choice> out{{"auto", std::move(automatic)}};
  // Gathers the native names of the languages left out: A and B give one closing heading that
  // names "A, B". With none left out, no heading is added.
  std::string missing;
  for (const Language& language : language_table()) {
    if (language_in_build(language.code))
      out.push_back({std::string(language.code), std::string(language.native_name)});
    else
      missing += (missing.empty() ? "" : ", ") + std::string(language.native_name);
  }
  if (!missing.empty())
    out.push_back({std::string(kHeadChoice), tr("language.missing_in_build", {{"names", missing}})});
  return out;
}

std::vector<Choice> theme_choices(const Config& config) {
  std::vector<Choice> out;
  std::string_view group;
  auto add = [&](std::string_view entry_group, std::string value, std::string label) {
    // A heading goes in when the group differs from that of the entry just before, so themes of
    // one group must stand together: groups g, g, h give heading g, two themes, heading h, one
    // theme. A group that came back later would get a second heading. The test for an empty list
    // gives the first theme a heading even if its group name were empty.
    if (out.empty() || entry_group != group) out.push_back({std::string(kHeadChoice), tr(std::string(entry_group))});
    group = entry_group;
    out.push_back({std::move(value), std::move(label)});
  };
  for (const ThemePreset& preset : theme_presets())
    add(preset.group, std::string(preset.name), tr(theme_label_key(preset.name)));
  // The preset loop has already listed the built-in names, so a user theme with such a name is
  // skipped; otherwise two entries would hold the same value.
  for (const auto& [name, theme] : config.themes)
    if (!is_theme_preset_name(name)) add(kOwnThemeGroup, name, name);
  return out;
}

// The order of known_git_tools counts twice: the list keeps it, and the first tool found is the
// one the automatic entry names.
std::vector<Choice> git_tool_choices() {
  const bool display = display_present();
  std::vector<std::string> found;
  for (const GitTool& tool : known_git_tools(is_termux() ? "android" : "freebsd")) {
    // Without a display, desktop tools are passed over before their programs are looked up, so the
    // automatic entry cannot name one either.
    if (tool.desktop && !display) continue;
    for (const std::string& program : tool.programs)
      if (resolve_tool_program(program)) {
        found.push_back(tool.label);
        // One program found is enough; without this break a tool with two of its programs
        // installed would be listed twice.
        break;
      }
  }
  const std::string first = found.empty() ? tr("settings.git_tool_terminal") : found.front();
  std::vector<Choice> out{{"", tr("settings.git_tool_auto", {{"name", first}})}};
  // The stored value is the tool's label, not the program that was found, so changing a label in
  // the tool table also changes which saved values match an entry.
  for (const std::string& name : found) out.push_back({name, name});
  out.push_back({std::string(kOtherChoice), tr("settings.git_tool_other")});
  return out;
}

namespace {

using ChoiceMaker = std::vector<Choice> (*)(const Config&);

struct ChoiceSetting {
  std::string_view name;
  // A plain function pointer, so a maker cannot capture anything: what varies has to come from the
  // Config or be read during the call. Labels are thus translated when a list is made, not at
  // program start.
  ChoiceMaker make;
};

// Every setting that is picked from a list, and how its list is made.
const ChoiceSetting kChoiceSettings[] = {
    {"glyphs",
     [](const Config&) {
       return static_choices({{"nerd", "settings.glyphs_nerd"}, {"ascii", "settings.glyphs_ascii"}});
     }},
    {"long_files",
     [](const Config&) {
       return static_choices(
           {{"sample", "settings.long_files.sample"}, {"everything", "settings.long_files.everything"}});
     }},
    {"right_click",
     [](const Config&) {
       return static_choices({{"mark", "settings.right_click_mark"}, {"menu", "settings.right_click_menu"}});
     }},
    {"chess_board",
     [](const Config&) {
       return static_choices({{"theme", "settings.chess_board_theme"},
                              {"green", "settings.chess_board_green"},
                              {"brown", "settings.chess_board_brown"}});
     }},
    {"chess_pieces",
     [](const Config&) {
       return static_choices({{"auto", "settings.chess_pieces_auto"},
                              {"pictures", "settings.chess_pieces_pictures"},
                              {"octants", "settings.chess_pieces_octants"},
                              {"sextants", "settings.chess_pieces_sextants"},
                              {"quadrants", "settings.chess_pieces_quadrants"},
                              {"halves", "settings.chess_pieces_halves"},
                              {"figurines", "settings.chess_pieces_figurines"}});
     }},
    {"chess_notation",
     [](const Config&) {
       return static_choices({{"figurines", "settings.chess_figurines"}, {"letters", "settings.chess_letters"}});
     }},
    {"chess_engine_limit", [](const Config&) { return chess_limit_choices(); }},
    {"chess_review_limit", [](const Config&) { return chess_limit_choices(); }},
    {"image_updates",
     [](const Config&) {
       return static_choices({{"off", "settings.image_updates_off"},
                              {"weekly", "settings.image_updates_weekly"},
                              {"monthly", "settings.image_updates_monthly"}});
     }},
    {"preview_container",
     [](const Config&) {
       return static_choices({{"auto", "settings.container_auto"},
                              {"podman", "podman"},
                              {"docker", "docker"},
                              {"off", "settings.container_off"}});
     }},
    {"preview_prefer",
     [](const Config&) {
       return static_choices({{"auto", "settings.prefer_auto"},
                              {"local", "settings.prefer_local"},
                              {"container", "settings.prefer_container"}});
     }},
    {"language", [](const Config&) { return language_choices(tr("settings.language_auto")); }},
    {"theme", [](const Config& config) { return theme_choices(config); }},
    {"tui_theme", [](const Config& config) { return theme_choices(config); }},
    {"meaning_engine",
     [](const Config&) {
       // Written out by hand because the first label needs a size parameter, which static_choices
       // has no way to hand to tr.
       return std::vector<Choice>{
           {"builtin", tr("settings.meaning_builtin", {{"size", format_size_with_units(487724985)}})},
           {"ollama", "Ollama"},
           {"openai", tr("settings.meaning_openai")}};
     }},
    {"ask_model", [](const Config& config) { return ask_model_choices(config.search); }},
    {"ask_code_model", [](const Config& config) { return ask_code_model_choices(config.search); }},
    {"git_tool", [](const Config&) { return git_tool_choices(); }},
};

// The pointer refers to the static table, so it stays valid after the call; null means the setting
// is not picked from a list.
const ChoiceSetting* choice_setting(std::string_view name) {
  for (const ChoiceSetting& setting : kChoiceSettings)
    if (setting.name == name) return &setting;
  return nullptr;
}

}  // namespace

// No value means the name is not in the table, which is different from a list that came out empty.
std::optional<std::vector<Choice>> setting_choices(std::string_view name, const Config& config) {
  if (const ChoiceSetting* setting = choice_setting(name)) return setting->make(config);
  return std::nullopt;
}

bool has_setting_choices(std::string_view name) { return choice_setting(name) != nullptr; }

std::optional<std::string> setting_choice_label(std::string_view name, const Config& config, const std::string& value) {
  // Ask's two lists hold the server's models and the built-in ones, which
  // cost a look at the model files on disk: a value they cannot hold is
  // named without making them.
  if (name == "ask_model") return ask_model_label(config.search, value);
  if (name == "ask_code_model") return ask_code_model_label(config.search, value);
  // For the other names the whole list is made to find one label, so a git_tool label costs a
  // search for the tools.
  if (auto choices = setting_choices(name, config)) return choice_label(*choices, value);
  return std::nullopt;
}

// Headings are searched like any other entry and share one marker value, so looking up that marker
// gives the label of the first heading.
std::optional<std::string> choice_label(const std::vector<Choice>& choices, const std::string& value) {
  for (const Choice& c : choices)
    if (c.value == value) return c.label;
  return std::nullopt;
}

}  // namespace quendral
