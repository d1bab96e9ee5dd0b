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
  {
    std::lock_guard lock(config_edit_lock());
    const fs::path resolved = resolve_config_path(config_path);
    auto old_text = TRY(read_config_text(resolved));
    if (!plan || old_text != plan->old_text) plan = TRY(plan_setting_save(std::move(old_text), changes));
    Status written = write_config_text(resolved, plan->new_text);
    if (!written) return written.error();
  }
  set_language(resolve_language(plan->config.language));
  return std::move(plan->config);
}

}  // namespace quendral
