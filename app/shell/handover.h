#pragma once
// Handing the terminal over for a shell command, or for a look at the
// terminal's own screen, and taking it back.
//
// Commands never run programs that need the terminal; they set the App's
// `terminal_request`. The run loop calls carry_out_terminal_request right
// after the next frame is drawn. Leaving switches bracketed paste and mouse
// reporting off, leaves the alternate screen, shows the cursor and turns raw
// mode off; coming back does the opposite and makes the next frame a full
// redraw. After a command, config.toml is read again (only the `[search]`
// section, `ebooks` and the user menu are taken over; the search helper
// starts again when they change what it reads) and both panels are listed
// again.

#include <unistd.h>

#include <string>

#include "app/shell/shell_request.h"
#include "core/base/result.h"
#include "core/platform/process_command.h"

namespace quendral {

struct App;
namespace term {
class Screen;
class EventReader;
}  // namespace term

// Where the hand-over reads and writes. The child of a command inherits the
// process's own standard streams.
struct HandoverIo {
  int in_fd = STDIN_FILENO;    // keys, the cursor-position answer, the line after "-- press Enter --"
  int out_fd = STDOUT_FILENO;  // every terminal write
  // The program's screen: told to draw every cell of the next frame. May be null.
  term::Screen* screen = nullptr;
  // Reads the key that ends the shell screen and the terminal's answers
  // about the cursor (keys typed meanwhile stay in it); without one a
  // reader on `in_fd` is made for the hand-over.
  term::EventReader* events = nullptr;
};

// Takes the App's terminal request (the field becomes empty) and carries it
// out. `command_has_run` chooses the shell screen's text and becomes true
// after a command. The error is a terminal write that failed and ends the
// run loop; everything else is dealt with here.
Status carry_out_terminal_request(App& app, const HandoverIo& io, bool& command_has_run);

// The process a request runs: through SHELL when asked and SHELL holds a
// non-empty text (flatpak-spawn --host in a sandbox), else sh; then "-c" and
// the command, in the request's folder.
ProcessCommand shell_request_command(const ShellRequest& request);

// The lines a hand-over writes and its steps, each on its own for callers
// that need only one of them.
Status leave_screen(const HandoverIo& io);
Status come_back(const HandoverIo& io);

// Takes over `[search]`, `ebooks` and the user menu from a fresh read of
// config.toml (take_over_edited_config), then lists both panels again.
void refresh_after_command(App& app);

}  // namespace quendral
