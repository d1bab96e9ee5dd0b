#include "app/program/terminal_program.h"

#include <ctime>

#include "app/settings/settings_actions.h"

#include "app/commands/config_problems.h"
#include "app/find/find_link.h"
#include "app/program/error_line.h"
#include "app/program/program_hooks.h"
#include "app/shell/app_services.h"
#include "app/guide/guide_screen.h"
#include "app/shell/loop_wake.h"
#include "app/shell/update_check_job.h"
#include "app/shell/worker_job.h"
#include "app/shell/hints.h"
#include "app/shell/folder_watch.h"
#include "app/shell/folder_sizes.h"
#include "app/shell/update_hint.h"
#include "app/shell/handover.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/ui/frame.h"
#include "app/shell/place_summary.h"
#include "core/archive/nested_archives.h"
#include "core/config/named_settings.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/shell/app.h"
#include "app/shell/panels.h"
#include "app/shell/session.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panel_info_jobs.h"
#include "app/program/run_loop.h"
#include "app/term/erase_background.h"
#include "app/term/picture_detection.h"
#include "app/term/terminal.h"
#include "core/config/config_loader.h"
#include "core/config/key_map.h"
#include "core/config/key_migration.h"
#include "core/tools/tool_preference_entries.h"
#include "core/fs/expand_tilde.h"
#include "core/fs/startup_cleanup.h"
#include "core/i18n/language.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/heap_release.h"
#include "core/helper/helper_client.h"
#include "core/platform/child_process.h"
#include "core/platform/program_folders.h"
#include "core/platform/state_file.h"

