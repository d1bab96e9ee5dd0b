/*
 * Acts on the engine rows of the settings screen: choosing an engine, testing it, changing its
 * options and resetting them. activate_engine_row picks the action by row kind, and option changes
 * go through save_engine_option, which converts, checks and writes the value. A written edit
 * replaces the running configuration, from which the option values in screen.engine_test are then
 * read again. Options can be changed only while that test result exists and has not failed,
 * because it supplies the list of options and their types.
 */
#include "app/settings/engine_actions.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "app/settings/setting_save.h"
#include "app/settings/settings_jobs.h"
#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "app/shell/looks.h"
#include "core/base/ascii_case.h"
#include "core/base/trim.h"
#include "core/config/config_edit.h"
#include "core/config/config_loader.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// The option value in the form config.toml holds it.
ConfigValue toml_of(const EngineOptionValue& value) {
  using K = EngineOptionValue::Kind;
  switch (value.kind) {
    case K::text: return ConfigValue::text(value.text);
    case K::integer: return ConfigValue::integer(value.integer);
    case K::floating: return ConfigValue::number(value.floating);
    case K::boolean: return ConfigValue::boolean(value.boolean);
    case K::datetime:
      // A date is kept as TOML if its text parses as such; otherwise it is stored as plain text.
      if (Result<ConfigValue> written = ConfigValue::from_toml(value.text); written) return *written;
      return ConfigValue::text(value.text);
    case K::array: {
      std::vector<ConfigValue> items;
      // Lists and tables convert their items through this same function, so nesting of any depth
      // is kept.
      for (const EngineOptionValue& item : value.array) items.push_back(toml_of(item));
      return ConfigValue::list(items);
    }
    case K::table: {
      std::vector<std::pair<std::string, ConfigValue>> entries;
      for (const auto& [key, item] : value.table) entries.emplace_back(key, toml_of(item));
      return ConfigValue::table(entries);
    }
  }
  // Each case above returns, so this only serves a kind that has no case.
  return ConfigValue::text(value.text);
}

// A text itself; any other value as TOML writes it (64, true).
std::string shown_value(const EngineOptionValue& value) {
  return value.kind == EngineOptionValue::Kind::text ? value.text : toml_of(value).toml();
}

// The engine's table among those kept, found without regard to ASCII case.
const std::map<std::string, EngineOptionValue>* engine_table(const EngineOptions& engines, std::string_view name,
                                                             std::string* key = nullptr) {
  // With several names differing only in case, the first in the container's order wins. key is
  // left untouched when nothing matches, which engine_key relies on.
  const std::string wanted = ascii_lower(name);
  for (const auto& [engine, options] : engines)
    if (ascii_lower(engine) == wanted) {
      if (key) *key = engine;
      return &options;
    }
  return nullptr;
}

// The key of the engine's table in config.toml: the one kept already when
// its name differs only in case, else the engine's own name.
std::string engine_key(const App& app, std::string_view name) {
  // Reusing the kept spelling avoids a second table for the same engine: with "stockfish" kept, a
  // test of "Stockfish" still edits "stockfish".
  std::string key(name);
  engine_table(app.looks().config.chess.engines, name, &key);
  return key;
}

// Guards the option actions: a failed test counts the same as no test.
bool tested(const SettingsScreen& screen) { return screen.engine_test && !screen.engine_test->failed; }

// A whole number in the signed 64-bit range: digits with an optional sign.
std::optional<std::int64_t> spin_number(std::string_view text) {
  std::string_view digits = text;
  // Only one sign is taken off, so "+-5" still has a sign among its digits and is refused.
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // std::from_chars accepts a leading minus but no plus, so "+64" must become "64" first.
  if (text[0] == '+') text.remove_prefix(1);
  std::int64_t n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Catches overflow: 9223372036854775808 is all digits but one above the largest signed 64-bit
  // value, and gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return n;
}

