#pragma once
// The update check's thread: asks for the newest release when the program
// starts and, while it stays open, once a day (every hour after a failure),
// and sends each newer version once. It ends when nobody listens.

#include <chrono>
#include <string>

#include "core/base/channel.h"
#include "core/notices/update_check.h"

namespace quendral {

// Runs `check` every `every` until a send finds the receiving end gone.
void update_check_job(Sender<std::string> sender, UpdateCheck check,
                      std::chrono::seconds every = std::chrono::hours(1));

// The check of this program: its release endpoint asked by a short-lived
// child of the program, the state file of this user and the system clock.
UpdateCheck program_update_check();

}  // namespace quendral
