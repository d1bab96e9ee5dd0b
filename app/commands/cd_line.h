#pragma once
// The command line's own "cd": which lines it takes, and the folder such a
// line names, read as the shell reads one word.

#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The folder that the text after "cd" names: quotes and backslashes as the
// shell takes them, $NAME and ${NAME} from the environment (an unset one is
// empty), blanks between words kept. None when the text asks the shell for
// more than a folder (";", "&", "|", a redirection, a command substitution,
// another parameter), so that the whole line goes to the shell.
std::optional<std::string> cd_folder_argument(std::string_view text);

}  // namespace quendral
