#pragma once
// The short form of an error's display text, for one line of a dialog:
// "failed to open file: no such file (os error 2)" becomes "No such file".

#include <string>
#include <string_view>

namespace quendral {

// The first line, trimmed; a trailing " (os error N)" dropped; when the text
// holds ": ", only what follows the last one, with its first character in
// upper case. A ": " inside brackets belongs to what they enclose and cuts
// nothing: "a.adoc: Failed (exit status: 2)" gives "Failed (exit status: 2)".
std::string io_error_text(std::string_view text);

// The short line of a text of our own, "<item>: <reason>": the reason, or
// `lead` when the caller gives what to say first, with its first character
// in upper case, unless it opens with the item's name ("d/l cannot come
// out…"), which keeps its case. A line said of an item whose error names a
// path of its own ("<item>: /…/x exists", "<item>: /…/x: No permission")
// gives that error whole, from where its path begins, so that a ": " in
// the item's name or in that path's does not cut it. A line without ": "
// is given as it is. With `raise_first` false the reason keeps its case
// throughout: the caller knows that it opens with a name.
std::string io_error_reason(std::string_view text, std::string_view lead = {}, bool raise_first = true);

}  // namespace quendral
