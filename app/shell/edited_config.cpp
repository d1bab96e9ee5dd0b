#include "app/shell/edited_config.h"

#include <system_error>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/looks.h"
#include "core/config/config_loader.h"
#include "core/platform/program_folders.h"

namespace quendral {

void take_over_edited_config(App& app) {
  auto fresh = load_config();
  if (!fresh) return;
  app.looks().config.search = std::move(fresh.value().search);
  app.looks().config.user_menu = std::move(fresh.value().user_menu);
}

bool is_config_file(const std::filesystem::path& path) {
  const std::optional<std::filesystem::path> config = config_file_path();
  if (!config) return false;
  std::error_code ec;
  return std::filesystem::equivalent(path, *config, ec) || path == *config;
}

}  // namespace quendral
