#include "app/commands/items_label.h"

#include "app/commands/valid_text.h"
#include "core/i18n/tr.h"

namespace quendral {

std::string display_file_name(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  auto slash = text.rfind('/');
  std::string name = (slash == std::string::npos || text.size() == 1) ? text : text.substr(slash + 1);
  return valid_text(name);
}

}  // namespace quendral
