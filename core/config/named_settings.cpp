/*
 * Looks up settings by name, gives them their labels, and writes changed values into the text of
 * the configuration. A change runs from the name to its row in NAMED_SETTINGS, from the row to its
 * key path, and from the value to a TOML value that is edited into the text. Several changes are
 * applied one after the other, each on the text the one before left. Checking a text and removing
 * an autostart entry stand apart from that path.
 */
#include "core/config/named_settings.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/config/config_edit_lock.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/setting_save_plan.h"
#include "core/i18n/language.h"

namespace quendral {

namespace fs = std::filesystem;

// Counts the parts before the first empty one, or all of `key_path` when none is empty. With
// "preview", "tools" and then an empty part it gives 2, so keys() has two items and dotted_key()
// is "preview.tools".
std::size_t NamedSetting::key_depth() const {
  std::size_t n = 0;
  while (n < key_path.size() && !key_path[n].empty()) ++n;
  return n;
}

std::vector<std::string> NamedSetting::keys() const {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < key_depth(); ++i) out.emplace_back(key_path[i]);
  return out;
}

std::string NamedSetting::dotted_key() const {
  std::string out;
  for (std::size_t i = 0; i < key_depth(); ++i) {
    if (i) out += '.';
    out += key_path[i];
  }
  return out;
}

// Null for an unknown name, which apply_one_setting turns into "err.unknown_setting". The pointer
// leads into NAMED_SETTINGS itself, so the caller does not own it.
const NamedSetting* find_named_setting(std::string_view name) {
  for (const NamedSetting& s : NAMED_SETTINGS)
    if (s.name == name) return &s;
  return nullptr;
}

std::string_view setting_cost_name(SettingCost cost) {
  switch (cost) {
    case SettingCost::disk: return "disk";
    case SettingCost::cpu: return "cpu";
    case SettingCost::network: return "network";
    case SettingCost::leaves: return "leaves";
  }
  // Reached just for a value outside the enumerators; setting_cost_label gives an empty Message
  // there instead.
  return "disk";
}

std::string_view settings_step_name(SettingsStep step) {
  switch (step) {
    case SettingsStep::turn_on: return "turn_on";
    case SettingsStep::start: return "start";
    case SettingsStep::read_now: return "read_now";
    case SettingsStep::set_up: return "set_up";
    case SettingsStep::try_it: return "try_it";
    case SettingsStep::bench: return "bench";
    case SettingsStep::pause: return "pause";
    case SettingsStep::resume: return "resume";
    case SettingsStep::stop_transcribing: return "stop_transcribing";
  }
  return "turn_on";
}

Message setting_label(std::string_view name) { return Message("setting." + std::string(name)); }

Message setting_hint(std::string_view name) { return Message("setting." + std::string(name) + ".hint"); }

Message setting_cost_label(SettingCost cost) {
  switch (cost) {
    case SettingCost::disk: return Message("settings.cost.disk");
    case SettingCost::cpu: return Message("settings.cost.cpu");
    case SettingCost::network: return Message("settings.cost.network");
    case SettingCost::leaves: return Message("settings.cost.leaves");
  }
  return {};
}

Message settings_step_label(SettingsStep step) {
  switch (step) {
    case SettingsStep::turn_on: return Message("settings.step.turn_on");
    case SettingsStep::start: return Message("settings.step.start");
    case SettingsStep::read_now: return Message("settings.step.read_now");
    case SettingsStep::set_up: return Message("settings.step.set_up");
    case SettingsStep::try_it: return Message("settings.step.try_it");
    case SettingsStep::bench: return Message("settings.step.bench");
    case SettingsStep::pause: return Message("settings.step.pause");
    case SettingsStep::resume: return Message("settings.step.resume");
    case SettingsStep::stop_transcribing: return Message("settings.step.stop_transcribing");
  }
  return {};
}

