#pragma once
// The command line of a user-menu entry. Its escapes stand for the item
// under the cursor, the marked items and the folder, but a name never
// becomes part of the command's text: each escape becomes a reference the
// shell expands when it runs the command (a variable, or the positional
// parameters), and the names travel beside the command. The shell expands
// a reference and never reads what it expands as code, so a name such as
// "$(touch x)" or one with a back-quote arrives whole and runs nothing,
// whatever quotes the entry put around its escape.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quendral {

// The variables the references name.
inline constexpr char kUserCommandItem[] = "QUENDRAL_ITEM";
inline constexpr char kUserCommandFolder[] = "QUENDRAL_FOLDER";

struct UserCommandLine {
  std::string command;  // for sh -c
  // The positional parameters ($1 …): the marked paths, else the item.
  std::vector<std::string> arguments;
  // The variables to set for the command.
  std::vector<std::pair<std::string, std::string>> environment;
};

// "%f" the item's name (its whole path when it has none; "./" before a name
// that begins with "-"; nothing at all without an item), "%s" the marked
// paths, one word each (the item as "%f" has it without marks), "%d" the
// folder, "%%" one "%"; any other "%" stays as it is, and so does a "%"
// after a backslash. Outside quotes an escape gives its words whole ("%s"
// one word a path); between double quotes it joins the text there; between
// single quotes the quotes are closed around it.
UserCommandLine expand_user_command(std::string_view command, const std::optional<std::filesystem::path>& item,
                                    const std::vector<std::filesystem::path>& marked,
                                    const std::filesystem::path& folder);

}  // namespace quendral
