/*
 * Rewrites the percent escapes of a menu command into shell references and collects the values
 * those references need. The arguments are settled first, since whether "%s" yields anything
 * depends on them. One pass over the text then tracks the shell quoting at each position, which
 * decides how a reference is written. A variable is added to the environment only if the command
 * refers to it.
 */
#include "core/config/user_command_line.h"

namespace quendral {

namespace {

std::string item_word(const std::filesystem::path& item) {
  std::string name = item.filename().native();
  // A path such as "/" or one ending in a slash has no filename, so the path itself is used.
  if (name.empty()) return item.native();
  if (name.front() == '-') name = "./" + name;
  return name;
}

enum class Quotes { None, Single, Double };

// A reference as it is written where `quotes` stand. `whole` is the form
// outside quotes ("$@" keeps each path one word), `joined` the one inside
// double quotes.
std::string reference(Quotes quotes, std::string_view whole, std::string_view joined) {
  switch (quotes) {
    case Quotes::None: return std::string(whole);
    case Quotes::Double: return std::string(joined);
    // Closes the single quotes, adds a double-quoted reference and opens them again: 'a %f b'
    // becomes 'a '"${QUENDRAL_ITEM}"' b'. Inside single quotes the shell would not expand it.
    case Quotes::Single: return "'\"" + std::string(joined) + "\"'";
  }
  return {};
}

std::string variable_reference(Quotes quotes, std::string_view name) {
  // The braces end the variable's name, so that "%fx" between double quotes gives
  // ${QUENDRAL_ITEM}x and not a longer name.
  const std::string braced = "${" + std::string(name) + "}";
  return reference(quotes, "\"" + braced + "\"", braced);
}

}  // namespace

UserCommandLine expand_user_command(std::string_view command, const std::optional<std::filesystem::path>& item,
                                    const std::vector<std::filesystem::path>& marked,
                                    const std::filesystem::path& folder) {
  UserCommandLine line;
  // Marked paths take precedence over the item. With neither, the arguments stay empty and "%s"
  // expands to nothing.
  if (!marked.empty())
    for (const auto& path : marked) line.arguments.push_back(path.native());
  else if (item)
    line.arguments.push_back(item_word(*item));
  bool item_used = false, folder_used = false;

  Quotes quotes = Quotes::None;
  std::string& out = line.command;
  for (std::size_t i = 0; i < command.size(); ++i) {
    const char c = command[i];
    // Between single quotes the shell takes a backslash literally, so there it must not hide the
    // closing quote.
    if (c == '\\' && quotes != Quotes::Single && i + 1 < command.size()) {
      out += c;
      out += command[++i];  // escaped: a quote that does not end, a "%" that stays
      continue;
    }
    // A quote mark of one kind is ordinary text inside the other kind, so it changes the state
    // only outside it.
    if (c == '\'' && quotes != Quotes::Double) quotes = quotes == Quotes::Single ? Quotes::None : Quotes::Single;
    if (c == '"' && quotes != Quotes::Single) quotes = quotes == Quotes::Double ? Quotes::None : Quotes::Double;
    if (c != '%' || i + 1 == command.size()) {
      out += c;
      continue;
    }
    const char next = command[++i];
    switch (next) {
      case 'f':
        if (item) {
          out += variable_reference(quotes, kUserCommandItem);
          item_used = true;
        }
        break;
      case 's':
        if (!line.arguments.empty()) out += reference(quotes, "\"$@\"", "$*");
        break;
      case 'd':
        out += variable_reference(quotes, kUserCommandFolder);
        folder_used = true;
        break;
      case '%': out += '%'; break;
      default:
        out += '%';
        out += next;
    }
  }
  // Dereferencing is sound because item_used is set only where the item exists.
  if (item_used) line.environment.emplace_back(kUserCommandItem, item_word(*item));
  if (folder_used) line.environment.emplace_back(kUserCommandFolder, folder.native());
  return line;
}

}  // namespace quendral
