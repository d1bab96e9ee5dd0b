#include "app/program/run_loop.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

#include "app/dialogs/menu.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/job_pump.h"
#include "app/commands/file_operation_start.h"
#include "app/commands/key_entry.h"
#include "app/commands/mouse.h"
#include "app/program/loop_pass_log.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/session.h"
#include "app/shell/status_text.h"
#include "core/base/hex_digit.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/config/action.h"
#include "core/config/key_chord.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

bool quitting_done(const App& app) { return app.session().quit_requested && !app.jobs().writing_running(); }

// Types a text into the keys: tab as Tab, a line break as Enter, an
// upper-case letter as the letter with Shift, everything else as itself.
void type_text(App& app, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const Utf8Sequence character = decode_utf8_at(text, i);
    const char32_t c = character.length == 0 ? U'\uFFFD' : character.code_point;
    i += character.length == 0 ? 1 : character.length;
    KeyChord chord;
    if (c == U'\t') {
      chord.key = ChordKey::named(ChordKey::Kind::Tab);
    } else if (c == U'\n' || c == U'\r') {
      chord.key = ChordKey::named(ChordKey::Kind::Enter);
    } else if (c >= U'A' && c <= U'Z') {
      chord.key = ChordKey::ch(c - U'A' + U'a');
      chord.shift = true;
    } else {
      chord.key = ChordKey::ch(c);
    }
    handle_key_event(app, chord);
  }
}

std::string replace_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

std::string percent_decode(std::string_view s) {
  std::string bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_digit_value(s[i + 1]), lo = hex_digit_value(s[i + 2]);
      if (hi >= 0 && lo >= 0) {
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    bytes.push_back(s[i]);
  }
  return to_valid_utf8(bytes);
}

// The words of a pasted text, shell-like; none when a quote is left open.
std::optional<std::vector<std::string>> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      std::size_t end = text.find(c, i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      word += text.substr(i + 1, end - i - 1);
      in_word = true;
      i = end;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string items_label(const std::vector<std::string>& paths) {
  if (paths.size() == 1) return "\"" + file_name_text(paths.front()) + "\"";
  return tr_plural("loop.items", paths.size());
}

void open_drop_dialog(App& app, std::vector<std::string> paths) {
  const std::filesystem::path& folder = app.panels().active_panel().path;
  std::string folder_name = file_name_text(folder.native());
  if (folder_name.empty()) folder_name = folder.string();
  std::vector<std::filesystem::path> items(paths.begin(), paths.end());
  modal::Menu menu;
  menu.title = tr("app.drop_title", {{"what", items_label(paths)}, {"folder", folder_name}});
  menu.feature = "drag_and_drop";
  menu.hot_keys = true;
  // The items go into the folder the active panel shows when the choice is made.
  auto here = [&items](FileJobKind kind) {
    return [items, kind](App& app) {
      start_file_operation(app, kind, items, app.panels().active_panel().path, std::nullopt, std::nullopt);
    };
  };
  menu.entries.push_back({"c", tr("app.copy_here"), std::nullopt, std::nullopt, here(FileJobKind::Copy)});
  menu.entries.push_back({"m", tr("app.move_here"), std::nullopt, std::nullopt, here(FileJobKind::Move)});
  app.screens().modal.emplace(std::move(menu));
}

// What an event is, for the log of slow passes.
std::string describe_event(const App& app, const term::Event& event) {
  if (const auto* key = std::get_if<term::KeyEvent>(&event)) {
    const std::optional<KeyChord> chord = key_chord_of(*key);
    if (!chord) return "key";
    std::string name;
    if (chord->key.kind == ChordKey::Kind::F) name = "F" + std::to_string(chord->key.code);
    else if (chord->key.kind != ChordKey::Kind::Char) name = std::string(chord_key_name(chord->key.kind));
    else if (chord->key.code == U' ') name = "Space";
    else append_utf8(name, chord->key.code);
    std::string_view action;
    if (!app.screens().modal)
      if (auto it = app.looks().key_map.find(*chord); it != app.looks().key_map.end()) action = action_name(it->second);
    return (app.screens().modal ? "key in a dialog " : "key ") +
           describe_key_for_log(chord->ctrl, chord->alt, chord->shift, name, action);
  }
  if (std::holds_alternative<term::MouseEvent>(event)) return "mouse";
  if (std::holds_alternative<term::PasteEvent>(event)) return "paste";
  return "event";
}

void handle_event(App& app, const term::Event& event, std::chrono::steady_clock::time_point now) {
  if (const auto* key = std::get_if<term::KeyEvent>(&event)) {
    if (std::optional<KeyChord> chord = key_chord_of(*key)) handle_key_event(app, *chord);
  } else if (const auto* mouse = std::get_if<term::MouseEvent>(&event)) {
    handle_mouse_event(app, *mouse, now);
  } else if (const auto* paste = std::get_if<term::PasteEvent>(&event)) {
    handle_paste(app, paste->text);
  }
}

}  // namespace

