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
//
// Each line may end in the other line end than the text's main one (a file
// of CR LF and LF lines): the buffer keeps which, through every edit. A
// line break typed or pasted ends in the main one; a line that is split
// keeps its end on the part that goes on to it (on the first part when the
// split is at its end); two lines joined keep the end of the second (of
// the first when the second was empty); undo brings back the ends a
// deletion took.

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

// One step of the cursor along a line: where the character that begins at
// `at` ends, and the display column after it when `column` is the one
// before it. The editor hands its own (grapheme clusters, such as a letter
// with its combining marks, as wide as the terminal shows them); the
// buffer's own walk takes code points of one column each. The cursor moves,
// deletes and stands between these characters only.
struct LineStep {
  std::size_t end = 0;
  std::size_t column = 0;
};
using LineWalk = LineStep (*)(std::string_view line, std::size_t at, std::size_t column);
LineStep code_point_step(std::string_view line, std::size_t at, std::size_t column);

// One recorded change.
struct TextEdit {
  enum class Kind { Inserted, Deleted };
  std::string text;           // holds "\n" where the change crossed a line break
  TextPosition at;            // where it was inserted, or where the deleted text began
  TextPosition cursor_before;
  Kind kind = Kind::Inserted;
  // For a text that spans lines of a buffer with other line ends: whether
  // each line it spans (one more than its line breaks) ends in the other
  // end, as they were; empty: by the rules above.
  std::vector<bool> other_ends;
};

// The unit of one undo or redo.
using EditGroup = std::vector<TextEdit>;

class EditBuffer {
 public:
  // The lines of `text` split at every "\n" (a text ending in one has an
  // empty last line); the indent unit is a tab when more lines begin with a
  // tab than with two spaces, else four spaces.
  // `other_ends` names the lines (from 0, in order) that end in the other
  // line end.
  explicit EditBuffer(std::string_view text = {}, const std::vector<std::size_t>& other_ends = {},
                      LineWalk walk = code_point_step);

  const std::vector<std::string>& lines() const { return lines_; }
  std::size_t line_count() const { return lines_.size(); }
  // The lines joined with "\n".
  std::string text() const;
  // The lines joined with their own line ends: `main_end`, or `other_end`
  // for the lines that end in the other one.
  std::string text_with_line_ends(std::string_view main_end, std::string_view other_end) const;
  TextPosition cursor() const { return cursor_; }
  const std::optional<TextPosition>& anchor() const { return anchor_; }
  // The selected range, smaller end first; none when there is no anchor or
  // it stands on the cursor.
  std::optional<std::pair<TextPosition, TextPosition>> selection() const;
  // The display column of the cursor that a vertical move keeps: it lands
  // on the last character boundary at or before it.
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
  // The start of the character that ends at `at` (above 0) on `line`.
  std::size_t start_before(std::string_view line, std::size_t at) const;
  TextPosition position_after(TextPosition at) const;
  std::string text_between(TextPosition start, TextPosition end) const;
  // `ends`: the other-end flags of the lines the text makes (as a deletion
  // recorded them); empty: by the rules.
  TextPosition insert_at(TextPosition at, std::string_view text, const std::vector<bool>& ends = {});
  // The flags of the lines the range spans go to `ends` when it is given.
  std::string delete_range(TextPosition start, TextPosition end, std::vector<bool>* ends = nullptr);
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
  // A flag per line, set where it ends in the other line end; empty while
  // every line ends in the main one.
  std::vector<bool> other_end_;
  std::string indent_unit_;
  std::vector<EditGroup> undo_;
  std::vector<EditGroup> redo_;
  TextPosition cursor_;
  std::size_t remembered_column_ = 0;
  LineWalk walk_ = code_point_step;
  std::int64_t unsaved_ = 0;
  bool typing_ = false;
};

// Where `text` ends when it is inserted at `at`.
TextPosition end_of_inserted(TextPosition at, std::string_view text);

}  // namespace quendral
