#include "app/commands/items_label.h"

#include "core/base/utf8.h"
#include "core/i18n/tr.h"

namespace quendral {

std::string display_file_name(const std::filesystem::path& path) {
  std::string text = path.native();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  auto slash = text.rfind('/');
  std::string name = (slash == std::string::npos || text.size() == 1) ? text : text.substr(slash + 1);
  return to_valid_utf8(name);
}

std::string control_pictures(std::string_view name) {
  std::u32string cps = to_code_points(name);
  for (char32_t& c : cps) {
    if (c < 0x20)
      c = 0x2400 + c;
    else if (c == 0x7F)
      c = 0x2421;
  }
  return from_code_points(cps);
}

}  // namespace quendral
