#pragma once
// Handing texts and web addresses to the world outside the program: the
// clipboard through Termux's tool or the terminal (so that it works over
// SSH too), and the system's browser.

#include <string>
#include <string_view>

namespace quendral {

// The escape sequence that asks the terminal to put `text` on the
// clipboard: ESC "]52;c;", the text in standard Base64, BEL.
std::string clipboard_sequence(std::string_view text);

// Under Termux, its clipboard tool takes the text (given three seconds);
// otherwise, or when that fails, the clipboard sequence goes to standard
// output. Failures are silent.
void copy_to_clipboard(std::string_view text);

// Copies the address and opens it in the browser; the answer says which of
// the two happened, for the status line or a dialog's message line.
std::string open_url_and_copy(const std::string& url);

}  // namespace quendral
