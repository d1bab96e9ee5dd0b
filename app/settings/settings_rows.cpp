/*
 * Turns the configuration, the helper's last known status and the screen's record into the list of
 * rows for the open area. settings_rows picks one builder by area, and the builders append to the
 * same vector, so the order of the pushes is the order on screen. Rows hold data and no behaviour:
 * drawing and the key handlers switch on their kind and read the fields that kind fills. As the
 * list is made anew each time, a row is recognised by the id, title, number or setting that
 * settings_row_key reads, and a builder must keep those steady between calls.
 */
#include "app/settings/settings_rows.h"

#include <string>

#include "app/help/help_screen.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "app/shell/session.h"
#include "app/settings/setting_choices.h"
#include "app/settings/config_values.h"
#include "app/settings/settings_helper_view.h"
#include "app/settings/settings_models.h"
#include "core/config/config_tree.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/program_folders.h"
#include "core/platform/version.h"
#include "core/tools/install_line_memo.h"

namespace quendral {

namespace {

// The title is translated here from its key, while the id is stored as given, so the row's "head:"
// key does not change with the language.
SettingsRow heading(std::string_view key, std::string_view id) {
  SettingsRow row;
  row.kind = RowKind::Heading;
  row.title = tr(std::string(key));
  row.id = std::string(id);
  return row;
}

// The label also forms the row's "info:" key, so a label whose wording changes between rebuilds
// makes the row count as a different one.
SettingsRow line(std::string label, std::string value, std::string hint) {
  SettingsRow row;
  row.kind = RowKind::Line;
  row.title = std::move(label);
  row.value = std::move(value);
  row.hint = std::move(hint);
  return row;
}

SettingsRow plain(RowKind kind) {
  SettingsRow row;
  row.kind = kind;
  return row;
}

// The row keeps a pointer to the setting's definition, not a copy. A name that isn't found adds no
// row and gives no message, so a setting renamed in the table also has to be renamed in the lists
// of names below.
void add_setting(std::vector<SettingsRow>& rows, std::string_view name) {
  if (const NamedSetting* def = find_named_setting(name)) {
    SettingsRow row;
    row.kind = RowKind::Setting;
    row.setting = def;
    rows.push_back(std::move(row));
  }
}

// Rows follow the order of NAMED_SETTINGS, and a new setting of this area appears by itself. The
// Search and Looks areas name their settings by hand instead, and need an added line.
void add_area_settings(std::vector<SettingsRow>& rows, SettingsArea area) {
  for (const NamedSetting& def : NAMED_SETTINGS)
    if (def.area == area) add_setting(rows, def.name);
}

// The label of a setting's value as its choice list gives it, else the value.
std::string choice_label_of(std::string_view name, const Config& config, const SettingValue::Map& values) {
  auto it = values.find(std::string(name));
  // A value that is missing or isn't text gives an empty string, and the summary then shows
  // nothing in its place.
  if (it == values.end() || !it->second.is_text()) return std::string();
  const std::string& text = it->second.as_text();
  // Text that matches no entry of the choice list, such as a value the user typed, is shown as it
  // stands.
  return setting_choice_label(name, config, text).value_or(text);
}

// The status lines from the helper's status as last received, with the
// advice about models from the kept look.
std::vector<StatusLine> status_lines(const App& app, const helper::Status& status,
                                     const std::vector<SpeedAdvice>& advice) {
  return settings_status_lines(app.looks().config.search, status_for_settings(status),
                               app.session().helper != nullptr, advice);
}

// One list of advice serves two groups. search_rows calls this once with false and once with true,
// so each entry lands under exactly one of them.
void add_advice_rows(const std::vector<SpeedAdvice>& advice, bool about_ask, std::vector<SettingsRow>& rows) {
  for (const SpeedAdvice& entry : advice) {
    if (entry.about_ask != about_ask) continue;
    SettingsRow row = plain(RowKind::Advice);
    row.title = entry.text;
    row.advice = entry;
    rows.push_back(std::move(row));
  }
}

// What a reading program does, by its name; a program this build has no
// words for is shown by its name.
std::string search_tool_text(const std::string& name) {
  if (name == "tesseract") return tr("settings.search_tool_tesseract");
  if (name == "pdftoppm") return tr("settings.search_tool_pdftoppm");
  if (name == "soffice") return tr("settings.search_tool_soffice");
  if (name == "gs") return tr("settings.search_tool_gs");
  return name;
}

// The programs the helper reads more kinds of files with, as its status
// lists them; a missing one carries its install line when one is known.
void add_search_tool_rows(const helper::Status& status, std::vector<SettingsRow>& rows) {
  // Without this the heading would stand over an empty section.
  if (status.tools.empty()) return;
  rows.push_back(heading("settings.search_tools", "tools"));
  for (const helper::ToolFound& tool : status.tools) {
    SettingsRow row = plain(RowKind::SearchTool);
    row.id = tool.name;
    row.title = search_tool_text(tool.name);
    // The flag tells found from missing. For a missing program, number tells whether value is an
    // install line that can be copied (1) or just the words saying it is missing (0).
    row.flag = tool.found;
    if (tool.found) {
      row.hint = row.title;
    } else if (std::optional<std::string> line = cached_preview_tool_lookup(tool.name)) {
      row.value = *line;
      row.number = 1;  // Space copies the line
      row.hint = tr("install.copy_tui", {{"command", *line}});
    } else {
      row.value = tr("settings.search_tool_missing");
      row.hint = tr("install.get", {{"program", tool.name}});
    }
    rows.push_back(std::move(row));
  }
}

// Makes the same decisions as current_find_level, in words, so the two have to change together.
// Meaning without text is "custom" here and no level there. The Ask model counts only when both
// text and meaning are on.
std::string level_text(const SearchConfig& search) {
  if (!search.text) return tr(search.meaning ? "settings.level.custom" : "settings.level.names");
  if (!search.meaning) return tr("settings.level.text");
  return tr(search.ask_model.empty() ? "settings.level.meaning" : "settings.level.ask");
}

void overview_rows(const App& app, const SettingsScreen& screen, std::vector<SettingsRow>& rows) {
  const Config& config = app.looks().config;
  // The pointer gets a variable of its own because values refers to what it points at and is used
  // down to the Looks summary.
  const auto kept_values = config_values(config);
  const SettingValue::Map& values = *kept_values;
  std::string search = level_text(config.search);
  // The empty list leaves the advice about models out of the Overview; search_rows passes the real
  // one.
  const std::vector<StatusLine> lines = status_lines(app, kept_helper_status(app), {});
  // Starts at 1 because the level's own words stand in place of the first status line. Two further
  // lines give "level · label: text · label: text", and with no lines the level stands alone.
  for (std::size_t i = 1; i < lines.size(); ++i) search += " \u00b7 " + lines[i].label + ": " + lines[i].text;
  // The area doubles as the row's identity through its "go:" key, so each area may have one
  // summary here.
  auto summary = [&](SettingsArea area, std::string text) {
    SettingsRow row;
    row.kind = RowKind::Summary;
    row.area = area;
    row.title = std::move(text);
    rows.push_back(std::move(row));
  };
  summary(SettingsArea::Search, std::move(search));
  summary(SettingsArea::Previews, choice_label_of("preview_prefer", config, values));
  summary(SettingsArea::Looks,
          choice_label_of("tui_theme", config, values) + " \u00b7 " + choice_label_of("language", config, values));
  std::string out;
  // Local destinations are left out, so outside entries A and B with a local one between them read
  // "A, B". If every entry is local the text stays empty and the row says that nothing goes out.
  // privacy_rows lists the local ones too.
  for (const OutboundEntry& entry : privacy_out_list(config))
    if (!entry.local) out += (out.empty() ? "" : ", ") + entry.where;
  summary(SettingsArea::Privacy, out.empty() ? tr("settings.privacy_nothing") : out);
  rows.push_back(plain(RowKind::SetUpButton));
  rows.push_back(plain(RowKind::GuideAgain));
  rows.push_back(heading("news.title", "news"));
  for (const NoticeItem& notice : screen.notices) {
    SettingsRow row = plain(RowKind::Notice);
    row.id = notice.id;
    row.title = notice.text;
    rows.push_back(std::move(row));
  }
  for (const NewsItem& entry : screen.news) {
    SettingsRow row = plain(RowKind::NewsEntry);
    row.id = entry.title;
    row.title = entry.title;
    // The full text travels in value, from which draw fits a long entry into the hint panel.
    row.value = entry.text;
    rows.push_back(std::move(row));
  }
}

void search_rows(const App& app, const SettingsScreen& screen, std::vector<SettingsRow>& rows) {
  const SearchConfig& search = app.looks().config.search;
  // Taken once and used for the status lines, the loaded models and the search tools, so these
  // parts of one list agree with each other.
  const helper::Status answered = kept_helper_status(app);
  const std::vector<SpeedAdvice> advice = settings_speed_advice(search);
  // The loop runs over a list made for it alone, so each status can be moved into its row.
  for (StatusLine& status : status_lines(app, answered, advice)) {
    SettingsRow row = plain(RowKind::StatusLine);
    row.status = std::move(status);
    rows.push_back(std::move(row));
  }
  rows.push_back(heading("settings.level", "level"));
  // The numbers are those current_find_level returns, 0 to 3, and name the rows "level:0" to
  // "level:3".
  for (std::size_t level = 0; level < 4; ++level) {
    SettingsRow row = plain(RowKind::LevelChoice);
    row.number = level;
    rows.push_back(std::move(row));
  }
  rows.push_back(plain(RowKind::SetUpButton));
  struct Group {
    std::string_view key, id;
    std::initializer_list<std::string_view> names;
  };
  // The order written here is the order on screen, for groups and names alike. A setting of the
  // Search area that is in none of these lists gets no row.
  const Group groups[] = {
      {"settings.group.reads",
       "reads",
       {"search_text", "search_archives", "search_archives_everywhere", "search_history", "search_cloud",
        "cloud_read", "search_tika", "search_whisper", "whisper_model", "text_max_size", "max_results"}},
      {"settings.group.folders",
       "folders",
       {"text_roots", "names_only", "text_exclude", "name_roots", "name_exclude", "watch"}},
      {"settings.group.meaning",
       "meaning",
       {"search_meaning", "meaning_engine", "meaning_url", "meaning_model", "meaning_key_env", "meaning_device",
        "long_files", "long_files_everything", "long_files_sample"}},
      {"settings.group.ask", "ask", {"ask_model", "ask_code_model", "ask_think", "ask_context"}},
  };
  for (const Group& group : groups) {
    rows.push_back(heading(group.key, group.id));
    for (std::string_view name : group.names) add_setting(rows, name);
    // The advice is tied to its group by id, so changing "meaning" or "ask" in the table above
    // would drop those rows without an error.
    if (group.id == "meaning") add_advice_rows(advice, false, rows);
    if (group.id == "ask") add_advice_rows(advice, true, rows);
  }
  rows.push_back(heading("models.title", "models"));
  add_model_rows(settings_models(screen, search, loaded_models_of(answered)), rows);
  add_search_tool_rows(answered, rows);
  rows.push_back(heading("settings.group.background", "background"));
  rows.push_back(plain(RowKind::Background));
}

// What the engine's option holds: the value kept for it, else its default.
std::string engine_option_value_text(const EngineOption& option) {
  // A kept value that is empty is still the kept one and shows as empty. The default's wording is
  // used only if nothing is kept, with a dash where the default itself is empty.
  if (option.value) return *option.value;
  return tr("chess.engine_default", {{"value", option.default_value.empty() ? "\u2014" : option.default_value}});
}

std::string engine_option_description(const EngineOption& option) {
  // A bound the engine did not give shows as a dash: a minimum of 1 and no maximum reads as 1 and
  // "—".
  if (option.type == "spin")
    return tr("chess.option_spin", {{"min", option.min ? std::to_string(*option.min) : "\u2014"},
                                    {"max", option.max ? std::to_string(*option.max) : "\u2014"}});
  if (option.type == "check") return tr("chess.option_check");
  if (option.type == "combo") {
    std::string values;
    for (const std::string& choice : option.choices) values += (values.empty() ? "" : ", ") + choice;
    return tr("chess.option_combo", {{"values", values}});
  }
  // Any type other than the three above is described as free text.
  return tr("chess.option_string");
}

// Expects a test that succeeded, since text is used as the engine's name. The reset button closes
// the section even when the engine has no options.
void engine_option_rows(const EngineTestResult& test, std::vector<SettingsRow>& rows) {
  rows.push_back(line(tr("chess.engine_tested", {{"name", test.text}}), "", tr("chess.engine_options_hint")));
  for (const EngineOption& option : test.options) {
    SettingsRow row = plain(RowKind::EngineOption);
    row.id = option.name;
    row.value = engine_option_value_text(option);
    row.hint = engine_option_description(option);
    rows.push_back(std::move(row));
  }
  if (test.options.empty())
    rows.push_back(line(tr("chess.engine_options_none"), "", tr("chess.engine_options_hint")));
  for (const auto& [name, value] : test.ignored)
    rows.push_back(line("\u2717 " + name, value, tr("chess.option_ignored_hint")));
  rows.push_back(plain(RowKind::EngineReset));
}

void previews_rows(const SettingsScreen& screen, std::vector<SettingsRow>& rows) {
  add_area_settings(rows, SettingsArea::Previews);
  rows.push_back(heading("chess.engines_title", "chess_engines"));
  for (std::size_t i = 0; i < screen.engines.size(); ++i) {
    SettingsRow row = plain(RowKind::Engine);
    // Key handling uses this index to find the engine in screen.engines, while the command in id
    // names the row across rebuilds. The index holds only as long as that list is unchanged.
    row.number = i;
    row.id = screen.engines[i].command;
    rows.push_back(std::move(row));
  }
  rows.push_back(plain(RowKind::EngineTest));
  // Before a test nothing follows the button. After a failed one, text holds the failure and fills
  // both the value and the hint.
  if (screen.engine_test) {
    if (screen.engine_test->failed)
      rows.push_back(line(tr("chess.engine_test_failed"), screen.engine_test->text, screen.engine_test->text));
    else
      engine_option_rows(*screen.engine_test, rows);
  }
  rows.push_back(heading("ptools.title", "preview_tools"));
  // A list that is present but empty adds no rows; the loading line stands only for a list that
  // hasn't been set.
  if (screen.tool_rows)
    rows.insert(rows.end(), screen.tool_rows->begin(), screen.tool_rows->end());
  else
    rows.push_back(line(tr("common.loading"), "", tr("ptools.hint")));
}

// Listed by hand to put the terminal's and the window's looks under headings of their own, so a
// new setting of this area has to be added here.
void looks_rows(std::vector<SettingsRow>& rows) {
  add_setting(rows, "language");
  add_setting(rows, "glyphs");
  rows.push_back(heading("settings.theme_tui", "looks_tui"));
  add_setting(rows, "tui_theme");
  rows.push_back(heading("settings.theme_gui", "looks_gui"));
  for (std::string_view name : {"theme", "font", "mono_font", "icon_font", "font_size", "line_height"})
    add_setting(rows, name);
}

void keys_rows(const App& app, std::vector<SettingsRow>& rows) {
  rows.push_back(plain(RowKind::KeysConfig));
  const std::string hint = tr("settings.keys_hint");
  for (const HelpKeyGroup& group : help_key_groups(app)) {
    // A group without entries would leave a heading with nothing below it.
    if (group.entries.empty()) continue;
    SettingsRow head = plain(RowKind::Heading);
    head.title = group.label;
    head.id = "keys";
    rows.push_back(std::move(head));
    for (const HelpKeyEntry& entry : group.entries) {
      std::string keys;
      std::string_view rest = entry.chords;
      // The help joins an action's keys with ", "; the screen with " · ".
      while (!rest.empty()) {
        // "Ctrl+C, F5" is cut at 6 into "Ctrl+C" and "F5", giving "Ctrl+C · F5". Searching for the
        // comma with its space keeps a key that is itself a comma whole: ",, F5" is cut at 1.
        const std::size_t comma = rest.find(", ");
        keys += (keys.empty() ? "" : " \u00b7 ") + std::string(rest.substr(0, comma));
        // The check for npos has to come first, as npos + 2 wraps round to 1 and the last key
        // would be read again without its first character.
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
      }
      rows.push_back(line(entry.label, keys.empty() ? "\u2014" : keys, hint));
    }
  }
}

// What the program keeps on disk, as the disk job measured it: each entry,
// the button that clears what can be built again, and the ticks that add
// unused models and what lies outside the program's folders to it.
void disk_use_rows(const SettingsScreen& screen, std::vector<SettingsRow>& rows) {
  // Until the first measure is in, the section says it is coming.
  if (screen.disk_entries.empty() && screen.disk_job) rows.push_back(line(tr("common.loading"), "", ""));
  // clear_all follows the ticks, the other two sums do not, so each tick's row can show what it
  // would add. With 100 of own rebuildable data, 50 of unused models and 30 outside, ticking the
  // models gives 150 on the button, and the tick rows still show 50 and 30.
  std::uint64_t clear_all = 0, unused_models = 0, outside = 0;
  for (const DiskUseEntry& entry : screen.disk_entries) {
    using P = DiskUseEntry::Place;
    // Outside entries are only summed in this pass; their rows come last, under their own heading.
    if (entry.place == P::outside) {
      outside += entry.size;
      if (screen.disk_also_outside) clear_all += entry.size;
      continue;
    }
    // A model in use keeps its row but enters neither sum, whatever the tick says.
    if (entry.place == P::model && !entry.in_use) {
      unused_models += entry.size;
      if (screen.disk_also_models) clear_all += entry.size;
    }
    // Own data that can't be built again is listed but stays out of the button's total.
    if (entry.place == P::own && entry.rebuildable) clear_all += entry.size;
    SettingsRow row = plain(RowKind::DiskEntry);
    row.id = entry.id;
    row.disk = entry;
    rows.push_back(std::move(row));
  }
  SettingsRow all = plain(RowKind::ClearAll);
  all.size = clear_all;
  rows.push_back(std::move(all));
  // 0 is the tick for unused models and 1 the one for outside entries; the number also names the
  // row. A tick with nothing to add gets no row, even if it is set.
  for (std::size_t which : {0u, 1u}) {
    const std::uint64_t size = which == 0 ? unused_models : outside;
    if (size == 0) continue;
    SettingsRow option = plain(RowKind::DiskOption);
    option.number = which;
    option.size = size;
    rows.push_back(std::move(option));
  }
  // The test is on the summed size, so outside entries that all measure 0 bring neither heading
  // nor rows.
  if (outside > 0) {
    rows.push_back(heading("disk.head.outside", "disk_outside"));
    for (const DiskUseEntry& entry : screen.disk_entries)
      if (entry.place == DiskUseEntry::Place::outside) {
        SettingsRow row = plain(RowKind::DiskEntry);
        row.id = entry.id;
        row.disk = entry;
        rows.push_back(std::move(row));
      }
  }
}

void privacy_rows(const App& app, const SettingsScreen& screen, std::vector<SettingsRow>& rows) {
  const Config& config = app.looks().config;
  add_area_settings(rows, SettingsArea::Privacy);
  rows.push_back(heading("settings.privacy_out", "out"));
  const std::vector<OutboundEntry> out = privacy_out_list(config);
  // Each destination is listed, local ones with a note after the place, so the list covers more
  // than the Overview's summary.
  for (const OutboundEntry& entry : out)
    rows.push_back(line(entry.what,
                        entry.local ? entry.where + " (" + tr("settings.privacy_local") + ")" : entry.where,
                        entry.what));
  if (out.empty()) rows.push_back(line(tr("settings.privacy_nothing"), "", ""));
  rows.push_back(heading("settings.history_servers", "history_servers"));
  for (const std::string& server : screen.history_servers) {
    SettingsRow row = plain(RowKind::HistoryServer);
    row.id = server;
    rows.push_back(std::move(row));
  }
  if (screen.history_servers.empty())
    rows.push_back(line(tr("settings.history_servers_none"), "", tr("settings.history_servers_hint")));

  rows.push_back(heading("disk.title", "disk"));
  if (!app.looks().actions.available(Action::DiskUse)) {
    // Nothing is measured in this build, so nothing is offered to clear:
    // the section says so in its one line.
    rows.push_back(line(tr("tui.not_yet", {{"action", action_label(Action::DiskUse)}}), "", ""));
  } else {
    disk_use_rows(screen, rows);
  }

  rows.push_back(heading("settings.paths", "paths"));
  // Labels are matched to program_paths() by position, so the two must keep the same order; a path
  // inserted there needs its key here at the same place. The loop stops at the shorter list, and a
  // path that isn't set is passed over without shifting the others.
  static constexpr std::string_view kPathKeys[] = {"config", "state", "cache", "name_index",
                                                   "search_store", "models", "previews", "archive_looks"};
  const std::vector<ProgramPath> paths = program_paths();
  for (std::size_t i = 0; i < paths.size() && i < std::size(kPathKeys); ++i)
    if (paths[i].path)
      rows.push_back(line(tr("settings.path." + std::string(kPathKeys[i])), paths[i].path->string(),
                          paths[i].path->string()));
  // Where the configuration is stored appears as the version row's hint, and the hint stays empty
  // while no path is known.
  rows.push_back(line(tr("settings.version", {{"version", std::string(kProgramVersion)}}), "",
                      screen.config_path ? tr("settings.stored_in", {{"path", screen.config_path->string()}})
                                         : std::string()));
}

}  // namespace

std::optional<std::size_t> current_find_level(const SearchConfig& search) {
  // Text off with meaning on fits none of the four levels, hence no value instead of a nearest
  // one. An Ask model left in the settings does not matter here: with text off and meaning off the
  // level is 0.
  if (!search.text) return search.meaning ? std::nullopt : std::optional<std::size_t>(0);
  if (!search.meaning) return 1;
  return search.ask_model.empty() ? 2 : 3;
}

std::vector<SettingsRow> settings_rows(const App& app, const SettingsScreen& screen) {
  std::vector<SettingsRow> rows;
  // Room for an area's rows at once (the Search area has some fifty): a
  // row is a large record, and each growth of the list moved every row
  // made before it, for every key and every frame.
  rows.reserve(64);
  // There is no default, so a compiler can point out a new area that has no builder; such an area
  // would give an empty list.
  switch (screen.area) {
    case SettingsArea::Overview: overview_rows(app, screen, rows); break;
    case SettingsArea::Search: search_rows(app, screen, rows); break;
    case SettingsArea::Previews: previews_rows(screen, rows); break;
    case SettingsArea::Looks: looks_rows(rows); break;
    case SettingsArea::Behaviour: add_area_settings(rows, SettingsArea::Behaviour); break;
    case SettingsArea::Keys: keys_rows(app, rows); break;
    case SettingsArea::Privacy: privacy_rows(app, screen, rows); break;
  }
  return rows;
}

}  // namespace quendral
