#include "core/platform/tool_packages.h"

#include <sys/stat.h>

namespace quendral {

namespace {

bool runs_on_debian_family() {
  struct stat st {};
  return ::stat("/etc/debian_version", &st) == 0;
}

}  // namespace

std::optional<std::string> tool_package_names(std::string_view tool) {
  if (tool == "7z" && runs_on_debian_family()) return std::string("sudo apt install 7zip");
  return std::nullopt;
}

}  // namespace quendral
