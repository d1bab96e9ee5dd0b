#pragma once
// The update check's thread: asks for the newest release shortly after the
// program starts and, while it stays open, once a day (every hour after a
// failure), and sends each newer version once. It ends when nobody listens.

#include <chrono>
#include <string>

#include "core/base/channel.h"
#include "core/notices/update_check.h"

namespace quendral {

// How long the first check waits once the thread has started.
inline constexpr std::chrono::milliseconds kFirstUpdateCheckAfter{3000};

// Runs `check` every `every`, the first time after `first_after`, until a
// send finds the receiving end gone. The thread, and the child that makes
// the request, stand behind the run loop in the processor's queue, and the
// wait leaves the first frame and the start's own work (the search helper,
// the panels' repository facts) the processor: the request's child, which
// starts a program and loads the network and TLS libraries, never competes
// with them.
void update_check_job(Sender<std::string> sender, UpdateCheck check,
                      std::chrono::seconds every = std::chrono::hours(1),
                      std::chrono::milliseconds first_after = kFirstUpdateCheckAfter);

// The check of this program: its release endpoint asked by a short-lived
// child of the program, the state file of this user and the system clock.
UpdateCheck program_update_check();

}  // namespace quendral
