#include "app/editor/editor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;
using K = ChordKey::Kind;

KeyChord ctrl(char32_t c) { return KeyChord{ChordKey::ch(c), true, false, false}; }
KeyChord key(K kind, bool shift = false) { return KeyChord{ChordKey::named(kind), false, false, shift}; }
KeyChord letter(char32_t c) { return KeyChord{ChordKey::ch(c)}; }

class EditorTest : public ::testing::Test {
 protected:
  Editor open(const std::string& name, const std::string& bytes) {
    path = dir / name;
    write_file(path, bytes);
    Result<Editor> e = open_editor(path);
    if (!e) throw std::runtime_error(e.error().debug_text());
    return std::move(e).value();
  }
  EditorAnswer press(Editor& e, const KeyChord& k) { return handle_editor_key(e, k, std::nullopt); }
  void type(Editor& e, std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
      const unsigned char lead = static_cast<unsigned char>(text[at]);
      const std::size_t n = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      char32_t c = n == 1 ? lead : lead & (0x7F >> n);
      for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(text[at + k]) & 0x3F);
      press(e, letter(c));
      at += n;
    }
  }
  ScratchDir dir;
  fs::path path;
};

TEST_F(EditorTest, UTF16WithCRLFIsSavedAsItCame) {
  Editor e = open("wide.txt", std::string("\xFF\xFEo\0n\0e\0\r\0\n\0t\0w\0o\0", 18));
  EXPECT_EQ(e.buffer.lines(), (std::vector<std::string>{"one", "two"}));
  type(e, "x");
  EXPECT_EQ(editor_title(e), " wide.txt · plain text · UTF-16 LE · CRLF · 2 lines · modified ");
  press(e, ctrl(U's'));
  EXPECT_EQ(editor_status_text(e), "Saved wide.txt");
  EXPECT_EQ(read_file(path), std::string("\xFF\xFEx\0o\0n\0e\0\r\0\n\0t\0w\0o\0", 20));
  EXPECT_EQ(editor_title(e), " wide.txt · plain text · UTF-16 LE · CRLF · 2 lines ");
}