std::optional<std::chrono::milliseconds> input_wait(const App& app, std::chrono::steady_clock::time_point now) {
  if (app.jobs().quick_answers()) return std::chrono::milliseconds(30);
  std::chrono::steady_clock::time_point due = upkeep_due(app.session());
  if (std::optional<std::chrono::steady_clock::time_point> job = app.jobs().next_due(); job && *job < due) due = *job;
  if (due <= now) return std::chrono::milliseconds(0);
  // Rounded up, so that the loop wakes when the time has come, not just
  // before it, and then waits again for nothing.
  return std::chrono::ceil<std::chrono::milliseconds>(due - now);
}

std::optional<std::vector<std::string>> dropped_paths(std::string_view text) {
  std::optional<std::vector<std::string>> words = split_words(trim(text));
  if (!words || words->empty()) return std::nullopt;
  for (std::string& word : *words) {
    if (word.starts_with("file://")) word = percent_decode(std::string_view(word).substr(7));
    if (word.empty() || word.front() != '/') return std::nullopt;
    struct stat st {};
    if (::lstat(word.c_str(), &st) != 0) return std::nullopt;
  }
  return words;
}

// A paste never runs anything: its line ends are never Enter. A dialog
// takes its first line, typed, unless it takes the whole text itself (the
// editor); the command line keeps every line until the user presses Enter.
void handle_paste(App& app, std::string_view pasted) {
  std::string text = replace_crlf(pasted);
  if (app.screens().modal) {
    if ((*app.screens().modal)->paste(app, text)) return;
    type_text(app, std::string_view(text).substr(0, text.find_first_of("\r\n")));
    return;
  }
  if (app.input().command_line.empty()) {
    if (std::optional<std::vector<std::string>> paths = dropped_paths(text)) {
      open_drop_dialog(app, std::move(*paths));
      return;
    }
  }
  append_pasted_lines(app.input().command_line, text);
}

void append_pasted_lines(std::string& line, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  for (char c : text) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (c == '\r' || c == '\n') line += '\n';
    else if (c == '\t') line += ' ';
    else if (b >= 0x20 && b != 0x7f) line += c;  // other control characters are left out
  }
}