// The value turned into the option's type, or none when it cannot be.
std::optional<ConfigValue> converted(const EngineOption& option, const SettingValue& value) {
  // Accepts typed text as well as a number, so " 64 " and 64 both become the integer 64.
  if (option.type == "spin") {
    if (value.is_text()) {
      if (auto n = spin_number(trim(value.as_text()))) return ConfigValue::integer(*n);
      return std::nullopt;
    }
    if (value.is_signed()) return ConfigValue::integer(value.as_signed());
    // A larger unsigned value is refused, as it would not fit the signed type.
    if (value.is_unsigned() && value.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return ConfigValue::integer(static_cast<std::int64_t>(value.as_unsigned()));
    return std::nullopt;
  }
  if (option.type == "check") {
    if (value.is_bool()) return ConfigValue::boolean(value.as_bool());
    if (value.is_text())
      if (auto b = parse_check_value(value.as_text())) return ConfigValue::boolean(*b);
    return std::nullopt;
  }
  // Every other type, combo included, takes text only; a number or boolean is refused.
  if (value.is_text()) return ConfigValue::text(value.as_text());
  return std::nullopt;
}

std::string option_bad(std::string_view option) { return tr("chess.option_bad", {{"option", std::string(option)}}); }

// Why the engine would not take a converted value: outside a spin option's
// range, or not among a combo option's choices.
std::optional<std::string> check_option_value(const EngineOption& option, const ConfigValue& value) {
  if (option.type == "spin") {
    std::int64_t n = 0;
    std::from_chars(value.toml().data(), value.toml().data() + value.toml().size(), n);
    if ((option.min && n < *option.min) || (option.max && n > *option.max))
      return tr("chess.option_range", {{"option", option.name},
                                       {"min", option.min ? std::to_string(*option.min) : std::string("\u2014")},
                                       {"max", option.max ? std::to_string(*option.max) : std::string("\u2014")}});
    return std::nullopt;
  }
  if (option.type == "combo" && !option.choices.empty()) {
    // Choices are compared exactly, including case.
    for (const std::string& choice : option.choices)
      if (ConfigValue::text(choice) == value) return std::nullopt;
    return option_bad(option.name);
  }
  return std::nullopt;
}

void engine_error(SettingsScreen& screen, std::string text) {
  screen.message = std::move(text);
  screen.message_is_error = true;
}

// The one edit of the engine's options in config.toml: under the config
// edit lock, checked, written atomically. Success makes the written text's
// configuration the running one.
bool edit_engine_options(App& app, SettingsScreen& screen, const ConfigTextEdit& edit) {
  // Reads screen.config_path without a check, so callers must first make sure it is set.
  Result<std::string> written = edit_config_text_at(*screen.config_path, edit);
  if (!written) {
    engine_error(screen, render(written.error()));
    return false;
  }
  // The configuration is parsed from the text just written, so the running one matches the file's
  // new content.
  apply_running_config(app, parse_config_text(*written));
  return true;
}

void reread_options(App& app, SettingsScreen& screen) {
  // Needed after an edit because the test result holds its own copies of the option values.
  if (screen.engine_test) configured_engine_options(*screen.engine_test, app.looks().config.chess.engines);
}

void choose_engine(App& app, SettingsScreen& screen, std::size_t index) {
  if (index >= screen.engines.size()) return;
  const std::string command = screen.engines[index].command;
  // Moves the mark by command at once, without building the engine list again.
  for (EngineEntry& entry : screen.engines) entry.selected = entry.command == command;
  // The test belongs to the engine chosen before; keeping it would offer that engine's options for
  // the new one.
  screen.engine_test.reset();
  SettingChanges changes;
  // Stockfish is the default and is saved as an empty text, which known_engine_list reads back as
  // Stockfish selected.
  changes["chess_engine"] = SettingValue(command == "stockfish" ? std::string() : command);
  save_setting_changes(app, screen, std::move(changes));
}

void activate_option(App& app, SettingsScreen& screen, std::string_view name) {
  if (!tested(screen)) return;
  const EngineOption* option = nullptr;
  for (const EngineOption& offered : screen.engine_test->options)
    if (offered.name == name) option = &offered;
  if (!option) return;
  // An option without a configured value starts from the engine's default.
  const std::string current = option->value.value_or(option->default_value);
  if (option->type == "check") {
    // Anything other than "true" counts as off, so it switches to true.
    save_engine_option(app, screen, name, SettingValue(current != "true"));
    return;
  }
  if (option->type == "combo" && !option->choices.empty()) {
    const std::vector<std::string>& choices = option->choices;
    // Steps to the next choice and wraps round: with three choices and the last one current, (2 +
    // 1) % 3 gives 0. A current value not in the list also leads to the first choice.
    std::size_t next = 0;
    for (std::size_t i = 0; i < choices.size(); ++i)
      if (choices[i] == current) next = (i + 1) % choices.size();
    save_engine_option(app, screen, name, SettingValue(choices[next]));
    return;
  }
  // Types without a toggle or a choice list are typed in. The field opens with the current value,
  // and replace_on_type is set along with it.
  screen.edit = edit::OptionTyping{current};
  screen.replace_on_type = true;
}

void reset_engine(App& app, SettingsScreen& screen) {
  if (!screen.config_path || !tested(screen)) return;
  const std::string engine = screen.engine_test->text;
  const std::vector<std::string> path{"chess", "engines", engine_key(app, engine)};
  // Removes the engine's whole table, including entries the engine does not offer.
  if (edit_engine_options(app, screen, [&](std::string_view text) { return remove_config_value(text, path); })) {
    screen.message = tr("chess.engine_reset_done", {{"engine", engine}});
    screen.message_is_error = false;
  }
  reread_options(app, screen);
}

}  // namespace

