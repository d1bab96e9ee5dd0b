#pragma once
// The one way a name's control characters are shown: each as the picture
// that stands for it, one column wide, so that a line feed or a tab in a
// file name keeps a message, a title or a list row on its one line and
// measures as it is drawn.

#include <string>
#include <string_view>

namespace quendral {

// The text with U+0000..U+001F as their pictures U+2400..U+241F, DEL as
// U+2421 and U+0080..U+009F as U+2426; bytes that are not UTF-8 become
// U+FFFD.
std::string control_pictures(std::string_view text);

}  // namespace quendral
