/*
 * Ties an edit buffer to a file on disk: it opens and saves the file, handles keys, pastes and the
 * wheel, and makes the title and status texts. A key goes to an open question first, then to an
 * open prompt, and only then to the text. The EditorAnswer tells the caller to close the editor or
 * to take copied text. The disk stamp kept from opening and from each save lets the next save
 * notice a change made elsewhere. scroll_editor_to_cursor stores the frame's height in `rows`, on
 * which paging, the wheel and going to a line depend.
 */
#include "app/editor/editor.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "app/commands/dialog_keys.h"
#include "app/commands/line_number_input.h"
#include "app/term/width.h"
#include "app/ui/text_cells.h"
#include "app/ui/text_fit.h"
#include "app/viewer/choose_syntax.h"
#include "app/viewer/viewer.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/text/text_file.h"
#include "core/fs/copy_engine.h"
#include "core/fs/temp_registry.h"
#include "core/fs/text_save.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using K = ChordKey::Kind;

// The first `count` characters of a text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < text.size() && seen < count; ++seen) {
    // Continuation bytes of UTF-8 (10xxxxxx) go with the byte before them, so the cut doesn't
    // split a character: the first two characters of "aéb" are three bytes.
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

std::string_view encoding_label(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf8Bom: return "UTF-8 BOM";
    case TextEncoding::Utf16Le: return "UTF-16 LE";
    case TextEncoding::Utf16Be: return "UTF-16 BE";
    case TextEncoding::Windows1252: return "Windows-1252";
  }
  // Reached only with a value outside the enumeration.
  return "UTF-8";
}

// The display column after `c` when it starts at `column`.
std::size_t column_after(std::size_t column, char32_t c) {
  if (c == U'\t') return next_tab_stop(column);
  // Control characters other than the tab count one column too. Above this range a negative width
  // is taken as 0, so the column doesn't move back.
  if (c < 0xA0) return column + 1;
  return column + static_cast<std::size_t>(std::max(term::char_width(c), 0));
}

// The cursor's step over one character as the eye sees it (a grapheme
// cluster: a letter with its combining marks, an emoji sequence), as wide
// as the screen shows it.
LineStep screen_step(std::string_view line, std::size_t at, std::size_t column) {
  term::GraphemeIterator clusters(line.substr(at));
  term::Grapheme cluster;
  clusters.next(cluster);
  // The step is at least one byte, so it moves on even if no cluster is found. The columns are
  // summed over the code points of the cluster: a letter and a mark of width 0 make one step of
  // one column.
  const std::size_t end = at + std::max<std::size_t>(cluster.text.size(), 1);
  for (std::size_t i = at; i < end;) column = column_after(column, term::decode_utf8(line, i));
  return {end, column};
}

bool ctrl_only(const KeyChord& key) { return key.ctrl && !key.alt; }
// Shift is not looked at here, so a caller that gives Shift a meaning of its own has to test it,
// as undo and redo do for Ctrl+Z.
bool is_ctrl_letter(const KeyChord& key, char32_t letter) {
  return ctrl_only(key) && key.key.kind == K::Char && key.key.code == letter;
}

void go_to_line(Editor& editor, std::uint64_t number) {
  editor.buffer.go_to_line(number);
  const std::size_t line = editor.buffer.cursor().line;
  // Places the line a third of the way down the frame: with 30 rows, line index 100 gives a top of
  // 90. Near the start of the text the top stays at 0.
  editor.top = line > editor.rows / 3 ? line - editor.rows / 3 : 0;
}

// Moves the first shown line by `delta`, kept between the first line and
// the last (the frame then shows the last page at most).
void move_editor_top(Editor& editor, std::ptrdiff_t delta) {
  // The sums are signed so that a move past the start can be clamped: a top of 3 moved by -10
  // gives -7 and then 0.
  const auto last = static_cast<std::ptrdiff_t>(editor.buffer.line_count()) - 1;
  editor.top = static_cast<std::size_t>(
      std::clamp(static_cast<std::ptrdiff_t>(editor.top) + delta, std::ptrdiff_t{0}, std::max<std::ptrdiff_t>(last, 0)));
}

