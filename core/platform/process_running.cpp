#include "core/platform/process_running.h"

#include <signal.h>

#include <cerrno>

namespace quendral {

std::optional<pid_t> pid_from_name(std::string_view name) {
  if (name.empty() || name.size() > 10 || name[0] == '0') return std::nullopt;
  long long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 0x7fffffff) return std::nullopt;
  return static_cast<pid_t>(value);
}

bool process_is_running(pid_t pid) {
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;  // it exists, it is only someone else's
}

}  // namespace quendral
