#pragma once
// Named settings: the values of config.toml that the Settings screens,
// `--settings=` and the application address by a stable name rather than by
// key path, their catalog texts, and the writing of
// values given by name into config.toml (always through the in-place editor,
// so the user's comments and layout are kept).

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/config/config.h"
#include "core/config/config_edit.h"
#include "core/config/setting_value.h"
#include "core/platform/dates_labels.h"  // SettingsArea; Overview and Keys hold no named setting

namespace quendral {

// What turning a setting on can cost the user ("settings.cost." + name).
enum class SettingCost : std::uint8_t { disk = 0, cpu = 1, network = 2, leaves = 3 };


// The step buttons shown beside settings ("settings.step." + name).
enum class SettingsStep : std::uint8_t {
  turn_on = 0,
  start,
  read_now,
  set_up,
  try_it,
  bench,
  pause,
  resume,
  stop_transcribing,
};

struct NamedSetting {
  std::string_view name;
  // One to three keys of config.toml, outermost first; unused slots empty.
  std::array<std::string_view, 3> key_path;
  std::array<SettingCost, 3> cost_slots;
  std::uint8_t cost_count = 0;
  SettingsArea area = SettingsArea::Search;

  std::size_t key_depth() const;
  std::vector<std::string> keys() const;              // the key path
  std::string dotted_key() const;                     // joined with "."
  std::span<const SettingCost> costs() const { return {cost_slots.data(), cost_count}; }
};

constexpr std::size_t kNamedSettingCount = 78;

// The table, in the order of the Settings screen within each area.
extern const std::array<NamedSetting, kNamedSettingCount> NAMED_SETTINGS;

// The row named exactly `name`, or nullptr.
const NamedSetting* find_named_setting(std::string_view name);

std::string_view setting_cost_name(SettingCost cost);
std::string_view settings_step_name(SettingsStep step);

// The texts the screens show for them.
Message setting_label(std::string_view name);        // "setting." + name
Message setting_hint(std::string_view name);         // "setting." + name + ".hint"
Message setting_cost_label(SettingCost cost);
Message settings_step_label(SettingsStep step);

// `text` with every change applied in turn. The editor, viewer, git tool
// and chess book given an empty text have their key removed, so they fall
// back to their defaults (the chess engine keeps `engine = ""`). Errors: "err.unknown_setting" {name},
// "err.unsupported_value" {name}, and those of the in-place editor.
Result<std::string> apply_setting(std::string_view text, const SettingChanges& changes);

// The same, with the new text as the document the last edit read it back
// as (read here only when the last change removed a key), so that the
// configuration is read from it without another parse; no document when
// the new text does not parse.
struct AppliedSettings {
  std::string text;
  std::optional<toml::Document> document;
};
Result<AppliedSettings> apply_setting_read_back(std::string_view text, const SettingChanges& changes);

// Applies the changes to the file at `config_path` (followed through links;
// missing counts as empty) under config_edit_lock, refuses a result that
// gains a problem, and writes it once, atomically: either every change lands
// or none. On success the UI language follows the new configuration, which
// is returned for the caller to apply (the App's apply_running_config).
Result<Config> set_setting_and_save(const std::filesystem::path& config_path, const SettingChanges& changes);

// The configuration reader's verdict on a text: the strict read's error and
// the lenient read's problems; the counter of every in-place edit.
ConfigTextCheck check_config_text(std::string_view text);

// Removes the search helper's session autostart entry at `entry` when there
// is one; nothing to do without a path or a file.
Status remove_autostart_entry(const std::optional<std::filesystem::path>& entry);

}  // namespace quendral
