/*
 * Turns a capped file read into text, refusing bytes that are not UTF-8.
 */
#include "core/config/config_file_read.h"

#include "core/base/utf8.h"
#include "core/platform/kept_file.h"

namespace quendral {

Result<std::string> read_config_text(const std::filesystem::path& path) {
  Result<std::optional<std::string>> read = read_kept_file(path, kConfigFileCap, KeptFileLinks::Follow);
  if (!read.ok()) return read.error();
  // The read succeeded but holds no value, which is kept apart from the errors returned above.
  if (!*read) return std::string();
  std::string text = std::move(**read);
  if (first_invalid_utf8(text) != std::string::npos)
    return Error::message("config_edit.not_utf8", {{"path", path.string()}});
  return text;
}

}  // namespace quendral