void configured_engine_options(EngineTestOutcome& test, const EngineOptions& engines) {
  // Starts afresh each time, so values removed from the configuration do not linger in the test
  // result.
  test.ignored.clear();
  const std::map<std::string, EngineOptionValue>* kept = engine_table(engines, test.text);
  for (EngineOption& option : test.options) {
    option.value.reset();
    if (!kept) continue;
    // Option names must match exactly, unlike the engine's name. A kept "hash" does not fill an
    // option "Hash" and ends up in ignored.
    if (auto it = kept->find(option.name); it != kept->end()) option.value = shown_value(it->second);
  }
  if (!kept) return;
  for (const auto& [name, value] : *kept) {
    bool offered = false;
    for (const EngineOption& option : test.options) offered = offered || option.name == name;
    if (!offered) test.ignored.emplace_back(name, shown_value(value));
  }
}

void activate_engine_row(App& app, SettingsScreen& screen, const std::vector<SettingsRow>& rows) {
  // The cursor may lie past the end if the rows have become fewer.
  if (screen.cursor >= rows.size()) return;
  const SettingsRow& row = rows[screen.cursor];
  switch (row.kind) {
    case RowKind::Engine: choose_engine(app, screen, row.number); return;
    case RowKind::EngineTest:
      // While a test is running, a further activation does nothing.
      if (!screen.engine_job) start_engine_job(screen, app);
      return;
    case RowKind::EngineOption: activate_option(app, screen, row.id); return;
    case RowKind::EngineReset: reset_engine(app, screen); return;
    default: return;
  }
}

// No value means removing the option from config.toml, so that the engine's default applies again.
// typed tells that the value comes from the input field.
void save_engine_option(App& app, SettingsScreen& screen, std::string_view name,
                        const std::optional<SettingValue>& value, bool typed) {
  if (!screen.config_path || !tested(screen)) return;
  auto refuse = [&](std::string text) {
    engine_error(screen, std::move(text));
    // Reopens the field with the refused text, so that the user can correct it instead of typing
    // it anew.
    if (typed && value && value->is_text()) screen.edit = edit::OptionTyping{value->as_text()};
  };
  const EngineOption* option = nullptr;
  for (const EngineOption& offered : screen.engine_test->options)
    if (offered.name == name) option = &offered;
  // The name may come from a caller other than the rows, so it is checked against the tested
  // engine's options.
  if (!option) return refuse(tr("chess.option_unknown"));
  std::optional<ConfigValue> stored;
  if (value) {
    stored = converted(*option, *value);
    if (!stored) return refuse(option_bad(option->name));
    if (auto why = check_option_value(*option, *stored)) return refuse(std::move(*why));
  }
  // The engine part reuses the table's kept spelling; the option part takes the engine's own
  // spelling.
  const std::vector<std::string> path{"chess", "engines", engine_key(app, screen.engine_test->text), option->name};
  const bool saved = edit_engine_options(app, screen, [&](std::string_view text) -> Result<std::string> {
    return stored ? parse_config_toml(text, path, *stored) : remove_config_value(text, path);
  });
  if (!saved) {
    // The write failed and edit_engine_options has already set the error message, so only the
    // typed text has to be restored.
    if (typed && value && value->is_text()) screen.edit = edit::OptionTyping{value->as_text()};
    return;
  }
  screen.message = tr("settings.saved", {{"path", screen.config_path->string()}});
  screen.message_is_error = false;
  // Comes after the edit has made the new configuration the running one, or it would read the old
  // value.
  reread_options(app, screen);
}

}  // namespace quendral