namespace {

// These fall back to their defaults when emptied: the key goes rather than
// holding an empty text (choosing Stockfish in Settings takes the engine's
// key out).
bool removes_when_empty(std::string_view name) {
  return name == "editor" || name == "viewer" || name == "git_tool" || name == "chess_book" ||
         name == "chess_engine";
}

Error unsupported(std::string_view name) {
  return Error::message("err.unsupported_value", {{"name", std::string(name)}});
}

// The TOML value written for `value`, or none for a value that has no form.
std::optional<ConfigValue> to_toml_value(const SettingValue& value) {
  if (value.is_bool()) return ConfigValue::boolean(value.as_bool());
  if (value.is_signed()) return ConfigValue::integer(value.as_signed());
  if (value.is_unsigned()) {
    std::uint64_t n = value.as_unsigned();
    // A TOML integer is signed 64-bit here: 9223372036854775807 is still written as an integer,
    // while 9223372036854775808 goes out as a floating-point number, where larger values may be
    // rounded.
    if (n <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return ConfigValue::integer(static_cast<std::int64_t>(n));
    return ConfigValue::number(static_cast<double>(n));
  }
  if (value.is_float()) return ConfigValue::number(value.as_float());
  if (value.is_text()) return ConfigValue::text(value.as_text());
  if (value.is_list()) {
    std::vector<std::string> items;
    for (const SettingValue& item : value.as_list()) {
      // One item that is no text refuses the whole list, so a list is not written in part. An
      // empty list passes and gives an empty array.
      if (!item.is_text()) return std::nullopt;
      items.push_back(item.as_text());
    }
    return ConfigValue::texts(items);
  }
  return std::nullopt;  // null, map
}

}  // namespace

namespace {

// One change made on `text`: the new text, and the document the edit read
// it back as (a removed key gives the text alone).
Result<AppliedSettings> apply_one_setting(const std::string& text, const std::string& name, const SettingValue& value) {
  const NamedSetting* row = find_named_setting(name);
  if (!row) return Error::message("err.unknown_setting", {{"name", name}});
  // Tested before the conversion, which would turn the empty text into a value to write. Settings
  // outside the list above do get an empty text written.
  if (removes_when_empty(row->name) && value.is_text() && value.as_text().empty())
    return AppliedSettings{TRY(remove_config_value(text, row->keys())), std::nullopt};
  std::optional<ConfigValue> toml = to_toml_value(value);
  if (!toml) return unsupported(row->name);
  toml::Document document = TRY(edit_config_document(text, row->keys(), *toml));
  // The text is taken out first, because the document is moved into the result on the next line.
  std::string edited = document.text();
  return AppliedSettings{std::move(edited), std::move(document)};
}

}  // namespace

// Each change starts from the outcome of the one before, so a later change to the same key wins.
// The first failure returns its error alone, and the caller gets no half-changed text. Without
// changes the text comes back as it was.
Result<std::string> apply_setting(std::string_view text, const SettingChanges& changes) {
  std::string current(text);
  for (const auto& [name, value] : changes) current = TRY(apply_one_setting(current, name, value)).text;
  return current;
}

Result<AppliedSettings> apply_setting_read_back(std::string_view text, const SettingChanges& changes) {
  AppliedSettings last{std::string(text), std::nullopt};
  for (const auto& [name, value] : changes) last = TRY(apply_one_setting(last.text, name, value));
  // There is no document when `changes` is empty or the last change removed a key. Should the text
  // not parse here, the document stays empty and the text is returned all the same.
  if (!last.document)
    if (toml::ParseResult parsed = toml::Document::parse(last.text); parsed.ok())
      last.document = std::move(*parsed.document);
  return last;
}

ConfigTextCheck check_config_text(std::string_view text) {
  ConfigTextCheck check;
  Result<Config> strict = deserialize_config(text);
  if (strict) return check;
  check.strict_error = strict.error();
  // A second read, made just for a text the strict one refused, collects the problems with their
  // lines; an accepted text returns above with an empty check.
  for (const ConfigProblem& p : parse_config_text(text).problems)
    check.problems.push_back(ConfigTextProblem{p.message, static_cast<std::size_t>(p.line)});
  return check;
}

Result<Config> set_setting_and_save(const fs::path& config_path, const SettingChanges& changes) {
  return save_setting_plan(config_path, std::nullopt, changes);
}

Status remove_autostart_entry(const std::optional<fs::path>& entry) {
  if (!entry) return {};
  // symlink_status looks at the link itself, so an entry whose target is gone is still found and
  // removed. When the look fails, there is taken to be nothing to remove.
  std::error_code ec;
  (void)fs::symlink_status(*entry, ec);
  if (ec) return {};
  // remove() gives false without an error when the entry has vanished since the look above, and
  // that counts as success.
  if (!fs::remove(*entry, ec) && ec) return Error::os(ec.value(), entry->string());
  return {};
}

}  // namespace quendral
