#pragma once
// EditBuffer: the text of the built-in editor while it is open: its lines,
// the cursor, the selection, the remembered column and the undo and redo
// history, with every editing, moving, finding and replacing operation the
// editor's keys run. It never touches a file; it is used on the run loop's
// thread only.
//
// A position is a line index and a byte offset into that line's UTF-8 text,
// always on a character boundary. Typed characters other than space, tab
// and line feed join into one undo group until something else happens.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct TextPosition {
  std::size_t line = 0;
  std::size_t offset = 0;
  auto operator<=>(const TextPosition&) const = default;
};

// One recorded change.
struct TextEdit {
  enum class Kind { Inserted, Deleted };
  std::string text;           // holds "\n" where the change crossed a line break
  TextPosition at;            // where it was inserted, or where the deleted text began
  TextPosition cursor_before;
  Kind kind = Kind::Inserted;
};

// The unit of one undo or redo.
using EditGroup = std::vector<TextEdit>;

class EditBuffer {
 public:
  // The lines of `text` split at every "\n" (a text ending in one has an
  // empty last line); the indent unit is a tab when more lines begin with a
  // tab than with two spaces, else four spaces.
  explicit EditBuffer(std::string_view text = {});

  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t line_count() const { return lines_.size(); }
  // The lines joined with "\n".
  std::string text() const;
  TextPosition cursor() const { return cursor_; }
  const std::optional<TextPosition>& anchor() const { return anchor_; }
  // The selected range, smaller end first; none when there is no anchor or
  // it stands on the cursor.
  std::optional<std::pair<TextPosition, TextPosition>> selection() const;
  // Characters before the cursor that a vertical move keeps.
  std::size_t remembered_column() const { return remembered_column_; }
  const std::string& indent_unit() const { return indent_unit_; }
  // Edits since the buffer was built or last saved: +1 for each, undone
  // groups subtracted, redone ones added back. Modified while not 0.
  std::int64_t unsaved_edits() const { return unsaved_; }
  bool modified() const { return unsaved_ != 0; }
  // The smallest line any change touched since the last call; cleared.
  std::optional<std::size_t> take_first_changed_line();

  // Moves; `extend` (Shift) grows the selection from an anchor set at the
  // cursor, otherwise the selection is dropped.
  void move_left(bool extend);
  void move_right(bool extend);
  void move_word(bool forward, bool extend);
  void move_lines(std::ptrdiff_t delta, bool extend);
  // To the end of the indentation, or to 0 when already there.
  void move_to_line_start(bool extend);
  void move_to_line_end(bool extend);
  void move_to_document_edge(bool to_end, bool extend);

  // Inserts text (which may hold "\n") at the cursor, replacing a
  // non-empty selection.
  void insert_text(std::string_view text);
  // A line break and the indentation of the cursor's line up to the cursor.
  void insert_newline_keep_indent();
  void delete_forward();
  void delete_backward();
  // The selected text, deleted as one undoable edit; none without a selection.
  std::optional<std::string> cut_selection();
  std::optional<std::string> selected_text() const;
  bool undo_edit();
  bool redo_edit();

  // Selects the next match of `search_text` (any letter case), from the
  // cursor or the selection's end, wrapping around once. False when there is none.
  bool select_next_match(std::string_view search_text);
  // Replaces every match as one undoable group; the number replaced.
  std::size_t replace_all_in_editor(std::string_view search_text, std::string_view replacement);

  // What the editor sets directly: select all; go to line n (1-based, 0
  // counts as 1, past the end the last line); a successful save.
  void select_all();
  void go_to_line(std::uint64_t n);
  void mark_saved();

 private:
  void before_move(bool extend);
  void place_cursor(TextPosition at);  // sets the remembered column too
  std::size_t column_of(TextPosition at) const;
  TextPosition position_before(TextPosition at) const;
  TextPosition position_after(TextPosition at) const;
  std::string text_between(TextPosition start, TextPosition end) const;
  TextPosition insert_at(TextPosition at, std::string_view text);
  std::string delete_range(TextPosition start, TextPosition end);
  void record_edit(TextEdit edit, bool join);
  void touch(std::size_t line);
  // Deletes the non-empty selection as one edit; drops an empty one. True
  // when text was deleted.
  bool delete_selection();
  std::vector<std::pair<TextPosition, TextPosition>> matches_in_line(std::size_t line,
                                                                     std::string_view lowered) const;

  std::optional<TextPosition> anchor_;
  std::optional<std::size_t> first_changed_;
  std::vector<std::string> lines_;
  std::string indent_unit_;
  std::vector<EditGroup> undo_;
  std::vector<EditGroup> redo_;
  TextPosition cursor_;
  std::size_t remembered_column_ = 0;
  std::int64_t unsaved_ = 0;
  bool typing_ = false;
};

// Where `text` ends when it is inserted at `at`.
TextPosition end_of_inserted(TextPosition at, std::string_view text);

}  // namespace quendral
