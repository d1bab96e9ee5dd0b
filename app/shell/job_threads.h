#pragma once

#include <chrono>
#include <functional>

namespace quendral {

// A job body the program's end waits for: it is counted from now until it
// has run and everything it held is gone (or until it is dropped unrun).
// Folder listings are: they read the places and tables that the end of the
// program takes down. A job that lasts as long as the program (a watch, the
// update check) must not be, since the end would wait for it in vain.
std::function<void()> awaited_at_end(std::function<void()> body);

// Waits until every such body has ended, or `limit` has passed. The end of
// the program calls it once the App is gone. True when none runs.
bool wait_for_awaited_bodies(std::chrono::milliseconds limit);

}  // namespace quendral
