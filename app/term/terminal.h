#pragma once
// Taking over the terminal and giving it back: raw mode, the alternate
// screen, mouse reporting, bracketed paste, the cursor, and the size.
//
// Each switch is one fixed byte string written to a file descriptor. The
// restore for a crash or a fatal signal (`restore_terminal_now`) uses only
// async-signal-safe calls, so it may run inside a signal handler.

#include <string_view>

#include "app/term/rect.h"
#include "core/base/result.h"

namespace quendral::term {

// The byte strings, exactly as they are written.
inline constexpr std::string_view kEnterAlternateScreen = "\x1b[?1049h";
inline constexpr std::string_view kLeaveAlternateScreen = "\x1b[?1049l";
// Button, drag and any-motion reporting in the urxvt and SGR encodings: 40 bytes.
inline constexpr std::string_view kMouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1015h\x1b[?1006h";
inline constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1015l\x1b[?1003l\x1b[?1002l\x1b[?1000l";
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";

// Writes all of `bytes` to `fd` in as few writes as the kernel allows,
// retrying after interruptions.
Status write_all(int fd, std::string_view bytes);

// Raw mode on `fd`: no echo, no line editing, no signals from keys, no
// translation of input or output bytes; reads return from one byte on. The
// settings in force before are kept (once, by the first call) and put back
// by `disable_raw_mode`.
Status enable_raw_mode(int fd);
Status disable_raw_mode();
bool raw_mode_enabled();

inline Status enter_alternate_screen(int fd) { return write_all(fd, kEnterAlternateScreen); }
inline Status leave_alternate_screen(int fd) { return write_all(fd, kLeaveAlternateScreen); }
inline Status enable_mouse_capture(int fd) { return write_all(fd, kMouseOn); }
inline Status disable_mouse_capture(int fd) { return write_all(fd, kMouseOff); }
inline Status enable_bracketed_paste(int fd) { return write_all(fd, kBracketedPasteOn); }
inline Status disable_bracketed_paste(int fd) { return write_all(fd, kBracketedPasteOff); }
inline Status show_cursor(int fd) { return write_all(fd, kShowCursor); }
inline Status hide_cursor(int fd) { return write_all(fd, kHideCursor); }

// Columns and rows of the terminal on `fd`; an error when the size cannot be
// read or is zero.
Result<Size> terminal_size(int fd);

// Gives the terminal back after a fault, from any context: mouse reporting
// off and, when that write went through, bracketed paste off; then the saved
// settings back (when raw mode is on), the alternate screen left and the
// cursor shown. Async-signal-safe: fixed strings, write(2) and tcsetattr(3).
void restore_terminal_now(int out_fd);

// Installs handlers that run `restore_terminal_now(out_fd)` on a fatal signal
// (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTERM, SIGHUP) and on
// std::terminate, then let the signal take its usual course.
void install_terminal_restore_on_fault(int out_fd);

// The read end of a non-blocking pipe that receives a byte on every SIGWINCH
// (a window size change). Installs the handler on the first call.
Result<int> resize_signal_fd();

}  // namespace quendral::term
