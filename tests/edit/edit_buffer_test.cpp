/*
 * Checks the text buffer of the editor without any screen. Text is held as lines, and a position
 * is a zero-based line with a byte offset into it. Edits go through the cursor or selection and
 * are recorded in groups, which undo and redo take back or repeat whole. A signed count of edits
 * since the last save moves with them, so many tests check text, cursor and count together.
 */
#include "core/edit/edit_buffer.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

void type(EditBuffer& b, std::string_view text) {
  // One insert per byte, as if typed, so that grouping takes place. This suits ASCII only: a
  // longer character would be split.
  for (char c : text) b.insert_text(std::string(1, c));
}

TEST(EditBufferTest, BuildingSplitsLinesAndPicksTheIndentUnit) {
  EditBuffer empty("");
  EXPECT_EQ(empty.line_count(), 1u);
  EditBuffer ended("a\nb\n");
  EXPECT_EQ(ended.lines(), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(ended.text(), "a\nb\n");
  // Two lines indented by tab outvote one by spaces. On a tie, as in the next case, the unit is
  // four spaces, even though the indented line has two.
  EXPECT_EQ(EditBuffer("\tx\n\ty\n  z\n").indent_unit(), "\t");
  EXPECT_EQ(EditBuffer("\tx\n  y\n").indent_unit(), "    ");
}

TEST(EditBufferTest, TypedWordsGroupAndUndoWordByWord) {
  EditBuffer b("");
  type(b, "ab cd");
  EXPECT_EQ(b.unsaved_edits(), 5);
  // The groups are "ab", the blank and "cd", so three undos empty the text and three redos restore
  // it. The count goes by characters: five typed, five edits.
  ASSERT_TRUE(b.undo_edit());
  EXPECT_EQ(b.text(), "ab ");
  ASSERT_TRUE(b.undo_edit());
  EXPECT_EQ(b.text(), "ab");
  ASSERT_TRUE(b.undo_edit());
  EXPECT_EQ(b.text(), "");
  EXPECT_FALSE(b.undo_edit());
  EXPECT_FALSE(b.modified());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(b.redo_edit());
  EXPECT_EQ(b.text(), "ab cd");
  EXPECT_EQ(b.cursor(), (TextPosition{0, 5}));
  EXPECT_FALSE(b.redo_edit());
}

TEST(EditBufferTest, TypingOverASelectionUndoesAsOneAndCountsBack) {
  EditBuffer b("word rest");
  for (int i = 0; i < 4; ++i) b.move_right(true);
  const std::int64_t before = b.unsaved_edits();
  type(b, "xy");
  EXPECT_EQ(b.text(), "xy rest");
  ASSERT_TRUE(b.undo_edit());
  EXPECT_EQ(b.text(), "word rest");
  // The removal of "word" and both typed letters form one group, so a single undo also brings the
  // count back.
  EXPECT_EQ(b.unsaved_edits(), before);

  // An empty selection is dropped, not extended over what is typed.
  EditBuffer e("abc");
  e.move_right(true);
  e.move_left(true);
  // Were the anchor kept at 0, typing x would select it and y would replace it, leaving "yabc".
  type(e, "xy");
  EXPECT_EQ(e.text(), "xyabc");
}

TEST(EditBufferTest, DeletingAtTheEdgesChangesNothingAndJoiningRecordsTheBreak) {
  EditBuffer b("one\ntwo\nthree");
  b.delete_backward();
  b.move_to_document_edge(true, false);
  b.delete_forward();
  EXPECT_EQ(b.unsaved_edits(), 0);

  b.go_to_line(3);
  b.delete_backward();
  EXPECT_EQ(b.lines(), (std::vector<std::string>{"one", "twothree"}));
  ASSERT_TRUE(b.undo_edit());
  EXPECT_EQ(b.lines(), (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(b.cursor(), (TextPosition{2, 0}));
}

TEST(EditBufferTest, RedoIsEmptiedByANewEditButNotByAMove) {
  EditBuffer b("");
  type(b, "a ");
  // Undo takes back just the blank, which is its own group. Moving the cursor is no edit, so the
  // redo survives it; typing z starts a new history and drops it.
  ASSERT_TRUE(b.undo_edit());
  b.move_left(false);
  ASSERT_TRUE(b.redo_edit());
  ASSERT_TRUE(b.undo_edit());
  type(b, "z");
  EXPECT_FALSE(b.redo_edit());
}

TEST(EditBufferTest, SavingResetsTheCountAndUndoingPastItMarksModifiedAgain) {
  EditBuffer b("");
  type(b, "abc");
  b.mark_saved();
  EXPECT_FALSE(b.modified());
  ASSERT_TRUE(b.undo_edit());
  // The count is signed: undoing three saved letters gives -3, and redo returns to 0. A count that
  // stopped at 0 would end at 3 and report saved text as modified.
  EXPECT_EQ(b.unsaved_edits(), -3);
  ASSERT_TRUE(b.redo_edit());
  EXPECT_EQ(b.unsaved_edits(), 0);
}

TEST(EditBufferTest, VerticalMovesKeepTheRememberedColumn) {
  EditBuffer b("0123456789ab\nxyz\n01234567890123456789");
  for (int i = 0; i < 10; ++i) b.move_right(false);
  b.move_lines(1, false);
  EXPECT_EQ(b.cursor(), (TextPosition{1, 3}));
  b.move_lines(1, false);
  EXPECT_EQ(b.cursor(), (TextPosition{2, 10}));
  b.move_lines(-1, false);
  // The short line clips column 10 to 3 without forgetting it. A sideways move does replace it:
  // left from 3 remembers 2, so the next move down lands on 2.
  b.move_left(false);
  b.move_lines(1, false);
  EXPECT_EQ(b.cursor(), (TextPosition{2, 2}));
  // Columns count characters, not bytes.
  EditBuffer wide("äöü\nabcdef");
  // The line end is byte 6 but column 3, and column 3 is what carries over to the ASCII line.
  wide.move_to_line_end(false);
  wide.move_lines(1, false);
  EXPECT_EQ(wide.cursor(), (TextPosition{1, 3}));
}

TEST(EditBufferTest, WordMovesSkipPunctuationAndCrossLines) {
  EditBuffer b("foo_bar, baz\nnext");
  b.move_word(true, false);
  // The underscore belongs to the word, so the first stop is 7. The next move passes ", " and ends
  // after baz at 12; moving back stops at word starts instead, at 9.
  EXPECT_EQ(b.cursor(), (TextPosition{0, 7}));
  b.move_word(true, false);
  EXPECT_EQ(b.cursor(), (TextPosition{0, 12}));
  b.move_word(true, false);
  EXPECT_EQ(b.cursor(), (TextPosition{1, 0}));
  b.move_word(false, false);
  EXPECT_EQ(b.cursor(), (TextPosition{0, 12}));
  b.move_word(false, false);
  EXPECT_EQ(b.cursor(), (TextPosition{0, 9}));
  // Letters of any script and digits make words.
  EditBuffer greek("λόγος2 x");
  greek.move_word(true, false);
  EXPECT_EQ(greek.cursor(), (TextPosition{0, std::string("λόγος2").size()}));
}

TEST(EditBufferTest, HomeTogglesBetweenIndentationAndTheLineStart) {
  EditBuffer b("    word");
  for (int i = 0; i < 7; ++i) b.move_right(false);
  b.move_to_line_start(false);
  EXPECT_EQ(b.cursor().offset, 4u);
  b.move_to_line_start(false);
  EXPECT_EQ(b.cursor().offset, 0u);
  b.move_to_line_start(false);
  EXPECT_EQ(b.cursor().offset, 4u);
}

TEST(EditBufferTest, NewlineKeepsTheIndentationBeforeTheCursor) {
  EditBuffer b("\t\tword");
  b.move_right(false);
  // Only the one tab before the cursor is copied. The rest of the line brings its own tab along,
  // giving two; copying the full indentation would give three.
  b.insert_newline_keep_indent();
  EXPECT_EQ(b.lines(), (std::vector<std::string>{"\t", "\t\tword"}));
  EditBuffer after("\t\tword");
  after.move_to_line_end(false);
  after.insert_newline_keep_indent();
  EXPECT_EQ(after.lines(), (std::vector<std::string>{"\t\tword", "\t\t"}));
}

TEST(EditBufferTest, CutAndPasteRoundTripAcrossLines) {
  EditBuffer b("abc\ndef");
  b.move_right(false);
  // The selection runs from offset 1 of the first line to offset 1 of the second. The cut leaves
  // the cursor after "a", where the paste restores the text.
  b.move_lines(1, true);
  EXPECT_EQ(b.selected_text(), "bc\nd");
  const auto cut = b.cut_selection();
  EXPECT_EQ(b.text(), "aef");
  b.insert_text(*cut);
  EXPECT_EQ(b.text(), "abc\ndef");
  EditBuffer none("abc");
  EXPECT_FALSE(none.cut_selection());
  EXPECT_EQ(none.unsaved_edits(), 0);
}

TEST(EditBufferTest, FindIgnoresCaseByCharacterAndWrapsOnce) {
  EditBuffer b("straße\nSTRASSE x");
  // Case is compared one character to one, so ß does not match ss and the first hit is on the
  // second line.
  EXPECT_TRUE(b.select_next_match("strasse"));
  EXPECT_EQ(b.selection()->first, (TextPosition{1, 0}));
  EXPECT_FALSE(EditBuffer("straße").select_next_match("STRASSE"));
  EXPECT_FALSE(EditBuffer("\u0130").select_next_match("i"));  // only inside the expansion of İ
  EXPECT_TRUE(EditBuffer("\u01C5").select_next_match("\u01C6"));  // ǅ and ǆ

  // The only match before the cursor on its line is found last, after wrapping.
  EditBuffer w("ab x ab");
  w.move_to_line_end(false);
  // The search starts at offset 7, past the match at 5, so it wraps and meets the one at 0 first.
  ASSERT_TRUE(w.select_next_match("ab"));
  EXPECT_EQ(w.selection()->first, (TextPosition{0, 0}));
  // A match at the cursor is found at once; the selected one is passed over.
  ASSERT_TRUE(w.select_next_match("ab"));
  EXPECT_EQ(w.selection()->first, (TextPosition{0, 5}));
}

TEST(EditBufferTest, ReplaceAllIsOneGroupThatUndoes) {
  EditBuffer b("banana");
  // Inserted text is not searched again; otherwise the new a's would match without end.
  EXPECT_EQ(b.replace_all_in_editor("a", "aa"), 3u);
  EXPECT_EQ(b.text(), "baanaanaa");
  // The group holds the changed lines before and after, two edits however
  // many matches there were.
  EXPECT_EQ(b.unsaved_edits(), 2);
  ASSERT_TRUE(b.undo_edit());
  EXPECT_EQ(b.text(), "banana");
  EXPECT_EQ(b.unsaved_edits(), 0);
  ASSERT_TRUE(b.redo_edit());
  EXPECT_EQ(b.text(), "baanaanaa");

  // Matches on several lines, lines left alone around them, and a
  // replacement that breaks lines: undo and redo give each text back.
  EditBuffer lines("top\nan a\nmid\nA end\nfin");
  EXPECT_EQ(lines.replace_all_in_editor("a", "x\ny"), 3u);
  EXPECT_EQ(lines.text(), "top\nx\nyn x\ny\nmid\nx\ny end\nfin");
  ASSERT_TRUE(lines.undo_edit());
  EXPECT_EQ(lines.text(), "top\nan a\nmid\nA end\nfin");
  ASSERT_TRUE(lines.redo_edit());
  EXPECT_EQ(lines.text(), "top\nx\nyn x\ny\nmid\nx\ny end\nfin");

  EditBuffer kept("abc ");
  type(kept, "x");
  ASSERT_TRUE(kept.undo_edit());
  EXPECT_EQ(kept.replace_all_in_editor("zz", "y"), 0u);
  EXPECT_TRUE(kept.redo_edit());  // no match leaves the redo stack as it was
}

TEST(EditBufferTest, FirstChangedLineIsTakenOnce) {
  EditBuffer b("a\nb\nc");
  b.go_to_line(3);
  b.insert_text("x");
  b.go_to_line(2);
  b.delete_forward();
  // The edits touch index 2 and then index 1, and the lowest is reported, not the earliest made.
  // Taking the value clears it.
  EXPECT_EQ(b.take_first_changed_line(), 1u);
  EXPECT_FALSE(b.take_first_changed_line());
}

}  // namespace
}  // namespace quendral