namespace quendral {

namespace {

// A problem of the start, led by the program's name.
void print_start_problem(std::string_view text) { print_error_line("quendral: " + std::string(text)); }

// Brings old key names of config.toml up to date and says what went wrong;
// the start goes on in every case. True when config.toml was changed.
bool migrate_keys() {
  KeyMigrationReport report = migrate_config_keys(tool_kind_of_name);
  if (report.parse_error) {
    print_start_problem(render(*report.parse_error));
  } else if (report.write_error) {
    std::string changes;
    for (const std::string& c : report.changes) changes += (changes.empty() ? "" : ", ") + c;
    print_start_problem(tr("notice.migrate_failed", {{"path", report.path.string()},
                                                  {"why", render(*report.write_error)},
                                                  {"changes", changes}}));
  } else if (report.state_error) {
    print_start_problem(render(*report.state_error));
  }
  return !report.parse_error && !report.write_error && !report.changes.empty();
}

// The terminal size from the terminal, else from `tput`.
Result<term::Size> screen_size() {
  Result<term::Size> size = term::terminal_size(STDOUT_FILENO);
  if (size.ok()) return size;
  auto number = [](const char* what) -> std::optional<std::uint16_t> {
    std::optional<std::string> out = run_capture("tput", {what}, 2, 64);
    if (!out) return std::nullopt;
    unsigned long n = 0;
    bool digits = false;
    for (char c : *out) {
      if (c >= '0' && c <= '9') {
        n = n * 10 + static_cast<unsigned long>(c - '0');
        digits = true;
        if (n > 65535) return std::nullopt;
      } else if (c != '\n' && c != ' ') {
        return std::nullopt;
      }
    }
    if (!digits || n == 0) return std::nullopt;
    return static_cast<std::uint16_t>(n);
  };
  auto cols = number("cols");
  auto lines = number("lines");
  if (!cols || !lines) return size;
  return term::Size{*cols, *lines};
}

Status write_out(std::string_view bytes) { return term::write_all(STDOUT_FILENO, bytes); }

// Takes over the terminal. On failure the terminal is as it was.
Result<term::Screen> set_up_terminal() {
  term::install_terminal_restore_on_fault(STDOUT_FILENO);
  if (!::isatty(STDOUT_FILENO) || !::isatty(STDIN_FILENO)) return Error::os(ENOTTY, "terminal");
  if (Status raw = term::enable_raw_mode(STDIN_FILENO); !raw.ok()) return raw.error();
  auto undo = [] {
    (void)term::disable_raw_mode();
    (void)write_out(term::kLeaveAlternateScreen);
  };
  Result<term::Size> size = screen_size();
  if (!size.ok()) {
    (void)term::disable_raw_mode();
    return size.error();
  }
  // One write: the terminal reads the modes in one go, ahead of the first
  // frame.
  std::string modes;
  for (std::string_view mode :
       {term::kEnterAlternateScreen, term::kHideCursor, term::kMouseOn, term::kBracketedPasteOn})
    modes += mode;
  if (Status set = write_out(modes); !set.ok()) {
    undo();
    return set.error();
  }
  term::Screen screen(write_out, screen_size, *size);
  // Whole frames erase their blanks rather than write them where the
  // terminal erases in colour.
  if (term::erase_fills_background()) screen.set_whole_frame(term::WholeFrame::EraseBlanks);
  return screen;
}

// `said`: what the jobs the quit waited for had to say, a line each.
void shut_down_terminal(term::Screen& screen, const Status& loop_result, const std::vector<std::string>& said) {
  (void)write_out(term::kBracketedPasteOff);
  (void)write_out(term::kMouseOff);
  Status raw = term::disable_raw_mode();
  Status alt = write_out(term::kLeaveAlternateScreen);
  if (!raw.ok() || !alt.ok())
    std::fputs((tr("tui.restore_failed", {{"error", render(!raw.ok() ? raw.error() : alt.error())}}) + "\n").c_str(),
               stderr);

  // The work folder of nested archives opened during the session.
  if (std::optional<std::filesystem::path> cache = app_cache_dir()) {
    std::error_code ec;
    std::filesystem::remove_all(*cache / "nested" / std::to_string(::getpid()), ec);
  }

  if (!loop_result.ok()) print_start_problem(render(loop_result.error()));
  for (const std::string& line : said) print_start_problem(line);
  // Shown whatever the last frame did with it.
  if (Status shown = write_out(term::kShowCursor); !shown.ok())
    std::fputs((tr("tui.cursor_failed", {{"error", render(shown.error())}}) + "\n").c_str(), stderr);
}

// The folder watch starts once the first frame is out: a change made after
// the listing and before the watch would be missed, so that time is kept
// short.
void watch_after_first_frame(App& app) {
  auto [changes_tx, changes_rx] = make_channel<FolderChangeEvent>();
  Result<std::unique_ptr<FolderWatcher>> watcher = watch_folders(std::move(changes_tx));
  if (watcher.ok()) start_folder_watch(app, std::move(changes_rx), std::move(watcher).value());
}

// The rest of what the first frame does not need waits until the terminal
// has shown that frame (kStartSettles after it, or the first key), so that
// no thread, child process or disk read of it takes the processor from the
// terminal meanwhile: the clearing of what earlier runs left (a job each),
// the client's warm-up job (the first contact with the search helper, which
// starts one when none runs), the Find worker, what the panels know of their
// repositories (git runs), the walks of the panels' folder sizes, and the
// update check with the network library it maps. A key that comes first
// waits for this to have started.
constexpr std::chrono::milliseconds kStartSettles{200};

void start_once_settled(App& app) {
  start_worker(app.jobs(), std::make_unique<WorkerJob>(std::string()), cleanup_temp_leftovers);
  start_worker(app.jobs(), std::make_unique<WorkerJob>(std::string()), cleanup_archive_leftovers);
  start_worker(app.jobs(), std::make_unique<WorkerJob>(std::string()),
               [client = app.session().helper] { helper::warm_up_helper(client); });
  start_find_worker(app, helper_find_answerer(app.session().helper));
  start_panel_info_jobs(app, {0, 1});
  release_held_folder_sizes(app);
  // Nothing leaves the machine before the first-run guide, whose last page
  // offers to turn the check off, has been answered.
  auto check = [](App& app) {
    if (app.looks().config.check_updates) start_update_check(app, program_update_check());
  };
  if (app.screens().modal && app.screens().modal->as<modal::FirstRunGuide>())
    app.session().after_guide = check;
  else
    check(app);
}

}  // namespace

std::filesystem::path panel_start_path(const std::vector<std::string>& args, const std::filesystem::path& current,
                                       unsigned side) {
  std::filesystem::path path = side < args.size() ? expand_tilde(current, args[side]) : current;
  std::error_code ec;
  std::filesystem::path canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical;
}

int run_terminal_program(const std::vector<std::string>& args, Result<Config> early_config,
                         std::optional<std::string> settings_start) {
  give_large_buffers_back();
  // config.toml is read once per start: again only when the renaming of old
  // keys has just rewritten it.
  Result<Config> loaded = migrate_keys() ? load_config() : std::move(early_config);
  if (!loaded.ok()) {
    print_start_problem(render(loaded.error()));
    return 2;
  }
  Config config = std::move(loaded).value();
  set_language(resolve_language(config.language));
  Result<KeyMap> key_map = build_key_map(config.keys);
  if (!key_map.ok()) {
    print_start_problem(render(key_map.error()));
    return 2;
  }

  const std::filesystem::path current = current_folder();
  const std::filesystem::path left_path = panel_start_path(args, current, 0);
  const std::filesystem::path right_path = panel_start_path(args, current, 1);

  std::vector<ConfigProblem> problems = config.problems;
  App app(Looks(std::move(config), std::move(key_map).value()), program_app_services());
  app.services().follow_config(app.looks().config);
  // The client only; its first contact with the search helper waits for
  // the start has settled (start_once_settled). Folder sizes ask it too.
  app.session().helper = helper::new_helper_client(app.looks().config.search, app.looks().config.preview.ebooks);
  app.panels().folder_sizes->set_helper(app.session().helper);
  // The folders are read while the rest of the start is made: the listings
  // are the only work begun before the terminal is set up, and a program
  // that cannot draw waits for them at its end.
  const PanelsAtStart listing = start_panels(app, left_path, right_path);

  secure_program_folders();
  // What earlier runs left, read once: the notices dismissed, whether the
  // guide was seen.
  const AppState earlier = read_app_state();
  app.session().notices_dismissed = earlier.notices_dismissed;

  Result<term::Screen> screen = set_up_terminal();
  if (!screen.ok()) {
    print_start_problem(tr("tui.init_failed", {{"error", render(screen.error())}}));
    return 1;
  }

  if (!problems.empty()) {
    std::string text;
    for (const ConfigProblem& p : problems) {
      if (!text.empty()) text += '\n';
      text += tr(p.left_off ? "notice.config_refused_off" : "notice.config_refused",
                 {{"line", std::to_string(p.line)}, message_arg("problem", p.message)});
    }
    app.screens().modal.emplace(config_problems_dialog(std::move(text), problems.front().line));
  } else if (settings_start) {
    open_settings_screen(app, *settings_start);
  } else {
    if (!earlier.guide_seen && earlier.seen_version.empty()) app.screens().modal.emplace(modal::FirstRunGuide{});
  }

  Result<int> resize_fd = term::resize_signal_fd();
  term::EventReader input(STDIN_FILENO, resize_fd.ok() ? *resize_fd : -1, STDOUT_FILENO);
  // A folder that took longer than the listing wait is shown as soon as
  // its listing arrives, not at the next tick of the loop.
  input.set_wake_fd(run_loop_wake_fd());

  LoopHooks hooks;
  hooks.draw = draw_screen;
  // Input, job results and a new window size all reach the loop, so an idle
  // screen needs drawing only when a place summary the frame asked for has
  // come. Without the resize signal a new size is noticed only by drawing,
  // and the loop keeps drawing now and then.
  hooks.after_first_frame = watch_after_first_frame;
  hooks.once_settled = start_once_settled;
  hooks.settle = kStartSettles;
  if (resize_fd.ok()) hooks.frame_outdated = [](App& app) { return place_summary_cache(app).pump(); };
  hooks.hand_over = [](App& app, term::Screen& screen, term::EventReader& input, TerminalRequest request,
                       bool& command_has_run) {
    app.input().terminal_request = std::move(request);
    HandoverIo io{STDIN_FILENO, STDOUT_FILENO, &screen, &input};
    return carry_out_terminal_request(app, io, command_has_run);
  };
  // From here on the terminal may be asked whether it shows pictures; its
  // answers come through the loop's own input.
  set_ui_terminal(standard_ui_terminal(input));
  // While the folders are read: the cells of the first frame, and the time
  // zone its dates are shown in.
  screen->ready();
  ::tzset();
  finish_panels_at_start(app, listing);
  Status result = run_tui_loop(*screen, input, app, hooks);
  set_ui_terminal(std::nullopt);
  shut_down_terminal(*screen, result, app.session().said_while_quitting);
  // A status or facts job still running would read the catalogs and tables
  // that the end of the program takes down (each ends within its git's
  // time limit), and the counts of the hints shown are saved: the jobs the
  // end waits for.
  (void)app.jobs().finish_awaited(app, std::chrono::seconds(5));
  // The copies of archives inside archives live only as long as the program,
  // and so do the members unpacked to be looked at: a decrypted one is never
  // left on the disk.
  remove_nested_copies();
  remove_process_cache_dir("peek");
  // The hints shown last are counted on disk before the program ends.
  wait_for_hint_writes();
  return 0;
}

}  // namespace quendral