EditorAnswer prompt_key(Editor& editor, const KeyChord& key) {
  EditorPrompt& prompt = *editor.prompt;
  if (auto c = typed_character(key); c && !key.ctrl && !key.alt) {
    append_utf8(prompt.input, *c);
    return {};
  }
  switch (key.key.kind) {
    case K::Backspace: pop_last_character(prompt.input); return {};
    case K::Esc: editor.prompt.reset(); return {};
    case K::Enter: break;
    default: return {};
  }
  // The prompt is taken out and closed before its action runs, because the action may open a new
  // one that a later reset would drop. `prompt` refers to nothing valid after the reset, so only
  // `done` is used from here on.
  EditorPrompt done = std::move(prompt);
  editor.prompt.reset();
  switch (done.kind) {
    case EditorPrompt::Kind::Find:
      editor.search_text = std::move(done.input);
      find_in_editor(editor);
      break;
    case EditorPrompt::Kind::Replace:
      // Replacing takes two rounds. The first Enter gives the text to find, which is kept in
      // `find` of a second prompt, and the second Enter gives the replacement.
      if (!done.find) {
        editor.prompt = EditorPrompt{EditorPrompt::Kind::Replace, {}, std::move(done.input)};
        break;
      }
      if (const std::size_t n = editor.buffer.replace_all_in_editor(*done.find, done.input); n > 0)
        editor.message = tr_plural("editor.replaced", n);
      else
        editor.message = tr("viewer.not_found", {{"text", *done.find}});
      // Moved only here, since the replacing and the message above still read it. The next search
      // then looks for the same text.
      editor.search_text = std::move(*done.find);
      break;
    case EditorPrompt::Kind::GoToLine:
      if (auto number = typed_line_number(done.input))
        go_to_line(editor, *number);  // 0 counts as 1
      else
        editor.message = tr("editor.not_a_line",
                            {{"text", done.input}, {"last", std::to_string(editor.buffer.line_count())}});
      break;
  }
  return {};
}

void reread(Editor& editor) {
  // The file is read into a second editor first, so a failed read leaves the text and its unsaved
  // edits as they were.
  Result<Editor> again = open_editor(editor.path);
  if (!again) {
    editor.message = render(again.error());
    return;
  }
  Editor fresh = std::move(again).value();
  // The search text, the clipboard and the scroll position outlive the new reading. The buffer,
  // the stamp, the encoding and the highlighting come from the file. The top is limited because
  // the file may have become shorter.
  fresh.search_text = std::move(editor.search_text);
  fresh.clipboard = std::move(editor.clipboard);
  fresh.top = std::min(editor.top, fresh.buffer.line_count() - 1);
  fresh.rows = editor.rows;
  fresh.message = tr("editor.reloaded");
  editor = std::move(fresh);
}

EditorAnswer question_key(Editor& editor, const KeyChord& key) {
  const std::optional<char32_t> c = key.key.kind == K::Char && !key.ctrl && !key.alt ? std::optional(key.key.code)
                                                                                       : std::nullopt;
  const bool esc = key.key.kind == K::Esc;
  if (editor.question == EditorQuestion::SaveBeforeClosing) {
    if (c == U'y' || c == U'Y') {
      // Cleared before the save, as save_editor may put a question of its own in its place. If it
      // does, close_after_save keeps the wish to close until that one is answered. After any other
      // failure no question is open, the flag is false, and the editor stays open with the error
      // message.
      editor.question = EditorQuestion::None;
      if (save_editor(editor, false)) return {EditorAnswer::Kind::Close, {}};
      editor.close_after_save = editor.question != EditorQuestion::None;
      return {};
    }
    if (c == U'n' || c == U'N') return {EditorAnswer::Kind::Close, {}};
    if (esc) editor.question = EditorQuestion::None;
    return {};
  }
  if (c == U'o' || c == U'O') {
    editor.question = EditorQuestion::None;
    // The wish to close is read and cleared at once, so it can't act on a later save. A forced
    // save that fails leaves the editor open.
    const bool close = std::exchange(editor.close_after_save, false);
    if (save_editor(editor, true) && close) return {EditorAnswer::Kind::Close, {}};
  } else if (c == U'r' || c == U'R') {
    editor.close_after_save = false;
    // With the file gone there is nothing to read, so the user gets a message and the edited text
    // stays. The question is cleared only after this test, which needs it.
    if (editor.question == EditorQuestion::GoneFromDisk)
      editor.message = tr("editor.gone_no_reread", {{"name", editor.title}});
    else
      reread(editor);
    editor.question = EditorQuestion::None;
  } else if (esc) {
    editor.question = EditorQuestion::None;
    editor.close_after_save = false;
  }
  return {};
}

