/*
 * Finds out whether the UI's terminal shows pictures by writing it one query and reading the
 * replies, then turns that into a drawing level. A terminal is handed in with set_ui_terminal, its
 * environment may be found ahead on another thread, and the first detection asks and stores the
 * outcome for later calls. These steps share one Detection behind its lock; finding the
 * environment ahead and writing pictures run outside it, so they do not hold up the other callers.
 */
#include "app/term/picture_detection.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "app/term/event_reader.h"
#include "app/term/terminal.h"
#include "core/base/trim.h"
#include "core/platform/child_process.h"
#include "core/platform/host_command.h"

namespace quendral {
namespace {

// The UI's terminal, its environment when found ahead of the query, and
// the one answer it gave. The run loop's thread is the only one that asks,
// but the lock keeps a second asker from writing a second query.
struct Detection {
  std::mutex lock;
  std::optional<UiTerminal> terminal;
  std::uint64_t handed_over = 0;  // counts the terminals handed over
  std::optional<PictureTerminal> environment;
  // Tells "not asked yet" from "asked, no support": with this set, an empty answer is final for
  // the terminal.
  bool asked = false;
  std::optional<PictureSupport> answer;
};

Detection& detection() {
  static Detection d;
  return d;
}

std::string variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A tmux that cannot be run counts as not passing anything on. Standard input is set to Null so
// that the child does not take keys typed for the UI.
bool tmux_allows_passthrough() {
  ProcessCommand command = host_command("tmux");
  command.args = {"show", "-Apv", "allow-passthrough"};
  command.stdin_mode = StdioMode::Null;
  Result<CapturedOutput> ran = spawn_with_pipes(std::move(command), 1, 256);
  if (!ran.ok()) return false;
  const std::string_view value = trim(ran->out);
  return value == "on" || value == "all";
}

bool setting_allows_pictures(std::string_view setting) { return setting == "pictures" || setting == "auto"; }

std::optional<PictureSupport> ask(const UiTerminal& ui, const PictureTerminal& terminal) {
  const std::optional<std::string> query = picture_query(terminal);
  if (!query || ui.input == nullptr || !ui.write) return std::nullopt;
  // The deadline is fixed before the write, so time spent writing counts against answer_wait too.
  const auto deadline = std::chrono::steady_clock::now() + ui.answer_wait;
  if (!ui.write(*query)) return std::nullopt;
  // The bytes so far are parsed anew on each check, and reading can stop once the device
  // attributes are in. A terminal that never sends them uses up the whole wait.
  const std::optional<std::string> bytes = ui.input->read_answers(
      deadline, [](std::string_view so_far) { return parse_terminal_answers(so_far).complete; });
  if (!bytes) return std::nullopt;
  const std::array<unsigned, 4> window = ui.window ? ui.window() : std::array<unsigned, 4>{};
  return support_from_answers(parse_terminal_answers(*bytes), terminal.inside_tmux, {window[0], window[1]},
                              {window[2], window[3]});
}

}  // namespace

PictureTerminal picture_terminal_from_environment() {
  PictureTerminal t;
  t.term = variable("TERM");
  t.term_program = variable("TERM_PROGRAM");
  t.inside_tmux = !variable("TMUX").empty();
  t.wezterm = !variable("WEZTERM_EXECUTABLE").empty();
  t.konsole = !variable("KONSOLE_VERSION").empty();
  // tmux is asked only when the answer matters.
  if (t.inside_tmux && !t.term.empty() && t.term != "dumb" && t.term != "linux")
    t.tmux_passthrough = tmux_allows_passthrough();
  return t;
}

UiTerminal standard_ui_terminal(term::EventReader& input) {
  UiTerminal ui;
  ui.input = &input;
  ui.write = [](std::string_view text) { return term::write_all(STDOUT_FILENO, text).ok(); };
  ui.window = [] {
    struct winsize size {};
    // Zeros stand for an unknown window, so after a failed call only a cell size the terminal
    // itself reported can be used.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return std::array<unsigned, 4>{};
    return std::array<unsigned, 4>{size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
  };
  ui.environment = picture_terminal_from_environment;
  return ui;
}

void set_ui_terminal(std::optional<UiTerminal> terminal) {
  Detection& d = detection();
  const std::lock_guard hold(d.lock);
  // A terminal handed over is a new one to ask; its end keeps the answer.
  if (terminal) {
    // Lets prepare_picture_detection, which works without the lock, notice that its terminal was
    // replaced meanwhile.
    ++d.handed_over;
    d.environment.reset();
    d.asked = false;
    d.answer.reset();
  }
  d.terminal = std::move(terminal);
}

bool terminal_ui_active() {
  Detection& d = detection();
  const std::lock_guard hold(d.lock);
  return d.terminal.has_value();
}

bool write_to_ui_terminal(std::string_view text) {
  std::function<bool(std::string_view)> write;
  {
    Detection& d = detection();
    const std::lock_guard hold(d.lock);
    if (!d.terminal || !d.terminal->write) return false;
    // The copy is called after the lock is released, so a slow write blocks no one and the
    // function stays valid even if the terminal is dropped in between.
    write = d.terminal->write;
  }
  return write(text);
}

std::optional<PictureSupport> detect_picture_support() {
  Detection& d = detection();
  const std::lock_guard hold(d.lock);
  // Checked before the terminal, so the answer can still be read after the UI has ended. The lock
  // is held through the whole query: a second caller waits and then gets the same answer.
  if (d.asked) return d.answer;
  if (!d.terminal) return std::nullopt;
  d.asked = true;
  // With neither a prepared environment nor a way to find one, the default has an empty TERM, for
  // which picture_query gives no query.
  const PictureTerminal environment =
      d.environment ? *d.environment : d.terminal->environment ? d.terminal->environment() : PictureTerminal{};
  d.answer = ask(*d.terminal, environment);
  return d.answer;
}

void prepare_picture_detection(std::string_view setting) {
  if (!setting_allows_pictures(setting)) return;
  Detection& d = detection();
  std::function<PictureTerminal()> find;
  std::uint64_t terminal = 0;
  {
    const std::lock_guard hold(d.lock);
    if (!d.terminal || !d.terminal->environment || d.asked || d.environment) return;
    find = d.terminal->environment;
    terminal = d.handed_over;
  }
  // Without the lock: the run loop draws meanwhile, and may write pictures.
  PictureTerminal found = find();
  const std::lock_guard hold(d.lock);
  // The result is dropped when another terminal was handed over during the search, since it may
  // describe the old one, or when another caller stored its result first.
  if (d.handed_over == terminal && !d.environment) d.environment = std::move(found);
}

// The order of the tests matters: a setting without pictures never causes a query, and once the UI
// has ended a kept answer no longer gives Pictures.
GlyphLevel terminal_picture_support(std::string_view setting) {
  if (setting_allows_pictures(setting) && terminal_ui_active() && detect_picture_support())
    return GlyphLevel::Pictures;
  const std::string term = variable("TERM"), program = variable("TERM_PROGRAM");
  return terminal_glyph_level(setting, term, program);
}

}  // namespace quendral
