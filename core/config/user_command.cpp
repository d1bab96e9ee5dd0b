/*
 * Converts the condition of a menu entry to its config.toml word and back, each word reading back
 * as the same value.
 */
#include "core/config/user_command.h"

namespace quendral {

std::string_view user_command_when_name(UserCommandWhen when) {
  return when == UserCommandWhen::git ? "git" : "file";
}

std::optional<UserCommandWhen> user_command_when_from_name(std::string_view name) {
  if (name == "file") return UserCommandWhen::file;
  if (name == "git") return UserCommandWhen::git;
  return std::nullopt;
}

}  // namespace quendral
