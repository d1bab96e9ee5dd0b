/*
 * Reads process ids back out of folder and file names and asks the kernel whether such a process
 * exists. Both name readers leave the id itself to pid_from_name, so the same limits hold for
 * each.
 */
#include "core/platform/process_running.h"

#include <signal.h>

#include <cerrno>

namespace quendral {

std::optional<pid_t> pid_from_name(std::string_view name) {
  // Ten digits cannot overflow the long long below. Refusing a leading zero also rules out 0,
  // which kill would take as the caller's own process group.
  if (name.empty() || name.size() > 10 || name[0] == '0') return std::nullopt;
  long long value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  if (value > 0x7fffffff) return std::nullopt;
  return static_cast<pid_t>(value);
}

std::optional<pid_t> work_folder_owner(std::string_view name) {
  const std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return std::nullopt;
  for (char c : name.substr(dash + 1))
    if (c < '0' || c > '9') return std::nullopt;
  return pid_from_name(name.substr(0, dash));
}

bool process_is_running(pid_t pid) {
  if (::kill(pid, 0) == 0) return true;
  return errno == EPERM;  // it exists, it is only someone else's
}

pid_t temp_name_owner(std::string_view name, std::string_view suffix) {
  if (!name.ends_with(suffix)) return 0;
  name.remove_suffix(suffix.size());
  // "<n>" after the last '-', "<pid>" between it and the dot before.
  const size_t dash = name.rfind('-');
  if (dash == std::string_view::npos || dash + 1 == name.size()) return 0;
  for (char c : name.substr(dash + 1))
    if (c < '0' || c > '9') return 0;
  // In "state.json.4242-0" the nearest dot before the dash starts the id, so dots in the file name
  // do no harm.
  const size_t dot = name.rfind('.', dash);
  if (dot == std::string_view::npos || dot == 0) return 0;
  return pid_from_name(name.substr(dot + 1, dash - dot - 1)).value_or(0);
}

}  // namespace quendral