EditorAnswer editing_key(Editor& editor, const KeyChord& key, std::optional<Action> action) {
  EditBuffer& b = editor.buffer;
  // A message thus stays until the next key that reaches the text.
  editor.message.reset();
  if (key.key.kind == K::Esc || action == Action::Quit) {
    if (!b.modified()) return {EditorAnswer::Kind::Close, {}};
    editor.question = EditorQuestion::SaveBeforeClosing;
    return {};
  }
  const bool shift = key.shift;
  if (is_ctrl_letter(key, U's') || (key.key.kind == K::F && key.key.code == 2 && !key.ctrl && !key.alt)) {
    save_editor(editor, false);
  } else if (is_ctrl_letter(key, U'z') && !shift) {
    if (!b.undo_edit()) editor.message = tr("editor.nothing_to_undo");
  } else if (is_ctrl_letter(key, U'y') || (is_ctrl_letter(key, U'z') && shift)) {
    if (!b.redo_edit()) editor.message = tr("editor.nothing_to_redo");
  } else if (is_ctrl_letter(key, U'a')) {
    b.select_all();
  } else if (is_ctrl_letter(key, U'c')) {
    // Without a selection this returns an empty answer, and the clipboard keeps what it had.
    return copy_to_clipboard(editor, b.selected_text());
  } else if (is_ctrl_letter(key, U'x')) {
    return copy_to_clipboard(editor, b.cut_selection());
  } else if (is_ctrl_letter(key, U'v')) {
    b.insert_text(editor.clipboard);
  } else if (is_ctrl_letter(key, U'f') || (key.key.kind == K::F && key.key.code == 7 && !shift && !key.ctrl && !key.alt)) {
    editor.prompt = EditorPrompt{EditorPrompt::Kind::Find, {}, std::nullopt};
  } else if (key.key.kind == K::F && key.key.code == 7 && shift && !key.ctrl && !key.alt) {
    find_in_editor(editor);
  } else if (is_ctrl_letter(key, U'g')) {
    editor.prompt = EditorPrompt{EditorPrompt::Kind::GoToLine, {}, std::nullopt};
  } else if (is_ctrl_letter(key, U'r')) {
    editor.prompt = EditorPrompt{EditorPrompt::Kind::Replace, {}, std::nullopt};
  } else {
    const std::ptrdiff_t page = static_cast<std::ptrdiff_t>(std::max<std::size_t>(editor.rows, 1));
    switch (key.key.kind) {
      case K::Enter: b.insert_newline_keep_indent(); break;
      case K::Tab:
        // Shift+Tab comes here as well and does nothing.
        if (!shift) b.insert_text(b.indent_unit());
        break;
      case K::Backspace: b.delete_backward(); break;
      case K::Delete: b.delete_forward(); break;
      case K::Home:
        if (key.ctrl) b.move_to_document_edge(false, shift);
        else b.move_to_line_start(shift);
        break;
      case K::End:
        if (key.ctrl) b.move_to_document_edge(true, shift);
        else b.move_to_line_end(shift);
        break;
      case K::PageUp:
        b.move_lines(-page, shift);
        move_editor_top(editor, -page);
        break;
      case K::PageDown:
        b.move_lines(page, shift);
        move_editor_top(editor, page);
        break;
      case K::Up: b.move_lines(-1, shift); break;
      case K::Down: b.move_lines(1, shift); break;
      case K::Left:
        if (key.ctrl) b.move_word(false, shift);
        else b.move_left(shift);
        break;
      case K::Right:
        if (key.ctrl) b.move_word(true, shift);
        else b.move_right(shift);
        break;
      case K::Char:
        if (auto c = typed_character(key)) {
          std::string text;
          append_utf8(text, *c);
          b.insert_text(text);
        }
        break;
      default: break;
    }
  }
  return {};
}

}  // namespace

