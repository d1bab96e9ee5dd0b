#include "app/shell/folder_check_job.h"

#include <system_error>
#include <utility>

namespace quendral {

void folder_check_job(Sender<FolderCheck> sender, std::filesystem::path target) {
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(target, ec);
  FolderCheck out;
  out.path = ec ? std::move(target) : std::move(canonical);
  out.is_folder = std::filesystem::is_directory(out.path, ec);
  sender.send(std::move(out));
}

}  // namespace quendral
