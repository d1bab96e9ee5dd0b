#include "core/config/user_command_line.h"

#include "core/text/quoting.h"

namespace quendral {

namespace {

std::string quoted_item(const std::optional<std::filesystem::path>& item) {
  if (!item) return {};
  std::string name = item->filename().native();
  if (name.empty()) return shell_quote(item->native());
  if (name.front() == '-') name = "./" + name;
  return shell_quote(name);
}

}  // namespace

std::string expand_user_command(std::string_view command, const std::optional<std::filesystem::path>& item,
                                const std::vector<std::filesystem::path>& marked, const std::filesystem::path& folder) {
  std::string out;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] != '%' || i + 1 == command.size()) {
      out += command[i];
      continue;
    }
    const char next = command[++i];
    switch (next) {
      case 'f': out += quoted_item(item); break;
      case 's':
        if (marked.empty()) {
          out += quoted_item(item);
        } else {
          for (std::size_t m = 0; m < marked.size(); ++m) out += (m ? " " : "") + shell_quote(marked[m].native());
        }
        break;
      case 'd': out += shell_quote(folder.native()); break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += next;
    }
  }
  return out;
}

}  // namespace quendral