// A file of mixed line ends is saved with every line's own end, whatever
// was edited around it; the line breaks typed take the title's line end,
// and undoing a deletion brings back the ends it took. A lone CR stays
// inside its line.
TEST_F(EditorTest, MixedLineEndsAreKeptLineByLine) {
  struct Case {
    std::string bytes;
    std::vector<KeyChord> keys;
    std::string status;  // on opening
    std::string saved;
  };
  const KeyChord end_of_text{ChordKey::named(K::End), true, false, false};
  const KeyChord down = key(K::Down), shift_down = key(K::Down, true), enter = key(K::Enter), x = letter(U'x');
  const Case cases[] = {
      {"lf line\ncrlf line\r\nlf again\n", {end_of_text, x},
       "The lines end in both CRLF and LF: each keeps its own, new lines end in LF.",
       "lf line\ncrlf line\r\nlf again\nx"},
      {"a\r\nb\r\nc\nd\r\n", {x}, "The lines end in both CRLF and LF: each keeps its own, new lines end in CRLF.",
       "xa\r\nb\r\nc\nd\r\n"},
      // Enter at the end of a line, or inside it.
      {"a\nb\r\nc\n", {down, key(K::End), enter, x}, "", "a\nb\r\nx\nc\n"},
      {"a\nbb\r\nc\n", {down, key(K::Right), enter}, "", "a\nb\nb\r\nc\n"},
      // Joining two lines keeps the end of the one that goes on.
      {"a\r\nb\nc\r\nd\r\n", {down, key(K::End), key(K::Delete)}, "", "a\r\nbc\r\nd\r\n"},
      {"a\r\n\nc\r\nd\r\n", {key(K::End), key(K::Delete)}, "", "a\r\nc\r\nd\r\n"},
      // A deletion across ends, and undone.
      {"a\nb\r\nc\nd\n", {shift_down, shift_down, key(K::Delete), ctrl(U'z')}, "", "a\nb\r\nc\nd\n"},
      {"a\nb\r\nc\nd\n", {shift_down, shift_down, key(K::Delete)}, "", "c\nd\n"},
      {"a\r\nb\nc\n", {x}, "", "xa\r\nb\nc\n"},
      {"a\r\nb\r\n", {x}, "Line 1, column 1", "xa\r\nb\r\n"},
      {"a\nb\rc\n", {x}, "Line 1, column 1", "xa\nb\rc\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    Editor e = open("mixed.txt", c.bytes);
    if (!c.status.empty()) {
      EXPECT_EQ(editor_status_text(e), c.status);
    }
    for (const KeyChord& k : c.keys) press(e, k);
    press(e, KeyChord{ChordKey::f(2)});
    EXPECT_EQ(read_file(path), c.saved);
  }
}

TEST_F(EditorTest, ACharacterTheEncodingLacksIsNotSavedAndNothingIsWritten) {
  Editor e = open("latin.txt", "caf\xe9\n");
  type(e, "中");
  press(e, ctrl(U's'));
  EXPECT_EQ(editor_status_text(e),
            "Not saved: The file is in Windows-1252, which has no 中: take it out, or save the file in UTF-8 with your "
            "own editor.");
  EXPECT_EQ(read_file(path), "caf\xe9\n");
  EXPECT_TRUE(e.buffer.modified());
}

// A stray byte in a UTF-8 file: read as UTF-8, as the viewer reads it, and
// written back byte for byte around the new text.
TEST_F(EditorTest, UTF8WithAStrayByteIsEditedAsUTF8AndTheByteKept) {
  std::string bytes;
  for (int i = 0; i < 50; ++i) bytes += "Привет, мир! Строка текста.\n";
  bytes += "stray \xFF byte\n";
  Editor e = open("ru.txt", bytes);
  EXPECT_EQ(e.buffer.lines().front(), "Привет, мир! Строка текста.");
  EXPECT_EQ(editor_title(e), " ru.txt · plain text · UTF-8 · LF · 52 lines ");
  type(e, "Ж");
  press(e, KeyChord{ChordKey::f(2)});
  EXPECT_EQ(editor_status_text(e), "Saved ru.txt");
  EXPECT_EQ(read_file(path), "Ж" + bytes);
}

TEST_F(EditorTest, AFileChangedOnTheDiskAsksBeforeItIsWrittenOver) {
  Editor e = open("notes.txt", "mine\n");
  type(e, "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_file(path, "theirs, longer\n");
  press(e, KeyChord{ChordKey::f(2)});
  EXPECT_EQ(e.question, EditorQuestion::ChangedOnDisk);
  EXPECT_EQ(editor_status_text(e),
            "notes.txt changed on the disk since it was opened. o save over it · r read it again (your changes are "
            "lost) · Esc back");
  EXPECT_EQ(read_file(path), "theirs, longer\n");
  press(e, letter(U'q'));  // other keys leave the question open
  EXPECT_EQ(e.question, EditorQuestion::ChangedOnDisk);
  press(e, letter(U'r'));
  EXPECT_EQ(e.buffer.text(), "theirs, longer\n");
  EXPECT_EQ(editor_status_text(e), "Read again from the disk.");

  type(e, "y");
  write_file(path, "again\n");
  press(e, ctrl(U's'));
  press(e, letter(U'o'));
  EXPECT_EQ(read_file(path), "ytheirs, longer\n");
}

TEST_F(EditorTest, ClosingAsksOnlyWithChanges) {
  Editor e = open("a.txt", "a");
  EXPECT_EQ(press(e, key(K::Esc)).kind, EditorAnswer::Kind::Close);
  type(e, "b");
  EXPECT_EQ(press(e, key(K::Esc)).kind, EditorAnswer::Kind::Stay);
  EXPECT_EQ(e.question, EditorQuestion::SaveBeforeClosing);
  EXPECT_EQ(press(e, key(K::Esc)).kind, EditorAnswer::Kind::Stay);
  EXPECT_EQ(e.question, EditorQuestion::None);
  EXPECT_EQ(handle_editor_key(e, KeyChord{ChordKey::f(10)}, Action::Quit).kind, EditorAnswer::Kind::Stay);
  EXPECT_EQ(press(e, letter(U'n')).kind, EditorAnswer::Kind::Close);
  EXPECT_EQ(read_file(path), "a");

  Editor y = open("b.txt", "a");
  type(y, "b");
  press(y, key(K::Esc));
  EXPECT_EQ(press(y, letter(U'y')).kind, EditorAnswer::Kind::Close);
  EXPECT_EQ(read_file(path), "ba");
}

// Closing with "y" means save and close: when the save first asks about a
// change on the disk, saving over it still closes; Esc there goes back to
// editing.
TEST_F(EditorTest, SavingOverAChangedFileAfterYesCloses) {
  Editor e = open("c.txt", "mine\n");
  type(e, "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_file(path, "theirs, longer\n");
  press(e, key(K::Esc));
  EXPECT_EQ(press(e, letter(U'y')).kind, EditorAnswer::Kind::Stay);
  ASSERT_EQ(e.question, EditorQuestion::ChangedOnDisk);
  EXPECT_EQ(press(e, letter(U'o')).kind, EditorAnswer::Kind::Close);
  EXPECT_EQ(read_file(path), "xmine\n");

  Editor back = open("d.txt", "mine\n");
  type(back, "x");
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  write_file(path, "theirs, longer\n");
  press(back, key(K::Esc));
  press(back, letter(U'y'));
  EXPECT_EQ(press(back, key(K::Esc)).kind, EditorAnswer::Kind::Stay);
  EXPECT_EQ(back.question, EditorQuestion::None);
  // A later save over the file is no close.
  press(back, ctrl(U's'));
  EXPECT_EQ(press(back, letter(U'o')).kind, EditorAnswer::Kind::Stay);
  EXPECT_EQ(read_file(path), "xmine\n");
}

// The file deleted while it is edited: saving says it is gone, "o" writes
// it again, and it cannot be read again.
TEST_F(EditorTest, AFileDeletedOnTheDiskIsSaidToBeGone) {
  Editor e = open("sel.txt", "mine\n");
  type(e, "x");
  fs::remove(path);
  press(e, KeyChord{ChordKey::f(2)});
  ASSERT_NE(e.question, EditorQuestion::None);
  EXPECT_EQ(editor_status_text(e), "sel.txt is no longer on the disk. o save it again · Esc back");
  press(e, letter(U'r'));
  EXPECT_EQ(e.question, EditorQuestion::None);
  EXPECT_EQ(editor_status_text(e), "sel.txt was deleted from the disk, so it cannot be read again.");
  EXPECT_EQ(e.buffer.lines()[0], "xmine");
  press(e, ctrl(U's'));
  EXPECT_EQ(press(e, letter(U'o')).kind, EditorAnswer::Kind::Stay);
  EXPECT_EQ(read_file(path), "xmine\n");
  EXPECT_FALSE(e.buffer.modified());
}

// A control character in the name shows as its picture, in the title and
// the questions alike.
TEST_F(EditorTest, ControlCharactersInTheNameShowAsPictures) {
  Editor e = open("new\nline.txt", "a");
  EXPECT_TRUE(editor_title(e).starts_with(" new\u240Aline.txt · "));
  type(e, "b");
  press(e, key(K::Esc));
  EXPECT_TRUE(editor_status_text(e).starts_with("Save the changes to new\u240Aline.txt? "));
}

TEST_F(EditorTest, GoToLineTakesAPlusAndZeroAndIgnoresTheRest) {
  std::string text;
  for (int i = 1; i <= 40; ++i) text += std::to_string(i) + "\n";
  Editor e = open("lines.txt", text);
  e.rows = 30;
  struct Case {
    const char* input;
    std::size_t line;
  };
  for (const Case& c : {Case{"+12", 11}, Case{"0", 0}, Case{" 99 ", 40}}) {
    press(e, ctrl(U'g'));
    type(e, c.input);
    press(e, key(K::Enter));
    EXPECT_EQ(e.buffer.cursor().line, c.line) << c.input;
    EXPECT_EQ(editor_status_text(e), "Line " + std::to_string(c.line + 1) + ", column 1");
  }
  EXPECT_EQ(e.top, 30u);
  // What is no line number says so, and the cursor stays.
  for (const char* input : {"x", "-3", "abc", "1e3", "0x100", "2:4", "99999999999999999999999"}) {
    press(e, ctrl(U'g'));
    type(e, input);
    press(e, key(K::Enter));
    EXPECT_EQ(e.buffer.cursor().line, 40u) << input;
    EXPECT_FALSE(e.prompt);
    EXPECT_EQ(editor_status_text(e), "Not a line number: " + std::string(input) + ". The lines go from 1 to 41.");
  }
}

// Up and Down keep the screen column: over wide characters the cursor
// lands at the boundary at or before it, and a column inside a wide
// character is remembered for the next line.
TEST_F(EditorTest, VerticalMovesKeepTheScreenColumn) {
  Editor e = open("wide.txt", "中文中文中文xyz\nabcdefghijklmnop\n\ta\n");
  press(e, key(K::Down));
  for (int i = 0; i < 8; ++i) press(e, key(K::Right));
  press(e, key(K::Up));
  EXPECT_EQ(e.buffer.cursor(), (TextPosition{0, 12}));  // after four wide characters
  EXPECT_EQ(editor_status_text(e), "Line 1, column 9");
  press(e, key(K::Down));
  EXPECT_EQ(e.buffer.cursor(), (TextPosition{1, 8}));
  press(e, key(K::Right));
  press(e, key(K::Up));  // column 9 is inside the fifth wide character
  EXPECT_EQ(e.buffer.cursor(), (TextPosition{0, 12}));
  press(e, key(K::Down));
  EXPECT_EQ(e.buffer.cursor(), (TextPosition{1, 9}));
  press(e, key(K::Down));  // a tab takes columns 0 to 3
  EXPECT_EQ(e.buffer.cursor(), (TextPosition{2, 2}));
  press(e, key(K::Up));
  EXPECT_EQ(e.buffer.cursor(), (TextPosition{1, 9}));
}

// A letter and its combining mark are one character to the cursor: moved
// over, typed beside and deleted whole.
TEST_F(EditorTest, TheCursorStepsOverWholeCharacters) {
  const std::string e_acute = "e\xcc\x81";
  Editor e = open("marks.txt", e_acute + e_acute + " end");
  press(e, key(K::Right));
  EXPECT_EQ(e.buffer.cursor().offset, 3u);
  EXPECT_EQ(editor_status_text(e), "Line 1, column 2");
  type(e, "x");
  EXPECT_EQ(e.buffer.lines()[0], e_acute + "x" + e_acute + " end");
  press(e, key(K::Delete));
  EXPECT_EQ(e.buffer.lines()[0], e_acute + "x end");
  press(e, key(K::Backspace));
  press(e, key(K::Backspace));
  EXPECT_EQ(e.buffer.lines()[0], " end");
  press(e, ctrl(U'z'));
  press(e, ctrl(U'z'));
  press(e, ctrl(U'z'));
  EXPECT_EQ(e.buffer.lines()[0], e_acute + "x" + e_acute + " end");
  press(e, key(K::End));
  for (int i = 0; i < 5; ++i) press(e, key(K::Left));
  EXPECT_EQ(e.buffer.cursor().offset, 4u);  // before the second é, after the x
  press(e, key(K::Left, true));
  EXPECT_EQ(e.buffer.selected_text(), "x");
}

TEST_F(EditorTest, ReplaceAndFindReport) {
  Editor e = open("fruit.txt", "banana\n");
  press(e, ctrl(U'r'));
  type(e, "zz");
  EXPECT_EQ(editor_status_text(e), "Replace: zz▏");
  press(e, key(K::Enter));
  type(e, "y");
  EXPECT_EQ(editor_status_text(e), "Replace zz with: y▏");
  press(e, key(K::Enter));
  EXPECT_EQ(editor_status_text(e), "Not found: zz");

  press(e, ctrl(U'r'));
  type(e, "A");
  press(e, key(K::Enter));
  type(e, "aa");
  press(e, key(K::Enter));
  EXPECT_EQ(editor_status_text(e), "Replaced 3 times");
  EXPECT_EQ(e.buffer.text(), "baanaanaa\n");

  press(e, KeyChord{ChordKey::f(7), false, false, true});  // Shift+F7: the next "A"
  EXPECT_TRUE(e.buffer.selection());
  press(e, ctrl(U'z'));
  EXPECT_EQ(e.buffer.text(), "banana\n");
  press(e, ctrl(U'z'));
  EXPECT_EQ(editor_status_text(e), "Nothing to undo");
}

TEST_F(EditorTest, CopyCutAndPaste) {
  Editor e = open("c.txt", "hello world");
  EXPECT_EQ(press(e, ctrl(U'c')).kind, EditorAnswer::Kind::Stay);  // nothing selected
  for (int i = 0; i < 5; ++i) press(e, key(K::Right, true));
  const EditorAnswer cut = press(e, ctrl(U'x'));
  EXPECT_EQ(cut.kind, EditorAnswer::Kind::Copy);
  EXPECT_EQ(cut.text, "hello");
  EXPECT_EQ(e.buffer.text(), " world");
  press(e, ctrl(U'v'));
  EXPECT_EQ(e.buffer.text(), "hello world");
}

TEST_F(EditorTest, TabInsertsTheIndentUnitAndColumnsCountDisplayWidth) {
  Editor tabs = open("t.c", "\tint a;\n\tint b;\n  c;\n");
  press(tabs, key(K::Tab));
  type(tabs, "a");
  EXPECT_EQ(editor_status_text(tabs), "Line 1, column 6");
  Editor spaces = open("s.c", "x\n");
  press(spaces, key(K::Tab));
  EXPECT_EQ(spaces.buffer.lines()[0], "    x");
  EXPECT_EQ(editor_display_column("中\tx", std::string("中\t").size()), 4u);
  EXPECT_EQ(editor_display_column("中a", std::string("中a").size()), 3u);
}

TEST_F(EditorTest, ScrollingKeepsTheCursorInView) {
  Editor e = open("wide.txt", std::string(200, 'x') + "\n" + std::string(50, '\n'));
  auto at_column = [&](std::size_t col) {
    e.buffer.go_to_line(1);
    for (std::size_t i = 0; i < col; ++i) e.buffer.move_right(false);
    scroll_editor_to_cursor(e, 20, 80);
    return e.column;
  };
  EXPECT_EQ(at_column(200), 128u);
  EXPECT_EQ(at_column(150), 128u);
  EXPECT_EQ(at_column(100), 92u);
  EXPECT_EQ(at_column(10), 2u);

  e.buffer.go_to_line(25);
  scroll_editor_to_cursor(e, 20, 80);
  EXPECT_EQ(e.top, 5u);
  e.buffer.go_to_line(26);
  scroll_editor_to_cursor(e, 20, 80);
  EXPECT_EQ(e.top, 6u);  // one line below the last row scrolls by one
  e.buffer.go_to_line(52);
  scroll_editor_to_cursor(e, 20, 80);
  EXPECT_EQ(e.top, 32u);  // the last line on the last row
}

TEST_F(EditorTest, RefusalsComeFromTheTextLoader) {
  write_file(dir / "zero.bin", std::string("a\0b", 3));
  Result<Editor> binary = open_editor(dir / "zero.bin");
  ASSERT_FALSE(binary.ok());
  Result<Editor> folder = open_editor(dir.path());
  ASSERT_FALSE(folder.ok());
}

}  // namespace
}  // namespace quendral
