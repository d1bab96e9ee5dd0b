/*
 * Keeps one optional stop flag per thread; check_stop() turns a request on it into an error that
 * callers can pass up.
 */
#include "core/base/stop.h"

namespace quendral {

namespace {
thread_local std::optional<StopFlag> t_current;
}

void install_stop_flag(std::optional<StopFlag> flag) { t_current = std::move(flag); }

std::optional<StopFlag> current_stop_flag() { return t_current; }

bool stop_requested() { return t_current.has_value() && t_current->requested(); }

Status check_stop() {
  if (stop_requested()) return stopped_io_error();
  return {};
}

}  // namespace quendral
