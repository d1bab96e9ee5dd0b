#pragma once
// Choosing the syntax a viewed or edited file is highlighted with, from its
// path and a sample of its text: the set's own lookup by extension and by
// whole name first, then the program's tables of special file names,
// extensions per language and script interpreters, content tests for the
// extensions several languages share, the first line, and last the set's
// content sniffing. None means plain text. Reads no file; safe on any
// thread.

#include <optional>
#include <string_view>

#include "app/viewer/syntax_set.h"

namespace quendral {

// `sample`: the first 8 KiB of the file decoded, the first 20 lines of a
// UTF-16 file, the editor's first 8,192 characters, or empty.
std::optional<Syntax> choose_syntax(std::string_view path, std::string_view sample);

// The language token of steps 3 to 5 (before the set is asked), for the
// tables' own tests: "bash", "cpp", "prolog" …; none when no table decides.
// An ambiguous extension whose content test finds nothing gives none
// without looking at the first line.
std::optional<std::string_view> language_token(std::string_view path, std::string_view sample);

}  // namespace quendral