Result<Editor> open_editor(const fs::path& path) {
  Result<TextFile> loaded = load_text_file(path);
  if (!loaded) return loaded.error();
  TextFile file = std::move(loaded).value();
  Editor editor;
  editor.buffer = EditBuffer(file.text, file.other_line_ends, screen_step);
  editor.path = path;
  editor.title = shown_file_name(path);
  editor.encoding = file.encoding;
  editor.crlf = file.crlf;
  // The stamp was loaded together with this text. save_editor passes it on as the state it expects
  // to find on disk.
  editor.disk_stamp = file.stamp;
  // The path and at most the first 8,192 characters decide the syntax, so a long file is not
  // copied whole for it.
  editor.highlighting = Highlighting(choose_syntax(path.native(), first_characters(file.text, 8'192)));
  editor.keys_hint = tr("editor.keys");
  // Each line keeps its own end, and a new one takes the title's: said
  // when the file opens.
  if (file.mixed_line_ends) editor.message = tr("editor.mixed_line_ends", {{"ending", file.crlf ? "CRLF" : "LF"}});
  return editor;
}

EditorAnswer handle_editor_key(Editor& editor, const KeyChord& key, std::optional<Action> action) {
  EditorAnswer answer;
  if (editor.question != EditorQuestion::None)
    answer = question_key(editor, key);
  else if (editor.prompt)
    answer = prompt_key(editor, key);
  else
    answer = editing_key(editor, key, action);
  // This stands after all three handlers because a Replace prompt changes the text just as typing
  // does. Without it, lines from the change on would keep highlighting made for the old text.
  if (auto changed = editor.buffer.take_first_changed_line()) editor.highlighting.forget_from_line(*changed);
  return answer;
}

void paste_into_editor(Editor& editor, std::string_view text) {
  // A paste is dropped while a question is open, so pasted letters don't answer it.
  if (editor.question != EditorQuestion::None) return;
  // Only the text before the first line break goes into the prompt. The cast to unsigned keeps the
  // bytes of non-ASCII characters, which as negative chars would fall below 0x20.
  if (editor.prompt) {
    // One line of text, as typed: no control characters.
    for (const char c : text.substr(0, text.find_first_of("\r\n")))
      if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7f) editor.prompt->input += c;
    return;
  }
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The "\r" of a "\r\n" pair is dropped and its "\n" copied on the next turn, while a lone "\r"
    // becomes "\n": "a\r\nb\rc" turns into "a\nb\nc".
    if (text[i] != '\r') lines += text[i];
    else if (i + 1 >= text.size() || text[i + 1] != '\n') lines += '\n';
  }
  editor.message.reset();
  editor.buffer.insert_text(lines);
  if (auto changed = editor.buffer.take_first_changed_line()) editor.highlighting.forget_from_line(*changed);
}

void wheel_editor(Editor& editor, std::ptrdiff_t lines) {
  move_editor_top(editor, lines);
  // The cursor comes along to the nearest line shown, by whole lines as
  // Up and Down move it, so that the frame keeps the lines scrolled to.
  EditBuffer& b = editor.buffer;
  const std::size_t line = b.cursor().line;
  // The index of the last line in view: a top of 10 with 20 rows gives 29, or 14 when the text has
  // only 15 lines.
  const std::size_t last_shown = std::min(editor.top + std::max<std::size_t>(editor.rows, 1), b.line_count()) - 1;
  if (line < editor.top) b.move_lines(static_cast<std::ptrdiff_t>(editor.top - line), false);
  else if (line > last_shown) b.move_lines(-static_cast<std::ptrdiff_t>(line - last_shown), false);
}

bool save_editor(Editor& editor, bool force) {
  // Every line with its own end, written as it is.
  const std::string text = editor.buffer.text_with_line_ends(line_end(editor.crlf), line_end(!editor.crlf));
  // A forced save expects no stamp, so it writes over whatever the file has become. It follows the
  // answer "o" to the question about a changed file.
  const std::optional<FileStamp> expected = force ? std::nullopt : std::optional(editor.disk_stamp);
  // The save's hidden temporary file is recorded like a copy's, so that a
  // save cut short leaves nothing after the next start.
  TempFolderRecording recording(register_temp_folder);
  SaveOutcome outcome = save_merged_side(editor.path, text, editor.encoding, false, expected);
  if (outcome.ok()) {
    // Without the new stamp, the next save would take this one for a change made elsewhere.
    editor.disk_stamp = outcome.stamp();
    editor.buffer.mark_saved();
    editor.message = tr("editor.saved", {{"name", editor.title}});
    return true;
  }
  if (outcome.failure().kind == SaveError::Kind::ChangedOnDisk) {
    struct stat st {};
    // The save reports a missing file as changed too, so stat tells the two apart. Only ENOENT
    // counts as gone; any other error of stat leads to the question about a changed file.
    const bool gone = ::stat(editor.path.c_str(), &st) != 0 && errno == ENOENT;
    editor.question = gone ? EditorQuestion::GoneFromDisk : EditorQuestion::ChangedOnDisk;
    return false;
  }
  editor.message = tr("editor.not_saved", {{"error", render(save_error(outcome.failure()))}});
  return false;
}

EditorAnswer copy_to_clipboard(Editor& editor, std::optional<std::string> text) {
  if (!text) return {};
  // Copied here and moved in the next line; the other way round, the editor's own clipboard would
  // get an emptied string.
  editor.clipboard = *text;
  return {EditorAnswer::Kind::Copy, std::move(*text)};
}

void find_in_editor(Editor& editor) {
  // Enter on an empty Find prompt comes back here and opens the prompt again; Esc leaves it.
  if (editor.search_text.empty()) {
    editor.prompt = EditorPrompt{EditorPrompt::Kind::Find, {}, std::nullopt};
    return;
  }
  if (!editor.buffer.select_next_match(editor.search_text))
    editor.message = tr("viewer.not_found", {{"text", editor.search_text}});
}

std::string editor_title(const Editor& editor) {
  std::string title = " " + editor.title + " · " +
                      (editor.highlighting.syntax ? editor.highlighting.syntax->name : tr("viewer.plain")) + " · " +
                      std::string(encoding_label(editor.encoding)) + " · " + (editor.crlf ? "CRLF" : "LF") + " · " +
                      tr_plural("viewer.lines", editor.buffer.line_count());
  if (editor.buffer.modified()) title += " · " + tr("editor.modified");
  return title + " ";
}

std::size_t editor_display_column(std::string_view line, std::size_t offset) {
  std::size_t column = 0;
  // Walks whole characters up to the byte offset and counts columns from 0: offset 3 in "aéb" lies
  // after two characters and gives column 2.
  for (std::size_t at = 0; at < offset && at < line.size();) column = column_after(column, term::decode_utf8(line, at));
  return column;
}

std::string editor_status_text(const Editor& editor) {
  // The order is that of the key handling: a question hides a prompt, and a prompt hides a
  // message. The cursor's position shows only when there is none of them.
  switch (editor.question) {
    case EditorQuestion::SaveBeforeClosing: return tr("editor.ask_close", {{"name", editor.title}});
    case EditorQuestion::ChangedOnDisk: return tr("editor.ask_changed", {{"name", editor.title}});
    case EditorQuestion::GoneFromDisk: return tr("editor.ask_gone", {{"name", editor.title}});
    case EditorQuestion::None: break;
  }
  if (editor.prompt) {
    switch (editor.prompt->kind) {
      case EditorPrompt::Kind::Find: return tr("viewer.search") + ": " + editor.prompt->input + "▏";
      case EditorPrompt::Kind::GoToLine: return tr("viewer.go_to_line") + ": " + editor.prompt->input + "▏";
      case EditorPrompt::Kind::Replace:
        if (!editor.prompt->find) return tr("editor.replace") + ": " + editor.prompt->input + "▏";
        return tr("editor.replace") + " " + *editor.prompt->find + " " + tr("editor.with") + ": " +
               editor.prompt->input + "▏";
    }
  }
  if (editor.message) return *editor.message;
  const TextPosition cursor = editor.buffer.cursor();
  const std::size_t column = editor_display_column(editor.buffer.lines()[cursor.line], cursor.offset);
  return tr("editor.at", {{"line", std::to_string(cursor.line + 1)}, {"col", std::to_string(column + 1)}});
}

std::string editor_status_text(const Editor& editor, std::size_t width) {
  std::string text = editor_status_text(editor);
  if (editor.question == EditorQuestion::None) return text;
  // Two rows, less what breaking them at word ends may leave unused; a name
  // no wider than half a row leaves little unused.
  const std::size_t room = 2 * width > 16 ? 2 * width - 16 : 0;
  const std::size_t shown = text_width(text);
  if (shown <= room) return text;
  // The width of the question without the name, which can't be shortened.
  const std::size_t around = shown - text_width(editor.title);
  // With a width of 40 the room is 64 columns. A question of 90 with a name of 50 has 40 around
  // it, which leaves 24 for the name, and half a row limits that to 20.
  const std::size_t name_room = std::min(room > around ? room - around : 0, width / 2);
  // An empty editor carries just the question and the name, which is all the text of a question
  // reads, so the buffer isn't copied.
  Editor shortened_name;
  shortened_name.question = editor.question;
  shortened_name.title = cut_middle_to_width(editor.title, std::max<std::size_t>(name_room, 8));
  return editor_status_text(shortened_name);
}

void scroll_editor_to_cursor(Editor& editor, std::size_t rows, std::size_t width) {
  editor.rows = std::max<std::size_t>(rows, 1);
  const TextPosition cursor = editor.buffer.cursor();
  if (cursor.line < editor.top) editor.top = cursor.line;
  // Scrolls only as far as needed: with 20 rows and a top of 10, a cursor on line index 50 gives a
  // top of 31 and stands on the last row.
  if (cursor.line >= editor.top + editor.rows) editor.top = cursor.line - editor.rows + 1;
  const std::size_t count = editor.buffer.line_count();
  // The last page stays full: 100 lines in 20 rows allow a top of at most 80. This can't hide the
  // cursor, as it only moves the top up to where the last line is still in view.
  editor.top = std::min(editor.top, count > editor.rows ? count - editor.rows : 0);
  const std::size_t x = editor_display_column(editor.buffer.lines()[cursor.line], cursor.offset);
  width = std::max<std::size_t>(width, 1);
  // Sideways moves leave 8 columns beyond the cursor where they can. In a width of 80, column 100
  // seen from 0 scrolls to 28, and column 20 seen from 50 scrolls back to 12. In a frame narrower
  // than 8 the sum would pass the cursor, so `x` is the limit: at width 5, column 20 gives 20 and
  // not 23.
  if (x < editor.column) editor.column = x > 8 ? x - 8 : 0;
  else if (x >= editor.column + width) editor.column = std::min(x, x + 8 > width ? x + 8 - width : 0);
}

}  // namespace quendral
