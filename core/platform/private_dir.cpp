/*
 * Creates the folder, then narrows the modes, folder before file, so that other users are already
 * shut out of the folder when the file's own mode is changed.
 */
#include "core/platform/private_dir.h"

#include <cerrno>
#include <sys/stat.h>
#include <system_error>

namespace quendral {

Status create_private_dir(const std::filesystem::path& folder, const std::filesystem::path& file) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return Error::os(ec.value(), folder.string());
  if (chmod(folder.c_str(), 0700) != 0) return Error::os(errno, folder.string());
  const std::filesystem::path target = folder / file;
  if (chmod(target.c_str(), 0600) != 0 && errno != ENOENT) return Error::os(errno, target.string());
  return {};
}

}  // namespace quendral
