#pragma once
// The password prompt of a locked archive a panel was sent into. It opens
// when the listing says a password is needed, whenever that listing lands:
// at once, or later from the job pump for an archive slow to unlock.

#include <filesystem>

namespace quendral {

struct App;

// Asks for the password of the place at `path` for the panel of `side`:
// "try again" when the panel went there with a password that was just
// given. A dialog the user has open stays in front.
void ask_archive_password(App& app, unsigned side, const std::filesystem::path& path, bool again);

}  // namespace quendral
