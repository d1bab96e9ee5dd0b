/*
 * Works out a settings change as a plan and writes it under the edit lock. The lock taken in
 * hold_config_text travels inside HeldConfigText to write_held_setting_plan, so reading, comparing
 * and writing happen in one hold. A plan may be made earlier without the lock, because
 * save_setting_plan reuses it only if the file still has the text it was made on.
 */
#include "core/config/setting_save_plan.h"

#include <mutex>
#include <utility>

#include "core/base/try.h"
#include "core/config/config_edit_lock.h"
#include "core/config/config_file_read.h"
#include "core/config/config_loader.h"
#include "core/config/named_settings.h"
#include "core/i18n/language.h"

namespace quendral {

namespace fs = std::filesystem;

Result<SettingSavePlan> plan_setting_save(std::string old_text, const SettingChanges& changes) {
  Result<AppliedSettings> applied = apply_setting_read_back(old_text, changes);
  if (!applied) return applied.error();
  SettingSavePlan plan{std::move(old_text), std::move(applied->text), Config{}};
  // The edit read the new text back already: the strict read takes that.
  Result<Config> strict =
      applied->document ? deserialize_config(*applied->document) : deserialize_config(plan.new_text);
  if (strict) {
    plan.config = std::move(strict).value();
    return plan;
  }
  // The edit may keep problems the file already had; the strict read then
  // refuses the text, and the lenient one gives what the program runs with.
  Status accepted = validate_config_edit(plan.old_text, plan.new_text, check_config_text);
  if (!accepted) return accepted.error();
  plan.config = parse_config_text(plan.new_text);
  return plan;
}

Result<Config> save_setting_plan(const fs::path& config_path, std::optional<SettingSavePlan> plan,
                                 const SettingChanges& changes) {
  HeldConfigText held = hold_config_text(config_path);
  // Returning here destroys held, which releases the lock with nothing written.
  if (!held.text) return std::move(held.text).error();
  if (!plan || *held.text != plan->old_text) plan = TRY(plan_setting_save(*held.text, changes));
  return write_held_setting_plan(std::move(held), std::move(*plan));
}

HeldConfigText hold_config_text(const fs::path& config_path) {
  std::unique_lock lock(config_edit_lock());
  fs::path resolved = resolve_config_path(config_path);
  Result<std::string> text = read_config_text(resolved);
  // The lock moves out with the text, so it is still held after the return, even when the read
  // failed.
  return HeldConfigText{std::move(lock), std::move(resolved), std::move(text)};
}

Result<Config> write_held_setting_plan(HeldConfigText held, SettingSavePlan plan) {
  Status written = write_config_text(held.resolved, plan.new_text);
  // Released before the outcome is looked at, so the language change runs outside the lock; a
  // failed write leaves the language as it was.
  held.lock.unlock();
  if (!written) return written.error();
  set_language(resolve_language(plan.config.language));
  return std::move(plan.config);
}

}  // namespace quendral
