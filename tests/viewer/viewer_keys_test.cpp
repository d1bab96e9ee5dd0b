#include "app/viewer/viewer_keys.h"

#include <gtest/gtest.h>

#include "app/viewer/viewer.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/viewer/viewer_test_support.h"

namespace quendral {
namespace {

using K = ChordKey::Kind;
using Answer = ViewerKeyAnswer;

KeyChord named_key(K kind) { return KeyChord{ChordKey::named(kind)}; }
KeyChord typed_key(char32_t c) { return KeyChord{ChordKey::ch(c)}; }

class ViewerKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string text;
    for (int i = 1; i <= 50; ++i) text += "line " + std::to_string(i) + "\n";
    testing::write_file(dir / "f.txt", text);
    viewer = testing::open_now(dir / "f.txt");
    viewer.rows = 10;
  }
  Answer press(const KeyChord& key, std::optional<Action> action = std::nullopt) {
    return handle_viewer_key(viewer, key, action);
  }
  void go_to(const std::string& typed_text) {
    press(typed_key(U'g'));
    for (char c : typed_text) press(typed_key(static_cast<char32_t>(c)));
    press(named_key(K::Enter));
  }
  testing::ScratchDir dir;
  Viewer viewer;
};

TEST_F(ViewerKeysTest, MovesStayWithinTheLinesKnown) {
  press(named_key(K::PageDown));
  EXPECT_EQ(viewer.top, 10u);
  press(typed_key(U' '));
  EXPECT_EQ(viewer.top, 20u);
  press(named_key(K::Up));
  EXPECT_EQ(viewer.top, 19u);
  for (int i = 0; i < 10; ++i) press(named_key(K::PageDown));
  EXPECT_EQ(viewer.top, 49u);
  press(named_key(K::End));
  EXPECT_EQ(viewer.top, 40u);
  press(named_key(K::Home));
  EXPECT_EQ(viewer.top, 0u);
  press(named_key(K::PageUp));
  EXPECT_EQ(viewer.top, 0u);
}

