/*
 * Cuts a path's last component out of its bytes; the text shown is made from those bytes.
 */
#include "app/commands/items_label.h"

#include "core/base/utf8.h"
#include "core/i18n/tr.h"

namespace quendral {

std::string file_name_bytes(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  // "/a/b//" is by now "/a/b" and gives "b"; "/" alone stays "/".
  auto slash = text.rfind('/');
  return (slash == std::string::npos || text.size() == 1) ? text : text.substr(slash + 1);
}

std::string display_file_name(const std::filesystem::path& path) { return to_valid_utf8(file_name_bytes(path)); }

}  // namespace quendral
