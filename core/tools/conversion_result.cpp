/*
 * Opens a tool's output file and hands over the open descriptor with its size, once the folder and
 * the file have passed the link checks.
 */
#include "core/tools/conversion_result.h"

#include <sys/stat.h>

#include "core/platform/regular_file.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

Error no_result(const fs::path& path) {
  return Error::message("convert.no_result_at", {{"path", path.string()}});
}

}  // namespace

Result<ConversionResult> check_conversion_result(const fs::path& path) {
  const fs::path folder = path.parent_path();
  if (!folder.empty()) {
    // lstat looks at the folder entry itself, where stat would follow a link.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return no_result(path);
  }
  Result<RegularFile> file = open_regular(path.native(), RegularFileLinks::Refuse);
  if (!file) return no_result(path);
  struct stat st {};
  // The link count is taken from the opened descriptor, not by looking the path up again.
  if (::fstat(file->fd(), &st) != 0 || st.st_nlink != 1) return no_result(path);
  const std::uint64_t size = file->size();
  return ConversionResult{std::move(*file).into_fd(), size};
}

}  // namespace quendral
