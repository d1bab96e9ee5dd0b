#include "app/shell/edited_config.h"

#include <system_error>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/config_change.h"
#include "app/shell/helper_restart.h"
#include "app/shell/looks.h"
#include "core/config/config_loader.h"
#include "core/platform/program_folders.h"

namespace quendral {

void take_over_edited_config(App& app) {
  auto fresh = load_config();
  if (!fresh) return;
  Config& running = app.looks().config;
  // The search helper read its settings when it started: one the edit
  // changed reaches it only through a helper started again.
  const bool helper_reads_other_settings = config_needs_helper_restart(running, *fresh);
  running.search = std::move(fresh.value().search);
  running.preview.ebooks = fresh.value().preview.ebooks;
  running.user_menu = std::move(fresh.value().user_menu);
  if (helper_reads_other_settings) restart_helper_in_background(app);
}

bool is_config_file(const std::filesystem::path& path) {
  const std::optional<std::filesystem::path> config = config_file_path();
  if (!config) return false;
  std::error_code ec;
  return std::filesystem::equivalent(path, *config, ec) || path == *config;
}

}  // namespace quendral