// End on a file the loader has not read yet: the last lines show at once,
// read back from the file's end without their numbers; the moves read
// further back; once the loader is done the view has the numbers of the
// lines it shows.
TEST_F(ViewerKeysTest, EndShowsTheLastLinesBeforeTheyAreCounted) {
  std::string text;
  for (int i = 1; i <= 50'000; ++i) text += "row " + std::to_string(i) + "\n";
  testing::write_file(dir / "big.log", text);
  testing::HeldLoaders held;
  Result<Viewer> opened = open_viewer(dir / "big.log", "F4", "F3", held.start());
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  v.rows = 10;
  handle_viewer_key(v, named_key(K::End), std::nullopt);
  testing::answer_end(held, v);
  ASSERT_TRUE(v.tail);
  std::vector<std::string> shown = decoded_tail_lines(v, kScreenLineBytes);
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown.front(), "row 49991");
  EXPECT_EQ(shown.back(), "row 50000");
  EXPECT_EQ(viewer_status_text(v), "Line ? · 100% · the lines are being counted: 0% read");

  for (int i = 0; i < 10; ++i) handle_viewer_key(v, named_key(K::PageUp), std::nullopt);  // past what End read
  handle_viewer_key(v, named_key(K::Down), std::nullopt);
  EXPECT_EQ(decoded_tail_lines(v, kScreenLineBytes).front(), "row 49892");
  for (int i = 0; i < 30; ++i) handle_viewer_key(v, named_key(K::PageDown), std::nullopt);
  EXPECT_EQ(decoded_tail_lines(v, kScreenLineBytes).back(), "row 50000");
  handle_viewer_key(v, named_key(K::Up), std::nullopt);

  held.run_all();
  EXPECT_TRUE(settle_viewer_end(v));
  EXPECT_FALSE(v.tail);
  EXPECT_EQ(v.top, 49'989u);
  EXPECT_EQ(decoded_lines_range(v, v.top, v.top + 1, 100), (std::vector<std::string>{"row 49990"}));
}

// End on a file longer than the line cap, before its lines are counted:
// the view stands at the file's end, past the lines the table will hold.
// When the count stops at the cap, a view that stood past those lines
// lands on their last full page, as End does on them; one that stood
// within them keeps its place.
TEST_F(ViewerKeysTest, TheCountStoppingAtTheCapBelowTheViewLeavesAFullPage) {
  std::string text;
  for (int i = 1; i <= 100; ++i) text += "row " + std::to_string(i) + "\n";
  testing::write_file(dir / "capped.txt", text);
  struct Case {
    const char* what;
    std::vector<KeyChord> keys;  // after End, while the file's end shows
    std::size_t top;
  };
  const KeyChord up = named_key(K::Up), page_up = named_key(K::PageUp);
  const std::vector<Case> cases = {
      {"waiting at the end", {}, 40},
      {"one line up from the end", {up}, 40},
      {"at the first line past the cap", {page_up, page_up, page_up, page_up}, 40},
      {"straddling the cap", {page_up, page_up, page_up, page_up, up, up, up, up, up, up}, 40},
      {"within the lines counted", {page_up, page_up, page_up, page_up, page_up, page_up}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::HeldLoaders held;
    held.line_cap = 50;
    Result<Viewer> opened = open_viewer(dir / "capped.txt", "F4", "F3", held.start());
    ASSERT_TRUE(opened.ok());
    Viewer& v = *opened;
    v.rows = 10;
    handle_viewer_key(v, named_key(K::End), std::nullopt);
    testing::answer_end(held, v);
    ASSERT_TRUE(v.tail);
    EXPECT_EQ(decoded_tail_lines(v, kScreenLineBytes).back(), "row 100");
    for (const KeyChord& key : c.keys) handle_viewer_key(v, key, std::nullopt);

    held.run_all();
    EXPECT_TRUE(settle_viewer_end(v));
    EXPECT_FALSE(v.tail);
    EXPECT_EQ(viewer_title(v), " capped.txt · plain text · UTF-8 · the first 50 lines ");
    EXPECT_EQ(v.top, c.top);
    const std::vector<std::string> shown = decoded_lines_range(v, v.top, v.top + v.rows, kScreenLineBytes);
    EXPECT_EQ(shown.size(), 10u);
    EXPECT_EQ(shown.empty() ? "" : shown.front(), "row " + std::to_string(c.top + 1));
    EXPECT_EQ(viewer_status_text(v), "Line " + std::to_string(c.top + 1) + " · " + (c.top == 40 ? "100" : "80") + "%");
  }
}

// End before the count only asks the loader: nothing of the file's end
// shows until the loader has read it back, and a key pressed meanwhile
// leaves the answer unshown.
TEST_F(ViewerKeysTest, EndAsksTheLoaderForTheLastLines) {
  std::string text;
  for (int i = 1; i <= 5'000; ++i) text += "row " + std::to_string(i) + "\n";
  testing::write_file(dir / "asked.log", text);
  testing::HeldLoaders held;
  Result<Viewer> opened = open_viewer(dir / "asked.log", "F4", "F3", held.start());
  ASSERT_TRUE(opened.ok());
  Viewer& v = *opened;
  v.rows = 10;
  handle_viewer_key(v, named_key(K::End), std::nullopt);
  EXPECT_FALSE(v.tail);
  EXPECT_TRUE(v.end_pending);
  EXPECT_FALSE(settle_viewer_end(v));
  held.answer_end();
  EXPECT_TRUE(settle_viewer_end(v));
  ASSERT_TRUE(v.tail);
  EXPECT_EQ(decoded_tail_lines(v, kScreenLineBytes).back(), "row 5000");

  handle_viewer_key(v, named_key(K::Home), std::nullopt);
  handle_viewer_key(v, named_key(K::End), std::nullopt);
  handle_viewer_key(v, named_key(K::Down), std::nullopt);
  held.answer_end();
  EXPECT_FALSE(settle_viewer_end(v));
  EXPECT_FALSE(v.tail);
}

// A file with no line break at its end, and one whose single line is
// longer than a look back reaches.
TEST_F(ViewerKeysTest, EndBeforeTheCountWithoutALastLineBreak) {
  testing::write_file(dir / "open.log", "first\nsecond\nthird");
  testing::write_file(dir / "long.log", "x\n" + std::string(kTailReach + 100, 'y'));
  testing::HeldLoaders held;
  for (const char* name : {"open.log", "long.log"}) {
    Result<Viewer> opened = open_viewer(dir / name, "F4", "F3", held.start());
    ASSERT_TRUE(opened.ok());
    Viewer& v = *opened;
    v.rows = 5;
    handle_viewer_key(v, named_key(K::End), std::nullopt);
    testing::answer_end(held, v);
    std::vector<std::string> shown = decoded_tail_lines(v, 10);
    if (std::string(name) == "open.log") {
      EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "third"}));
    } else {
      EXPECT_EQ(shown, (std::vector<std::string>{"yyyyyyyyyy…"}));  // read back as far as a look reaches
    }
    // Home leaves the file's end for the lines known.
    handle_viewer_key(v, named_key(K::Home), std::nullopt);
    EXPECT_FALSE(v.tail);
    EXPECT_EQ(v.top, 0u);
  }
}

