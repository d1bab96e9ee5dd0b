#pragma once
// A special place of the machine that the go-to menu offers: a cloud folder
// or mount, a boot environment, a jail.

#include <filesystem>
#include <optional>
#include <string>

#include "core/base/message.h"

namespace quendral {

struct MachinePlace {
  std::string name;
  std::optional<Message> note;               // shown after the name; none for clouds
  std::optional<std::filesystem::path> path;  // none: it cannot be entered
  std::string kind;                          // "cloud", "boot" or "jail"
  bool operator==(const MachinePlace&) const = default;
};

}  // namespace quendral
