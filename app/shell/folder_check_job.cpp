/*
 * Resolves the target and judges what it names, sending one answer even on failure: both
 * filesystem calls report through an error code instead of throwing.
 */
#include "app/shell/folder_check_job.h"

#include <system_error>
#include <utility>

namespace quendral {

void folder_check_job(Sender<FolderCheck> sender, std::filesystem::path target) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(target, ec);
  FolderCheck out;
  // A missing target has no canonical form, so the path as typed is judged.
  out.path = ec ? std::move(target) : std::move(canonical);
  const std::filesystem::file_status status = std::filesystem::status(out.path, ec);
  out.is_folder = std::filesystem::is_directory(status);
  // A path that runs through a file is missing too.
  out.exists = status.type() != std::filesystem::file_type::not_found;
  sender.send(std::move(out));
}

}  // namespace quendral
