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

}  // namespace quendral
