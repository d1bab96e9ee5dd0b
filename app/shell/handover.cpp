#include "app/shell/handover.h"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <utility>
#include <variant>

#include "app/shell/app.h"
#include "app/shell/edited_config.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/term/event_reader.h"
#include "app/term/screen.h"
#include "app/term/terminal.h"
#include "core/base/utf8.h"
#include "core/i18n/os_error_text.h"
#include "core/i18n/tr.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"
#include "core/platform/platform_facts.h"

namespace quendral {
namespace {

// Reverse video on and every attribute off again.
constexpr std::string_view kReverse = "\x1b[7m";
constexpr std::string_view kResetAttributes = "\x1b[0m";
constexpr std::string_view kClearLine = "\r\x1b[2K";
constexpr std::string_view kAskCursorPosition = "\x1b[6n";
// How long the terminal has to answer the position question.
constexpr int kPositionAnswerMs = 2000;

// Where the terminal says its cursor stands, or nothing when it does not
// answer in time. The answer is read through the program's reader: keys
// typed meanwhile stay keys, and an answer that comes too late is not
// taken for one.
std::optional<term::CursorPosition> query_cursor_position(int out_fd, term::EventReader& events) {
  if (!term::write_all(out_fd, kAskCursorPosition)) return std::nullopt;
  return events.cursor_position(std::chrono::steady_clock::now() + std::chrono::milliseconds(kPositionAnswerMs));
}

Status write_out(const HandoverIo& io, std::string_view text) { return term::write_all(io.out_fd, text); }

// SIGINT and SIGQUIT reach the program and its command alike (they share the
// terminal's foreground group). While the command runs the program catches
// them with a handler that does nothing, so only the command is stopped; a
// caught signal, unlike an ignored one, is back at its default action in the
// child once it executes its program.
class QuietInterrupts {
 public:
  QuietInterrupts() {
    struct sigaction quiet {};
    quiet.sa_handler = [](int) {};
    sigemptyset(&quiet.sa_mask);
    quiet.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &quiet, &old_int_);
    ::sigaction(SIGQUIT, &quiet, &old_quit_);
  }
  ~QuietInterrupts() {
    ::sigaction(SIGINT, &old_int_, nullptr);
    ::sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  QuietInterrupts(const QuietInterrupts&) = delete;
  QuietInterrupts& operator=(const QuietInterrupts&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_quit_ {};
};

// One line from the terminal in its normal mode, read byte by byte so that
// nothing past the line is taken from the input.
void read_one_line(int fd) {
  for (;;) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == '\n' || c == '\r') return;
  }
}

Status run_command(const ShellRequest& request, const HandoverIo& io) {
  if (auto st = leave_screen(io); !st) return st;

  // Shown as text: the command may name a file by bytes that are not UTF-8.
  (void)write_out(io, to_valid_utf8(request.folder.native()) + "> " + to_valid_utf8(request.command) + "\n");

  ProcessCommand command = shell_request_command(request);
  // Kept until raw mode is back on, so that a Ctrl+C pressed just as the
  // command ends cannot end the program either.
  QuietInterrupts quiet;
  auto child = spawn(command);
  if (child) {
    (void)child.value().wait();
    if (request.wait_for_enter) {
      (void)write_out(io, "\n" + tr("tui.press_enter"));
      read_one_line(io.in_fd);
    }
  } else {
    // A start that failed on the working folder (gone, or no folder on the
    // disk) names the folder: the program may well be there.
    const Error& error = child.error();
    const bool folder_failed = command.cwd && !error.detail().empty() && error.detail() == command.cwd->string();
    const std::string what = folder_failed ? to_valid_utf8(command.cwd->native()) : command.program;
    int code = error.os_code();
    (void)write_out(io, "quendral: " + what + ": " + (code != 0 ? os_error_text(code) : error.debug_text()) + "\n");
  }
  // What was typed while the command ran and it left unread was meant for
  // the command: it does not become keys of the panels.
  (void)::tcflush(io.in_fd, TCIFLUSH);
  return come_back(io);
}

Status show_shell_screen(const HandoverIo& io, bool command_has_run) {
  if (auto st = leave_screen(io); !st) return st;
  // The key and both answers come through one reader.
  std::optional<term::EventReader> own_reader;
  HandoverIo here = io;
  if (!here.events) here.events = &own_reader.emplace(io.in_fd);
  term::EventReader& events = *here.events;

  (void)term::enable_raw_mode(io.in_fd);
  if (auto at = query_cursor_position(io.out_fd, events); at && at->column != 1) (void)write_out(io, "\r\n");
  std::string text = std::string(kReverse) +
                     tr(command_has_run ? "tui.panels_hidden" : "tui.panels_hidden_none") +
                     std::string(kResetAttributes);
  (void)write_out(io, text);

  for (;;) {
    auto e = events.read();
    if (!e) break;
    if (std::holds_alternative<term::KeyEvent>(e.value())) break;
  }

  (void)write_out(io, kClearLine);
  (void)term::disable_raw_mode();
  return come_back(here);
}

}  // namespace

