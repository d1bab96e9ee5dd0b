/*
 * Drives the terminal program: each pass of the loop draws if needed, hands over the terminal if
 * asked, waits briefly for one input event and then takes in job results. Keys, mouse and pastes
 * are passed on to their handlers, which change the App; the next pass draws the outcome. Two
 * kinds of input are reworked first. A lone Esc is joined with the characters already waiting
 * behind it, in case they are an escape sequence that arrived in pieces, and a pasted text made up
 * of existing paths opens a copy or move menu instead of being typed.
 */
#include "app/shell/run_loop.h"

#include <sys/stat.h>

#include <utility>

#include "app/shell/app.h"
#include "app/shell/key_entry.h"
#include "app/shell/mouse.h"
#include "app/shell/status_text.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/tr.h"

namespace quendral {

namespace {

// Counts the characters after Esc, the opening 'O' or '[' and the final one included; it bounds
// how much input is gathered behind one Esc.
constexpr std::size_t kLongestEscapeSequence = 13;

// A request to quit waits for a running writing job, so the loop goes on drawing and pumping until
// that job has ended.
bool quitting_done(const App& app) { return app.quit_requested && !app.writing_job_running(); }

// A key press of a plain ASCII character (Shift allowed), as collected
// behind a lone Esc.
std::optional<char> ascii_char(const term::Event& event) {
  const auto* key = std::get_if<term::KeyEvent>(&event);
  if (!key || key->code != term::KeyCode::Char || key->mods.ctrl || key->mods.alt) return std::nullopt;
  if (key->ch == 0 || key->ch >= 128) return std::nullopt;
  return static_cast<char>(key->ch);
}

// Esc with a modifier does not count, as it cannot be the torn-off start of a sequence.
bool is_lone_esc(const term::Event& event) {
  const auto* key = std::get_if<term::KeyEvent>(&event);
  return key && key->code == term::KeyCode::Esc && key->mods == term::KeyMods{};
}

// Maps the final letter of a sequence. 'Z' is Shift+Tab, which has no key code of its own, so it
// gives Tab and reports the Shift through `back_tab`.
std::optional<term::KeyCode> letter_key(char c, bool& back_tab) {
  back_tab = false;
  switch (c) {
    case 'A': return term::KeyCode::Up;
    case 'B': return term::KeyCode::Down;
    case 'C': return term::KeyCode::Right;
    case 'D': return term::KeyCode::Left;
    case 'H': return term::KeyCode::Home;
    case 'F': return term::KeyCode::End;
    case 'P': return term::KeyCode::F1;
    case 'Q': return term::KeyCode::F2;
    case 'R': return term::KeyCode::F3;
    case 'S': return term::KeyCode::F4;
    case 'Z': back_tab = true; return term::KeyCode::Tab;
    default: return std::nullopt;
  }
}

// Maps the number before a final '~'. The function keys have gaps in their numbering, hence the
// three offsets: 15 is F5, 17 is F6, 21 is F10 and 23 is F11, while 16 and 22 give no key.
std::optional<term::KeyCode> tilde_key(int n) {
  switch (n) {
    case 1:
    case 7: return term::KeyCode::Home;
    case 2: return term::KeyCode::Insert;
    case 3: return term::KeyCode::Delete;
    case 4:
    case 8: return term::KeyCode::End;
    case 5: return term::KeyCode::PageUp;
    case 6: return term::KeyCode::PageDown;
    default: break;
  }
  if (n >= 11 && n <= 15) return term::function_key(n - 10);
  if (n >= 17 && n <= 21) return term::function_key(n - 11);
  if (n == 23 || n == 24) return term::function_key(n - 12);
  return std::nullopt;
}

std::optional<int> decimal(std::string_view s) {
  // At most six digits keeps the value at 999999 or less, so the sum below cannot overflow an int.
  if (s.empty() || s.size() > 6) return std::nullopt;
  int n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

// Types a text into the keys: tab as Tab, a line break as Enter, an
// upper-case letter as the letter with Shift, everything else as itself.
void type_text(App& app, std::string_view text) {
  // Walks the text one UTF-8 character at a time, the first byte telling the length.
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t len = 1;
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b >= 0xF0) len = 4;
    else if (b >= 0xE0) len = 3;
    else if (b >= 0xC0) len = 2;
    std::string_view piece = text.substr(i, len);
    i += len;
    char32_t c = b;
    if (piece.size() > 1) {
      // The first byte gives its low bits and each further byte six more. For "é" (C3 A9), C3 & 1F
      // is 3, shifted to 192, and A9 & 3F is 41, which makes 233.
      c = piece.size() == 2 ? (b & 0x1F) : piece.size() == 3 ? (b & 0x0F) : (b & 0x07);
      for (std::size_t k = 1; k < piece.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(piece[k]) & 0x3F);
    }
    KeyChord chord;
    if (c == U'\t') {
      chord.key = ChordKey::named(ChordKey::Kind::Tab);
    } else if (c == U'\n' || c == U'\r') {
      chord.key = ChordKey::named(ChordKey::Kind::Enter);
    } else if (c >= U'A' && c <= U'Z') {
      // Only ASCII capitals are split into letter and Shift; a capital such as "É" is typed as
      // itself.
      chord.key = ChordKey::ch(c - U'A' + U'a');
      chord.shift = true;
    } else {
      chord.key = ChordKey::ch(c);
    }
    handle_key_event(app, chord);
  }
}

// Drops a CR only when an LF follows, so that a CRLF is typed as one Enter and not two. A CR alone
// stays and becomes an Enter as well.
std::string replace_crlf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A '%' without two hex digits behind it stays as it is. UTF-8 is checked only after all bytes are
// decoded, because one character may span several escapes, as in "%C3%A9".
std::string percent_decode(std::string_view s) {
  std::string bytes;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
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
  // Tells an empty word from no word: a pair of quotes with nothing between them still yields a
  // word.
  bool in_word = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'' || c == '"') {
      // Text in quotes is taken as it stands, backslashes included, and joins what touches it: 'a
      // b'c is the one word "a bc".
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

// The items and the folder's name are fixed as the menu opens. Both entries carry the same items
// and differ in the flag, false to copy and true to move.
void open_drop_dialog(App& app, std::vector<std::string> paths) {
  const std::filesystem::path& folder = app.active_panel().path;
  std::string folder_name = file_name_text(folder.native());
  if (folder_name.empty()) folder_name = folder.string();
  std::vector<std::filesystem::path> items(paths.begin(), paths.end());
  modal::Menu menu;
  menu.title = tr("app.drop_title", {{"what", items_label(paths)}, {"folder", folder_name}});
  menu.feature = "drag_and_drop";
  menu.hot_keys = true;
  menu.entries.push_back({"c", tr("app.copy_here"), std::nullopt, std::nullopt, modal::choose::CopyOrMoveHere{false, items}});
  menu.entries.push_back({"m", tr("app.move_here"), std::nullopt, std::nullopt, modal::choose::CopyOrMoveHere{true, items}});
  app.modal.emplace(std::move(menu));
}

void handle_event(App& app, const term::Event& event, std::chrono::steady_clock::time_point now) {
  if (const auto* key = std::get_if<term::KeyEvent>(&event)) {
    // A key without a chord is dropped.
    if (std::optional<KeyChord> chord = key_chord_of(*key)) handle_key_event(app, *chord);
  } else if (const auto* mouse = std::get_if<term::MouseEvent>(&event)) {
    handle_mouse_event(app, *mouse, now);
  } else if (const auto* paste = std::get_if<term::PasteEvent>(&event)) {
    handle_paste(app, paste->text);
  }
}

}  // namespace

// Job results are taken in only after this wait, so it is also the longest they lie unseen when no
// input comes. It is shortened while a search or an ask job is expected to deliver.
std::chrono::milliseconds input_wait(const App& app) {
  bool busy = app.find_generation_sent != app.find_generation_seen || app.ask_answer_job.busy() ||
              app.ask_check_job.busy();
  return std::chrono::milliseconds(busy ? 30 : 200);
}

// Takes the characters after Esc. In "[1;5C" the final 'C' is Right and the 5 after the semicolon
// holds the modifiers; "[15~" is F5. Whatever does not fit as a whole gives none, so the caller
// can treat it as typed keys.
std::optional<term::KeyEvent> parse_escape_sequence(std::string_view seq) {
  if (seq.size() < 2 || (seq[0] != 'O' && seq[0] != '[')) return std::nullopt;
  const char final = seq.back();
  std::string_view params = seq.substr(1, seq.size() - 2);
  // The 'O' form takes no parameters: "OP" is F1, but "O5P" is refused.
  if (seq[0] == 'O' && !params.empty()) return std::nullopt;

  std::string_view first = params, second;
  bool has_second = false;
  if (std::size_t semi = params.find(';'); semi != std::string_view::npos) {
    first = params.substr(0, semi);
    second = params.substr(semi + 1);
    has_second = true;
  }
  term::KeyEvent key;
  if (final == '~') {
    std::optional<int> n = decimal(first);
    if (!n) return std::nullopt;
    std::optional<term::KeyCode> code = tilde_key(*n);
    if (!code) return std::nullopt;
    key.code = *code;
  } else {
    bool back_tab = false;
    std::optional<term::KeyCode> code = letter_key(final, back_tab);
    if (!code) return std::nullopt;
    if (!first.empty() && !decimal(first)) return std::nullopt;
    key.code = *code;
    key.mods.shift = back_tab;
  }
  if (has_second) {
    std::optional<int> m = decimal(second);
    if (!m || *m < 1 || *m > 255) return std::nullopt;
    // The modifiers are sent as one more than their bit sum: 5 gives 4, Ctrl, and 6 gives 5, Ctrl
    // with Shift. Higher bits are ignored.
    int bits = *m - 1;
    key.mods.shift = key.mods.shift || (bits & 1);
    key.mods.alt = bits & 2;
    key.mods.ctrl = bits & 4;
  }
  return key;
}

// Returns either the one key the gathered characters stand for or Esc followed by every event
// taken, in order, so no input is lost. Esc, '[', 'A' becomes Up; Esc, 'x' stays two keys.
// `next_ready` must not wait, or a plain Esc would be delayed.
std::vector<term::Event> resolve_lone_escape(const std::function<std::optional<term::Event>()>& next_ready) {
  std::vector<term::Event> collected;
  std::string seq;
  bool complete = false;
  while (true) {
    std::optional<term::Event> event = next_ready();
    if (!event) break;
    collected.push_back(std::move(*event));
    std::optional<char> c = ascii_char(collected.back());
    if (!c) break;
    seq += *c;
    if (seq.size() == 1) {
      if (*c != 'O' && *c != '[') break;
      continue;
    }
    if (seq[0] == 'O') {
      complete = true;
      break;
    }
    // The first character that is neither digit nor semicolon ends the sequence; whether it means
    // a key is left to parse_escape_sequence.
    if (!((*c >= '0' && *c <= '9') || *c == ';')) {
      complete = true;
      break;
    }
    if (seq.size() >= kLongestEscapeSequence) break;
  }
  if (complete && collected.size() == seq.size())
    if (std::optional<term::KeyEvent> key = parse_escape_sequence(seq)) return {term::Event(*key)};
  std::vector<term::Event> out;
  out.reserve(collected.size() + 1);
  out.emplace_back(term::KeyEvent{term::KeyCode::Esc, 0, {}});
  for (auto& e : collected) out.push_back(std::move(e));
  return out;
}

// All or nothing: a single word that is not an absolute path to something existing makes the whole
// text an ordinary paste.
std::optional<std::vector<std::string>> dropped_paths(std::string_view text) {
  std::optional<std::vector<std::string>> words = split_words(trim(text));
  if (!words || words->empty()) return std::nullopt;
  for (std::string& word : *words) {
    if (word.starts_with("file://")) word = percent_decode(std::string_view(word).substr(7));
    if (word.empty() || word.front() != '/') return std::nullopt;
    struct stat st {};
    // lstat lets a dangling link count as an existing item.
    if (::lstat(word.c_str(), &st) != 0) return std::nullopt;
  }
  return words;
}

void handle_paste(App& app, std::string_view pasted) {
  std::string text = replace_crlf(pasted);
  // With a dialog open or a command begun, even a path is meant as text, so it is typed there.
  if (!app.modal && app.command_line.empty()) {
    if (std::optional<std::vector<std::string>> paths = dropped_paths(text)) {
      open_drop_dialog(app, std::move(*paths));
      return;
    }
  }
  type_text(app, text);
}

// `hooks.now` must be set, since it is called unchecked; `draw`, `hand_over` and `frame_outdated`
// may be empty. An error from drawing, the hand-over or the main poll and read ends the loop and
// is returned.
Status run_tui_loop(term::Screen& screen, term::EventReader& input, App& app, const LoopHooks& hooks) {
  std::uint8_t last_helper_state = 0;
  bool command_has_run = false;
  if (quitting_done(app)) return {};

  // The frame is drawn when input, arrived results or a hand-over may have
  // changed it, on every pass while a writing job shows its progress, and
  // when `frame_outdated` says so. Without that hook an idle program also
  // draws once a second, for what nothing else would report.
  constexpr std::chrono::seconds kIdleFrameEvery{1};
  bool changed = true;
  auto last_frame = hooks.now();
  // The status text as its display form was made last; the same text again
  // is already in that form.
  std::optional<std::string> shown_status;

  for (;;) {
    // 1. The status line in its display form.
    if (app.status_line && app.status_line != shown_status) {
      std::string shown = status_line_text(*app.status_line);
      if (shown != *app.status_line) app.status_line = std::move(shown);
      shown_status = app.status_line;
    }

    // 2. The frame.
    bool due = changed || app.writing_job_running();
    if (!due && hooks.frame_outdated) {
      due = hooks.frame_outdated(app);
    } else if (!due) {
      const auto now = hooks.now();
      // A clock reading before the last frame draws at once instead of waiting until the time has
      // caught up.
      due = now < last_frame || now - last_frame >= kIdleFrameEvery;
    }
    if (due) {
      if (!hooks.frame_outdated) last_frame = hooks.now();
      if (Status drawn = screen.draw([&](term::Frame& frame) {
            if (hooks.draw) hooks.draw(frame, app);
          });
          !drawn.ok())
        return drawn;
      // Cleared only after a successful draw; whatever the steps below change sets it again for
      // the next pass.
      changed = false;
    }

    // 3. A pending hand-over of the terminal.
    TerminalRequest request = std::exchange(app.terminal_request, TerminalRequest{});
    // The request was taken out of the App beforehand, so it is served once, and one made during
    // the hand-over is kept for the next pass.
    if (has_terminal_request(request) && hooks.hand_over) {
      changed = true;
      if (Status done = hooks.hand_over(app, screen, input, std::move(request), command_has_run); !done.ok())
        return done;
    }

    // 4 to 7. One input event.
    Result<bool> ready = input.poll(static_cast<int>(input_wait(app).count()));
    if (!ready.ok()) return ready.error();
    if (*ready) {
      changed = true;
      Result<term::Event> event = input.read();
      if (!event.ok()) return event.error();
      const auto now = hooks.now();
      if (is_lone_esc(*event)) {
        // Polls with no wait, so only input that is already there joins the Esc. An error here
        // just ends the gathering, and what was read so far is still handled.
        auto next_ready = [&]() -> std::optional<term::Event> {
          Result<bool> more = input.poll(0);
          if (!more.ok() || !*more) return std::nullopt;
          Result<term::Event> e = input.read();
          if (!e.ok()) return std::nullopt;
          return std::move(*e);
        };
        for (const term::Event& e : resolve_lone_escape(next_ready)) handle_event(app, e, now);
      } else {
        handle_event(app, *event, now);
      }
    }

    // 8. The job pump, whether input came or not.
    if (pump_job_results(app, last_helper_state, hooks.jobs)) changed = true;

    // 9. Quitting.
    if (quitting_done(app)) return {};
  }
}

}  // namespace quendral