TEST_F(ViewerKeysTest, GoToLineTakesNumbersAboveZero) {
  go_to("+12");
  EXPECT_EQ(viewer.top, 11u);
  go_to("0");
  EXPECT_EQ(viewer.top, 11u);
  go_to("-3");
  EXPECT_EQ(viewer.top, 11u);
  go_to("99999999999999999999999");
  EXPECT_EQ(viewer.top, 11u);
  // Past the last line: the last page, as End shows it.
  go_to("900");
  EXPECT_EQ(viewer.top, 40u);
  go_to("50");
  EXPECT_EQ(viewer.top, 49u);
  press(typed_key(U'g'));
  press(typed_key(U'5'));
  press(named_key(K::Esc));
  EXPECT_FALSE(viewer.prompt);
  EXPECT_EQ(viewer.top, 49u);
}

TEST_F(ViewerKeysTest, EscStopsARunningSearchFirst) {
  viewer.pending_search = PendingSearch{"x", 0, 50, 0, 50, false, std::nullopt, 0};
  viewer.notice = "Searching for x: 0% · Esc stops";
  EXPECT_EQ(press(named_key(K::Esc)).kind, Answer::Kind::Stay);
  EXPECT_FALSE(viewer.pending_search);
  EXPECT_FALSE(viewer.notice);
  EXPECT_EQ(press(named_key(K::Esc)).kind, Answer::Kind::Close);
  EXPECT_EQ(press(KeyChord{ChordKey::f(3)}, Action::View).kind, Answer::Kind::Close);
}

TEST_F(ViewerKeysTest, WrapTurnsOffSidewaysMoves) {
  press(named_key(K::Right));
  press(named_key(K::Right));
  EXPECT_EQ(viewer.column, 16u);
  press(named_key(K::Left));
  EXPECT_EQ(viewer.column, 8u);
  press(typed_key(U'w'));
  EXPECT_TRUE(viewer.wrap);
  EXPECT_EQ(viewer.column, 0u);
  press(named_key(K::Right));
  EXPECT_EQ(viewer.column, 0u);
  press(typed_key(U'l'));
  EXPECT_FALSE(viewer.line_numbers);
}

TEST_F(ViewerKeysTest, LeavingForTheEditorThePagerOrTheFileItself) {
  EXPECT_EQ(press(typed_key(U'h')).kind, Answer::Kind::Stay);
  Answer edit = press(KeyChord{ChordKey::f(4)}, Action::Edit);
  EXPECT_EQ(edit.kind, Answer::Kind::Edit);
  EXPECT_EQ(edit.path, dir / "f.txt");
  Answer pager = press(typed_key(U'p'));
  EXPECT_EQ(pager.kind, Answer::Kind::Pager);
  EXPECT_EQ(pager.path, dir / "f.txt");

  viewer.source_path = dir / "book.epub";
  Answer original = press(typed_key(U'h'));
  EXPECT_EQ(original.kind, Answer::Kind::ViewOther);
  EXPECT_EQ(original.path, dir / "book.epub");
  edit = press(KeyChord{ChordKey::f(4), false, false, true}, Action::EditHere);
  EXPECT_EQ(edit.path, dir / "book.epub");
  EXPECT_EQ(edit.action, Action::EditHere);
}

TEST_F(ViewerKeysTest, SearchKeysOpenThePromptAndRepeat) {
  press(typed_key(U'/'));
  ASSERT_TRUE(viewer.prompt);
  for (char c : std::string("line 3")) press(typed_key(static_cast<char32_t>(c)));
  press(named_key(K::Backspace));
  press(typed_key(U'4'));
  press(named_key(K::Enter));
  EXPECT_EQ(viewer.search_text, "line 4");
  EXPECT_EQ(viewer.matched, 3u);
  press(typed_key(U'n'));
  EXPECT_EQ(viewer.matched, 39u);
  press(KeyChord{ChordKey::ch(U'n'), false, false, true});  // N
  EXPECT_EQ(viewer.matched, 3u);
  press(KeyChord{ChordKey::f(7)});
  EXPECT_EQ(viewer.prompt->kind, ViewerPrompt::Kind::Search);
}

}  // namespace
}  // namespace quendral
