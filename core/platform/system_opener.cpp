/*
 * Chooses the opener's name, lets host_command build the command for it, adds the target as one
 * argument and returns the status of spawn_detached unchanged.
 */
#include "core/platform/system_opener.h"

#include "core/platform/detached_start.h"
#include "core/platform/find_program.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"

namespace quendral {

std::string system_opener_program(bool termux, const std::optional<std::filesystem::path>& termux_open) {
  if (termux && termux_open) return termux_open->string();
  return "xdg-open";
}

Status open_with_system(const std::string& target) {
  const bool termux = is_termux();
  // The search runs only under Termux; finding nothing there leads to "xdg-open" as well.
  const std::string opener = system_opener_program(termux, termux ? find_program("termux-open") : std::nullopt);
  ProcessCommand command = host_command(opener);
  command.arg(target);
  return spawn_detached(std::move(command));
}

}  // namespace quendral
