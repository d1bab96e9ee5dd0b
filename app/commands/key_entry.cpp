/*
 * Turns terminal key events into chords and offers each chord to a fixed line of takers: an open
 * dialog, the quick search, a command line that holds text, an Esc that stops running work, the
 * bound action, and last the command line as plain typing. A step either uses the key and returns
 * or lets it fall through to the next, so the order of the steps decides what a key means. The
 * steps share the App's input state: quick search text, command line, status line and the record
 * of a filled-in command. Enter on a command line ends in a folder change or a terminal request.
 */
#include "app/commands/key_entry.h"

#include "app/commands/file_facts_view.h"

#include <filesystem>
#include <utility>

#include "app/commands/cd_line.h"
#include "app/commands/command_folder.h"
#include "app/commands/dialog_keys.h"
#include "app/commands/dispatch.h"
#include "app/commands/held_keys.h"
#include "app/commands/job_results.h"
#include "app/commands/room_check.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "core/base/trim.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/open_item.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"
#include "app/shell/view_load_job.h"
#include "core/base/utf8.h"
#include "core/fs/expand_tilde.h"
#include "core/i18n/tr.h"
#include "core/notices/features.h"
#include "core/platform/program_folders.h"

namespace quendral {

namespace {

using Kind = ChordKey::Kind;

bool plain(const KeyChord& c) { return !c.ctrl && !c.alt; }
bool is(const KeyChord& c, Kind k) { return c.key.kind == k; }

void append_char(std::string& text, char32_t c) { append_utf8(text, c); }

// Without a match the cursor stays where it was, and the typed text is kept.
void quick_search_move(App& app) {
  if (!app.input().quick_search) return;
  Panel& panel = app.panels().active_panel();
  if (auto found = find_entry_by_prefix(panel, *app.input().quick_search)) panel.cursor = *found;
}

// Moves the active panel to the folder after "cd"; false, with nothing
// done, when the text asks the shell for more than that.
bool change_directory(App& app, std::string_view rest) {
  // No value here means the text is more than a folder change; returning false lets
  // run_command_line pass the whole line on towards the shell.
  const std::optional<std::string> folder = cd_folder_argument(trim(rest));
  if (!folder) return false;
  // The messages name the folder as it was typed, less its outer quotes.
  std::string_view arg = trim(rest);
  while (!arg.empty() && (arg.front() == '"' || arg.front() == '\'')) arg.remove_prefix(1);
  while (!arg.empty() && (arg.back() == '"' || arg.back() == '\'')) arg.remove_suffix(1);

  std::filesystem::path target;
  // An empty folder name means the home folder. With no home known the target stays empty, and the
  // message below is shown instead of a move.
  if (folder->empty()) {
    target = home_dir().value_or(std::filesystem::path());
  } else {
    target = expand_tilde(app.panels().active_panel().path, *folder);
  }
  if (target.empty()) {
    app.input().status_line = tr("status.no_dir", {{"dir", std::string(arg)}});
    return true;
  }
  // The callback keeps its own copy of the typed name, because arg is only a view into the
  // caller's text.
  go_to_folder_holding_keys(app, app.panels().active, std::move(target),
                            [given = std::string(arg)](const std::filesystem::path&, bool exists) {
                              return tr(exists ? "status.cd_not_dir" : "status.no_dir", {{"dir", given}});
                            });
  return true;
}

}  // namespace

std::optional<KeyChord> key_chord_of(const term::KeyEvent& key) {
  using term::KeyCode;
  KeyChord chord;
  chord.ctrl = key.mods.ctrl;
  chord.alt = key.mods.alt;
  chord.shift = key.mods.shift;
  switch (key.code) {
    case KeyCode::Char: {
      char32_t c = key.ch;
      if (c == 0) return std::nullopt;
      // An 'A' becomes 'a' with Shift set even if the event carried no Shift modifier, so both
      // forms look up the same key map entry.
      if (c >= U'A' && c <= U'Z') {
        chord.key = ChordKey::ch(c - U'A' + U'a');
        chord.shift = true;
      } else {
        chord.key = ChordKey::ch(c);
        // For other characters Shift is dropped: a "?" gives the same chord whether or not the
        // terminal reported the modifier.
        if (!((c >= U'a' && c <= U'z') || c == U' ')) chord.shift = false;
      }
      return chord;
    }
    case KeyCode::Enter: chord.key = ChordKey::named(Kind::Enter); return chord;
    case KeyCode::Tab: chord.key = ChordKey::named(Kind::Tab); return chord;
    case KeyCode::Backspace: chord.key = ChordKey::named(Kind::Backspace); return chord;
    case KeyCode::Esc: chord.key = ChordKey::named(Kind::Esc); return chord;
    case KeyCode::Left: chord.key = ChordKey::named(Kind::Left); return chord;
    case KeyCode::Right: chord.key = ChordKey::named(Kind::Right); return chord;
    case KeyCode::Up: chord.key = ChordKey::named(Kind::Up); return chord;
    case KeyCode::Down: chord.key = ChordKey::named(Kind::Down); return chord;
    case KeyCode::Home: chord.key = ChordKey::named(Kind::Home); return chord;
    case KeyCode::End: chord.key = ChordKey::named(Kind::End); return chord;
    case KeyCode::PageUp: chord.key = ChordKey::named(Kind::PageUp); return chord;
    case KeyCode::PageDown: chord.key = ChordKey::named(Kind::PageDown); return chord;
    case KeyCode::Insert: chord.key = ChordKey::named(Kind::Insert); return chord;
    case KeyCode::Delete: chord.key = ChordKey::named(Kind::Delete); return chord;
    default: break;
  }
  // Counts from F1, so F5 gives 5. This needs F1 to F24 to be consecutive in KeyCode; any code
  // outside them lands outside 1 to 24 and gives no chord.
  int f = static_cast<int>(key.code) - static_cast<int>(KeyCode::F1) + 1;
  if (f >= 1 && f <= 24) {
    chord.key = ChordKey::f(static_cast<std::uint8_t>(f));
    return chord;
  }
  return std::nullopt;
}

// An empty prefix matches the first entry, since every name starts with it; an empty panel gives
// nothing.
std::optional<std::size_t> find_entry_by_prefix(const Panel& panel, std::string_view prefix) {
  const std::string folded = fold_for_matching(prefix);
  for (std::size_t i = 0; i < panel.entries.size(); ++i)
    if (fold_for_matching(panel.entries[i].name).starts_with(folded)) return i;
  return std::nullopt;
}

namespace {

void handle_key(App& app, const KeyChord& chord);

}  // namespace

void handle_key_event(App& app, const KeyChord& chord) {
  // A listing error stands in a panel's info line, in place of the facts of
  // the entry under the cursor, until that cursor moves on its folder.
  struct Stood {
    std::filesystem::path path;
    std::size_t cursor = 0;
    bool error = false;
  };
  // Taken before the key is handled, because handle_key may change the folder, the cursor or the
  // error of either panel.
  Stood before[2];
  for (unsigned side = 0; side < 2; ++side) {
    const Panel& panel = app.panels()[side];
    before[side] = Stood{panel.path, panel.cursor, panel.listing_error.has_value()};
  }
  handle_key(app, chord);
  for (unsigned side = 0; side < 2; ++side) {
    Panel& panel = app.panels()[side];
    // An error goes only if one stood before the key, the folder is the same and the cursor moved.
    // One that this key raised in a panel without an error stays to be read.
    if (before[side].error && panel.listing_error && panel.path == before[side].path &&
        panel.cursor != before[side].cursor)
      panel.listing_error.reset();
  }
}

namespace {

void handle_key(App& app, const KeyChord& chord) {
  app.input().hint_dirty = true;
  // Cleared before anything else, so that a message set further down belongs to this key and the
  // previous one does not linger.
  app.input().status_line.reset();

  if (app.screens().modal) {
    route_dialog_key(app, chord);
    return;
  }

  const std::optional<char32_t> typed = typed_character(chord);
  const bool alt_char = is(chord, Kind::Char) && chord.alt && !chord.ctrl;

  if (app.input().quick_search) {
    if (typed) {
      append_char(*app.input().quick_search, *typed);
      quick_search_move(app);
      return;
    }
    if (is(chord, Kind::Esc)) {
      app.input().quick_search.reset();
      return;
    }
    if (is(chord, Kind::Enter)) {
      // No return here: Enter ends the search and then goes on to its usual meaning, with the
      // cursor on the entry found.
      app.input().quick_search.reset();
    } else if (is(chord, Kind::Backspace)) {
      pop_last_character(*app.input().quick_search);
      return;
    } else if (alt_char) {
      append_char(*app.input().quick_search, chord.key.code);
      quick_search_move(app);
      return;
    } else {
      // Other keys, such as an arrow, also end the search and are then handled as if it had not
      // been open.
      app.input().quick_search.reset();
    }
  }

  // Looked up before the Alt test below, so a bound Alt chord runs its action and only an unbound
  // one opens the quick search.
  std::optional<Action> action;
  if (auto it = app.looks().key_map.find(chord); it != app.looks().key_map.end()) action = it->second;

  if (!action && alt_char) {
    app.input().quick_search.emplace();
    append_char(*app.input().quick_search, chord.key.code);
    quick_search_move(app);
    return;
  }

  // While the line holds text, Enter, Esc, Backspace and typed characters belong to it, even if
  // the key map binds them. On an empty line the bound action comes first.
  if (!app.input().command_line.empty()) {
    if (plain(chord) && is(chord, Kind::Enter)) {
      run_command_line(app);
      return;
    }
    // A line the program filled in is the user's own once it is cleared or
    // edited, even back to the text it had.
    if (is(chord, Kind::Esc)) {
      app.input().command_line.clear();
      app.input().filled_command.reset();
      return;
    }
    if (plain(chord) && is(chord, Kind::Backspace)) {
      pop_last_character(app.input().command_line);
      app.input().filled_command.reset();
      return;
    }
    // Swallowed, so that the actions bound to these keys do not run while a command is being
    // typed.
    if (plain(chord) && (is(chord, Kind::Delete) || is(chord, Kind::Home) || is(chord, Kind::End) ||
                         is(chord, Kind::Left) || is(chord, Kind::Right)))
      return;
    if (typed) {
      append_char(app.input().command_line, *typed);
      app.input().filled_command.reset();
      return;
    }
  }

  // Stops one thing per press: a file operation first, then a room check, then file facts, then a
  // view load. An operation that refuses the stop lets Esc pass on to the others.
  if (is(chord, Kind::Esc) && !chord.ctrl && !chord.alt && !chord.shift) {
    if (FileOperationJob* running = app.jobs().find<FileOperationJob>(); running && running->request_stop()) {
      // The job and the item it is at stay named, now with its stopping.
      app.input().status_line = stop_hint_text(*running);
      return;
    }
    if (stop_room_check(app)) return;
    if (stop_file_facts(app) || stop_view_load(app)) {
      app.input().status_line.reset();
      return;
    }
  }

  if (action) {
    run_action(app, *action);
    return;
  }
  if (typed) append_char(app.input().command_line, *typed);
}

}  // namespace

void run_command_line(App& app) {
  // The line is emptied and its filled-in record taken before anything can return, so neither
  // survives into the next command.
  std::string text = std::move(app.input().command_line);
  app.input().command_line.clear();
  const std::optional<FilledCommand> filled = std::exchange(app.input().filled_command, std::nullopt);
  const std::string_view trimmed = trim(text);
  // Needs "cd" alone or followed by a space, so "cdx" goes to the shell. From "cd src" the part
  // handed on is " src", which is trimmed there.
  if ((trimmed == "cd" || trimmed.starts_with("cd ")) && change_directory(app, trimmed.substr(2))) return;
  const std::filesystem::path& here = app.panels().active_panel().path;
  // A command the program filled in for a file, run as it stands, starts
  // in the folder it was filled in with, wherever the panel stands; the
  // line any other way (pasted onto, or the panel moved since) is typed.
  const bool as_filled = filled && filled->text == text && filled->panel_folder == here;
  // The line is taken, as a command that runs takes it, so that the row
  // shows why this one does not.
  if (!as_filled && !command_may_run_in(app, here)) return;
  ShellRequest request;
  request.command = std::move(text);
  // The folder recorded with a filled-in command can differ from the panel's, which is why it
  // takes precedence here.
  request.folder = as_filled ? filled->folder : here;
  request.user_shell = true;
  request.wait_for_enter = false;
  app.input().terminal_request = std::move(request);
}

}  // namespace quendral
