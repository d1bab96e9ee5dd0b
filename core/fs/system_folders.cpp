/*
 * Tells kernel-made folders from ordinary ones by comparing a path with four fixed prefixes.
 */
#include "core/fs/system_folders.h"

#include "core/base/path_prefix.h"

namespace quendral {

bool is_system_folder(const std::filesystem::path& path) {
  for (const char* system : {"/proc", "/sys", "/dev", "/run"})
    if (path_starts_with(path, system)) return true;
  return false;
}

}  // namespace quendral
