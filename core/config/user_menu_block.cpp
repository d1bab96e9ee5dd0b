/*
 * Appends a commented-out sample of the user menu to the configuration file, or finds the place
 * where one is mentioned already. The same line search serves both ends: it decides whether
 * anything needs writing, and it locates the first entry inside the new block. Since the block
 * itself counts as a mention, adding it a second time leaves the file alone and returns the
 * existing line.
 */
#include "core/config/user_menu_block.h"

#include <algorithm>
#include <mutex>

#include "core/base/try.h"
#include "core/config/config_edit_lock.h"
#include "core/config/config_file_read.h"
#include "core/platform/program_folders.h"
#include "core/toml/edit.h"

namespace quendral {

namespace {

// No line here may begin, after its "#", with what user_menu_mentioned looks for, or the reported
// line would fall in the header instead of on the first entry.
constexpr std::string_view kHeader =
    "# F2, the user menu. Entries of your own replace the built-in ones, so these are them,\n"
    "# ready to keep: take the # off the lines of an entry to use it, and add yours after them.\n"
    "# %f is the file under the cursor, %d the folder, %s the marked files: each arrives whole,\n"
    "# with or without quotes around it, and nothing in a name runs.\n"
    "# wait = true shows the output; when = \"file\" or \"git\" offers an entry only on a file or\n"
    "# in a git repository.\n"
    "#\n";

}  // namespace

std::optional<std::size_t> user_menu_mentioned(std::string_view text) {
  std::size_t index = 0;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Dropping "#" along with the blanks makes a commented-out entry count like a live one.
    std::size_t p = line.find_first_not_of(" \t#");
    std::string_view rest = p == std::string_view::npos ? std::string_view() : line.substr(p);
    if (rest.starts_with("[[user_menu]]") || rest.starts_with("user_menu ") || rest.starts_with("user_menu="))
      return index;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
    ++index;
  }
}

std::string user_menu_block(const std::vector<UserCommand>& entries) {
  std::vector<UserCommand> all = entries;
  // The example is always present, so the block holds at least one [[user_menu]] line even when no
  // entries are passed.
  all.push_back(UserCommand{"z", "Zip the marked files", "zip -r marked.zip %s", true, std::nullopt});
  std::string toml;
  for (const auto& e : all) {
    if (!toml.empty()) toml += "\n";
    toml += "[[user_menu]]\n";
    toml += "key = " + toml::format_string(e.key) + "\n";
    toml += "label = " + toml::format_string(e.label) + "\n";
    toml += "command = " + toml::format_string(e.command) + "\n";
    toml += std::string("wait = ") + (e.wait ? "true" : "false") + "\n";
    if (e.when) toml += "when = " + toml::format_string(user_command_when_name(*e.when)) + "\n";
  }
  std::string block(kHeader);
  std::size_t start = 0;
  while (start < toml.size()) {
    // Always finds a newline, because each piece of the TOML text ends with one. Splitting the
    // finished text, not the entries, puts a "#" also before the later lines of a value that spans
    // several.
    std::size_t end = toml.find('\n', start);
    std::string_view line = std::string_view(toml).substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    block += line.empty() ? std::string("#\n") : "# " + std::string(line) + "\n";
    start = end + 1;
  }
  return block;
}

Result<StarterBlockPlace> add_user_menu_block(const std::vector<UserCommand>& entries) {
  std::optional<std::filesystem::path> path = config_file_path();
  if (!path) return Error::message("err.no_config_folder");
  return add_user_menu_block_at(*path, entries);
}

Result<StarterBlockPlace> add_user_menu_block_at(const std::filesystem::path& config_path,
                                                 const std::vector<UserCommand>& entries) {
  // Held from the read to the write, so that another edit under the same lock cannot slip in
  // between and be overwritten by this older text.
  std::lock_guard lock(config_edit_lock());
  const std::filesystem::path resolved = resolve_config_path(config_path);
  std::string text = TRY(read_config_text(resolved));
  // The search counts from 0 and the reported place from 1.
  if (auto at = user_menu_mentioned(text)) return StarterBlockPlace{config_path, *at + 1};
  std::string out = text;
  // Gives one blank line before the block whether or not the last line was ended; an empty file
  // gets none.
  if (!out.empty()) out += out.back() == '\n' ? "\n" : "\n\n";
  const std::string block = user_menu_block(entries);
  const std::size_t lines_before = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
  // With the text "a = 1" and its newline, two newlines come before the block and the first entry
  // has index 7 in it, so the result is 2 + 7 + 1 = 10.
  const std::size_t line = lines_before + *user_menu_mentioned(block) + 1;
  out += block;
  Status written = write_config_text(resolved, out);
  if (!written) return written.error();
  // Gives the path as the caller passed it, not the resolved one that was written.
  return StarterBlockPlace{config_path, line};
}

}  // namespace quendral
