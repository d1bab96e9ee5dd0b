#pragma once
// What the status line says when a newer release exists: the version and
// the one command that upgrades the program the way it was installed. The
// program never upgrades itself.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

struct App;
struct UpdateCheck;

struct UpgradeCommand {
  std::string how;
  std::optional<std::string> channel;  // a channel that publishes a few days later
};

// `flatpak_id` set inside a Flatpak sandbox; `program` the AppImage's path
// or the running executable's (canonical when that worked), none when
// neither is known.
UpgradeCommand upgrade_command(const std::optional<std::string>& flatpak_id,
                               const std::optional<std::string>& program);

// The same for this process.
UpgradeCommand this_upgrade_command();

// "Quendral {version} is available: {how}", with the channel's remark when
// there is one.
std::string update_status_text(std::string_view version, const UpgradeCommand& command);

// Starts the update check's thread; each version it sends is shown on the
// status line. The check runs on that thread, so the first frame never waits
// for the network or for the child that makes the request.
void start_update_check(App& app, UpdateCheck check);

}  // namespace quendral
