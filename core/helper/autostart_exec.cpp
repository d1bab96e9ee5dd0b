/*
 * Writes the session entry and reads the program's path back from it. Writing escapes in layers,
 * and read_autostart_exec peels them off in reverse order, so a change to one side needs its
 * counterpart in the other.
 */
#include "core/helper/autostart_exec.h"

#include "core/base/utf8.h"

namespace quendral::helper {
namespace {

// The program's path as an Exec argument inside a string value.
std::string quoted_program(const std::filesystem::path& program) {
  const std::string shown = to_valid_utf8(program.native());
  std::string escaped;
  for (char c : shown) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') escaped += '\\';
    // A single percent sign would begin a field code on an Exec line.
    if (c == '%') {
      escaped += "%%";
      continue;
    }
    escaped += c;
  }
  // The string value has its own escaping on top of the argument's: a$b becomes a\$b above and
  // a\\$b here, and one backslash ends up as four.
  std::string doubled;
  for (char c : escaped) {
    doubled += c;
    if (c == '\\') doubled += '\\';
  }
  return doubled;
}

}  // namespace

std::string write_autostart_entry(const std::filesystem::path& program, const std::optional<std::string>& app_id) {
  std::string text =
      "# Written by Quendral (Settings \u2192 Finding files \u2192 Background reading \u2192 Start with my session).\n"
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Quendral file index\n";
  if (app_id) text += "Exec=flatpak run --command=quendral-gui " + *app_id + " --index-helper --stay\n";
  else text += "Exec=\"" + quoted_program(program) + "\" --index-helper --stay\n";
  text += "NoDisplay=true\nTerminal=false\n";
  return text;
}

std::optional<std::filesystem::path> read_autostart_exec(std::string_view text) {
  const std::size_t start = text.find("Exec=\"");
  if (start == std::string_view::npos) return std::nullopt;
  std::string_view rest = text.substr(start + 6);
  const std::size_t end = rest.find('\n');
  if (end != std::string_view::npos) {
    rest = rest.substr(0, end);
    if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
  }
  // The string level goes first, turning each pair of backslashes into one; otherwise the quote
  // search below would misread escaped characters.
  std::string halved;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    halved += rest[i];
    if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == '\\') ++i;
  }
  std::string value;
  bool closed = false;
  for (std::size_t i = 0; i < halved.size(); ++i) {
    const char c = halved[i];
    if (c == '\\') {
      if (i + 1 >= halved.size()) return std::nullopt;
      value += halved[++i];
    } else if (c == '"') {
      closed = true;
      break;
    } else {
      value += c;
    }
  }
  if (!closed) return std::nullopt;
  // Percent signs come last: 50%% reads back as 50%.
  std::string path;
  for (std::size_t i = 0; i < value.size(); ++i) {
    path += value[i];
    if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
  }
  return std::filesystem::path(path);
}

}  // namespace quendral::helper
