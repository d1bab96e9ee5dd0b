#pragma once
// Quoting for POSIX shells: every command line the program builds for the
// user's shell or terminal passes its paths and words through here.

#include <string>
#include <string_view>

namespace quendral {

// `word` as a POSIX shell reads it back as exactly one word. Words made only
// of ASCII letters, digits and - _ . / + , : @ stay as they are; anything
// else (the empty word and non-ASCII text too) is put in single quotes, each
// ' inside written as '\''.
std::string shell_quote(std::string_view word);

// `word` for the user's shell at the path `shell`: fish (by the last
// component of the path, exactly) reads a backslash inside single quotes as
// an escape, so there each backslash is doubled and each ' written as \';
// every other shell, also an empty path, gets shell_quote.
std::string quote_for_user_shell(std::string_view shell, std::string_view word);

}  // namespace quendral
