#pragma once
// Editor: the built-in editor of one text file of at most 16 MiB: typing,
// selection with Shift, cut, copy and paste, undo and redo, find, replace
// all, go to line, and saving back in the file's own encoding and line
// ends (each line its own), never over a file that changed on the disk
// unless the user says so.
// The text, cursor, selection and history are an EditBuffer (core/edit);
// this is the state around it, its keys, prompts and questions.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/viewer/highlight.h"
#include "core/base/result.h"
#include "core/config/action.h"
#include "core/config/key_chord.h"
#include "core/edit/edit_buffer.h"
#include "core/text/file_stamp.h"
#include "core/text/text_decoding.h"

namespace quendral {

struct EditorPrompt {
  enum class Kind { Find, Replace, GoToLine };
  Kind kind = Kind::Find;
  std::string input;                // what is typed: the find text, the with text, the line
  std::optional<std::string> find;  // Replace, once its find text was entered
};

// GoneFromDisk: a save found the file deleted since it was opened.
enum class EditorQuestion { None, SaveBeforeClosing, ChangedOnDisk, GoneFromDisk };

struct Editor {
  EditBuffer buffer;
  std::filesystem::path path;
  std::string title;
  TextEncoding encoding = TextEncoding::Utf8;
  bool crlf = false;
  FileStamp disk_stamp;
  Highlighting highlighting;
  std::size_t top = 0;
  std::size_t rows = 20;
  std::size_t column = 0;
  std::string search_text;
  std::string clipboard;
  std::string keys_hint;
  std::optional<std::string> message;
  std::optional<EditorPrompt> prompt;
  EditorQuestion question = EditorQuestion::None;
  // The question about the disk came from saving to close ("y"): saving
  // over the file then closes too.
  bool close_after_save = false;
};

// What the screen does after a key: stay, close, or put a text on the
// system clipboard and stay.
struct EditorAnswer {
  enum class Kind { Stay, Close, Copy };
  Kind kind = Kind::Stay;
  std::string text;
};

// Reads the file (load_text_file: refuses non-files, files over 16 MiB and
// binary files with their texts) and picks its syntax. Blocks on the file
// system for the read.
Result<Editor> open_editor(const std::filesystem::path& path);

// One key; `action` is what the key map gives it (the quit action's key
// closes like Esc).
EditorAnswer handle_editor_key(Editor& editor, const KeyChord& key, std::optional<Action> action);

// A paste: into an open prompt its first line; while a question is open
// nothing; otherwise the whole text at the cursor as one edit, every CR LF
// and every CR left a line break, tabs as they are.
void paste_into_editor(Editor& editor, std::string_view text);

// The mouse wheel: moves the first shown line by `lines` (down adds, up
// subtracts), kept between the first line and the last; a cursor left
// outside the lines shown then moves to the nearest of them (by whole
// lines, the selection dropped). Prompts and questions stay as they are.
void wheel_editor(Editor& editor, std::ptrdiff_t lines);

// Saves; `force` writes over a file that changed on the disk. True when the
// file was written; otherwise the message or the question says why.
bool save_editor(Editor& editor, bool force);

// Keeps a copied or cut text as the editor's clipboard and hands it on for
// the system clipboard.
EditorAnswer copy_to_clipboard(Editor& editor, std::optional<std::string> text);

// Selects the next match of the search text, or says it is not there; an
// empty search text opens the find prompt.
void find_in_editor(Editor& editor);

std::string editor_title(const Editor& editor);
std::string editor_status_text(const Editor& editor);
// The same for a status band `width` columns wide: a question whose file
// name would push its answer keys off two rows has the name shortened in
// its middle.
std::string editor_status_text(const Editor& editor, std::size_t width);

// Display columns of a line up to `offset`: tabs to the next multiple of 4,
// characters below U+00A0 one column, others their display width.
std::size_t editor_display_column(std::string_view line, std::size_t offset);

// Scrolls so that the cursor is in view in a text area of `rows` rows and
// `width` columns (called by the frame as it draws).
void scroll_editor_to_cursor(Editor& editor, std::size_t rows, std::size_t width);

}  // namespace quendral