Status run_tui_loop(term::Screen& screen, term::EventReader& input, App& app, const LoopHooks& hooks) {
  std::uint8_t last_helper_state = 0;
  bool command_has_run = false;
  if (quitting_done(app)) return {};

  // The frame is drawn when input, arrived results or a hand-over may have
  // changed it, on every pass while a writing job shows its progress, and
  // when `frame_outdated` says so. Without that hook an idle program also
  // draws once a second, for what nothing else would report.
  constexpr std::chrono::milliseconds kIdleFrameEvery{1000};
  constexpr int kEventsPerFrame = 256;
  bool changed = true;
  auto last_frame = hooks.now();
  // The status text as its display form was made last; the same text again
  // is already in that form.
  std::optional<std::string> shown_status;
  bool first_frame_drawn = false;
  // When the start's deferred work is due, while `settling`.
  bool settling = false;
  std::chrono::steady_clock::time_point settled_at{};
  // In test builds, a pass that works longer than 50 ms is logged with what
  // it did (app/program/loop_pass_log.h).
  LoopPassLog pass_log = LoopPassLog::for_this_build();
  app.jobs().set_timed(pass_log.on());
  pass_log.begin();

  for (;;) {
    // 1. The status line in its display form.
    if (app.input().status_line && app.input().status_line != shown_status) {
      std::string shown = status_line_text(*app.input().status_line);
      if (shown != *app.input().status_line) app.input().status_line = std::move(shown);
      shown_status = app.input().status_line;
    }

    // 2. The frame.
    bool due = changed || app.jobs().writing_running();
    if (!due && hooks.frame_outdated) {
      due = hooks.frame_outdated(app);
    } else if (!due) {
      const auto now = hooks.now();
      due = now < last_frame || now - last_frame >= kIdleFrameEvery;
    }
    if (due) {
      if (!hooks.frame_outdated) last_frame = hooks.now();
      if (Status drawn = screen.draw([&](term::Frame& frame) {
            if (hooks.draw) hooks.draw(frame, app);
          });
          !drawn.ok())
        return drawn;
      changed = false;
      pass_log.mark("frame");
      if (!std::exchange(first_frame_drawn, true)) {
        if (hooks.after_first_frame) {
          hooks.after_first_frame(app);
          pass_log.mark("after the first frame");
        }
        if (hooks.once_settled) {
          settling = true;
          settled_at = hooks.now() + hooks.settle;
        }
      }
    }

    // 3. A pending hand-over of the terminal.
    TerminalRequest request = std::exchange(app.input().terminal_request, TerminalRequest{});
    bool handed_over = false;
    if (has_terminal_request(request) && hooks.hand_over) {
      changed = true;
      handed_over = true;
      pass_log.mark("before the hand-over");
      if (Status done = hooks.hand_over(app, screen, input, std::move(request), command_has_run); !done.ok())
        return done;
      pass_log.skip();  // the terminal was the command's meanwhile
      app.panels().listing_waited = {};
    }

    // 4 to 7. One input event.
    // Input, a job's event and a change on disk wake the wait; it lasts
    // until then or until a timer falls due. Back from a hand-over the loop
    // only looks: the screen stays blank until the next frame, and nothing
    // need come to end a wait (the key that ended the shell screen has been
    // read), so the panels are drawn again at once.
    std::optional<std::chrono::milliseconds> wait =
        handed_over ? std::chrono::milliseconds(0) : input_wait(app, hooks.now());
    if (!hooks.frame_outdated && (!wait || *wait > kIdleFrameEvery)) wait = kIdleFrameEvery;
    if (settling) {
      const auto left = std::max(std::chrono::ceil<std::chrono::milliseconds>(settled_at - hooks.now()),
                                 std::chrono::milliseconds(0));
      if (!wait || *wait > left) wait = left;
    }
    pass_log.leave_out(std::exchange(app.panels().listing_waited, {}));
    pass_log.end();
    Result<bool> ready = input.poll(wait ? static_cast<int>(wait->count()) : -1);
    pass_log.begin();
    if (!ready.ok()) return ready.error();
    if (settling && (*ready || hooks.now() >= settled_at)) {
      settling = false;
      hooks.once_settled(app);
      pass_log.mark("once the start settled");
    }
    // Every event that is already waiting is handled before the next frame
    // (up to a bound, so that a flood still shows): keys typed ahead or
    // pasted cost one frame, and a dialog that asks a worker on each change
    // has asked for all of them before the worker looks.
    for (int handled = 0; *ready;) {
      changed = true;
      Result<term::Event> event = input.read();
      if (!event.ok()) return event.error();
      const auto now = hooks.now();
      const std::string what = pass_log.on() ? describe_event(app, *event) : std::string();
      if (term::is_lone_esc(*event)) {
        auto next_ready = [&]() -> std::optional<term::Event> {
          Result<bool> more = input.poll(0);
          if (!more.ok() || !*more) return std::nullopt;
          Result<term::Event> e = input.read();
          if (!e.ok()) return std::nullopt;
          return std::move(*e);
        };
        for (const term::Event& e : term::resolve_lone_escape(next_ready)) handle_event(app, e, now);
      } else {
        handle_event(app, *event, now);
      }
      pass_log.mark(what, true);
      // A hand-over gets the terminal before the keys that follow it.
      if (++handled == kEventsPerFrame || has_terminal_request(app.input().terminal_request) ||
          app.session().quit_requested)
        break;
      ready = input.poll(0);
      if (!ready.ok()) return ready.error();
    }

    // 8. The job pump, whether input came or not.
    const PumpSteps steps = pass_log.on() ? PumpSteps([&](std::string_view step) {
      if (step == "jobs") pass_log.mark_jobs(app.jobs());
      else pass_log.mark(step);
    })
                                          : PumpSteps();
    if (pump_job_results(app, last_helper_state, PumpClock{}, steps)) changed = true;

    // 9. Quitting.
    if (quitting_done(app)) return {};
  }
}

}  // namespace quendral
