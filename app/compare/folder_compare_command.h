#pragma once
// Ctrl+F2: the first press compares the two panels' folders by size and
// date; while the panels are compared it offers the compare menu instead:
// mark the differences, show the differences only (or everything again),
// compare again the other way, stop comparing, and make one folder like the
// other.

namespace quendral {

struct App;

void compare_folders_command(App& app);

}  // namespace quendral
