/*
 * Chooses one message on what to do next with a disk image, testing the setting first, then
 * whether a 7-Zip program is found, and last whether a package command is known.
 */
#include "core/archive/disk_image_hint.h"

#include "core/platform/find_program.h"
#include "core/platform/tool_packages.h"

namespace quendral {

Message disk_image_next_steps(bool disk_images_on, const std::string& open_key, const std::string& settings_key,
                              const std::string& menu_key) {
  if (!disk_images_on) return Message("disk_image.next_off_tui", {{"key", settings_key}, {"menu", menu_key}});
  if (find_program("7zz") || find_program("7z")) return Message("disk_image.next_open", {{"key", open_key}});
  if (auto command = tool_package_names("7z")) return Message("disk_image.next_install", {{"command", *command}});
  return Message("disk_image.next_install_get");
}

}  // namespace quendral