ProcessCommand shell_request_command(const ShellRequest& request) {
  ProcessCommand command;
  const char* shell = request.user_shell ? std::getenv("SHELL") : nullptr;
  std::string shell_text = shell ? shell : "";
  if (!shell_text.empty() && is_valid_utf8(shell_text)) {
    if (flatpak_app_id()) {
      command = ProcessCommand("flatpak-spawn");
      command.arg("--host").arg(shell_text);
    } else {
      command = host_command(shell_text);
    }
  } else if (flatpak_app_id()) {
    command = ProcessCommand("flatpak-spawn");
    command.arg("--host").arg("sh");
  } else {
    command = ProcessCommand("sh");
  }
  // flatpak-spawn hands the host command only the variables it is told of.
  if (command.program == "flatpak-spawn") {
    std::vector<std::string> options;
    for (const auto& [name, value] : request.environment) options.push_back("--env=" + name + "=" + value);
    command.args.insert(command.args.begin(), options.begin(), options.end());
  } else {
    for (const auto& [name, value] : request.environment) command.set_env(name, value);
  }
  command.arg("-c").arg(request.command);
  if (!request.arguments.empty()) {
    command.arg("sh");  // $0
    for (const std::string& argument : request.arguments) command.arg(argument);
  }
  command.cwd = request.folder;
  return command;
}

Status leave_screen(const HandoverIo& io) {
  (void)write_out(io, term::kBracketedPasteOff);
  if (auto st = write_out(io, term::kMouseOff); !st) return st;
  if (auto st = write_out(io, term::kLeaveAlternateScreen); !st) return st;
  if (io.screen) {
    // The screen keeps track of the cursor: it shows it only when it hid it.
    if (io.screen->cursor_hidden())
      if (auto st = io.screen->show_cursor(); !st) return st;
  } else if (auto st = write_out(io, term::kShowCursor); !st) {
    return st;
  }
  return term::disable_raw_mode();
}

Status come_back(const HandoverIo& io) {
  if (auto st = term::enable_raw_mode(io.in_fd); !st) return st;
  if (auto st = write_out(io, term::kEnterAlternateScreen); !st) return st;
  if (auto st = write_out(io, term::kMouseOn); !st) return st;
  (void)write_out(io, term::kBracketedPasteOn);

  // The next frame writes every cell; the cursor goes back where it was.
  std::optional<term::EventReader> own_reader;
  term::EventReader& events = io.events ? *io.events : own_reader.emplace(io.in_fd);
  auto at = query_cursor_position(io.out_fd, events);
  if (io.screen) io.screen->request_full_redraw();
  if (at) {
    std::string move = "\x1b[" + std::to_string(at->row) + ";" + std::to_string(at->column) + "H";
    if (auto st = write_out(io, move); !st) return st;
  }
  return {};
}

void refresh_after_command(App& app) {
  take_over_edited_config(app);
  for (unsigned side = 0; side < 2; ++side) load_panel_listing(app, side, std::nullopt);
}

Status carry_out_terminal_request(App& app, const HandoverIo& io, bool& command_has_run) {
  TerminalRequest request = std::exchange(app.input().terminal_request, std::monostate{});
  if (std::holds_alternative<ShowShellScreen>(request)) return show_shell_screen(io, command_has_run);
  if (auto* run = std::get_if<ShellRequest>(&request)) {
    if (auto st = run_command(*run, io); !st) return st;
    refresh_after_command(app);
    command_has_run = true;
  }
  return {};
}

}  // namespace quendral
