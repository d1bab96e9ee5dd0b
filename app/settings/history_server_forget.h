#pragma once
// Forgetting a Subversion or CVS server whose history the user allowed
// (Delete on its row in Privacy): the server leaves `history_servers` in
// state.json, so that opening its history asks again.

#include <string>

#include "app/settings/settings_screen.h"

namespace quendral {

void forget_history_server(SettingsScreen& screen, const std::string& server);

}  // namespace quendral
