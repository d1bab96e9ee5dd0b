#include "app/settings/history_server_forget.h"

#include <algorithm>
#include <mutex>

#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/state_file.h"

namespace quendral {

void forget_history_server(SettingsScreen& screen, const std::string& server) {
  std::lock_guard lock(state_change_lock());
  // Every server command reads the allowed list from the file again, so
  // the file is all there is to change.
  AppState state = read_app_state();
  std::erase(state.history_servers, server);
  if (Status saved = write_app_state(state); !saved) {
    screen.message = render(saved.error());
    screen.message_is_error = true;
  } else {
    screen.message = tr("settings.history_server_forgotten", {{"server", server}});
    screen.message_is_error = false;
  }
  screen.history_servers = std::move(state.history_servers);
}

}  // namespace quendral
