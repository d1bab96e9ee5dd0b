#pragma once
// The short form of an error's display text, for one line of a dialog:
// "failed to open file: no such file (os error 2)" becomes "No such file".

#include <string>
#include <string_view>

namespace quendral {

// The first line, trimmed; a trailing " (os error N)" dropped; when the text
// holds ": ", only what follows the last one, with its first character in
// upper case.
std::string io_error_text(std::string_view text);

// The same reason with its case as written: for a text of our own, which
// begins as the catalog wrote it (with a file's name, say) and is never
// changed. A line said of an item whose error names a path of its own
// ("<item>: /…/x exists", "<item>: /…/x: No permission") gives that error
// whole, from where its path begins, so that a ": " in the item's name or
// in that path's does not cut it.
std::string io_error_reason(std::string_view text);

}  // namespace quendral
