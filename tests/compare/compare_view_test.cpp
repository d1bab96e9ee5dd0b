#include "app/compare/compare_view.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/commands/key_entry.h"
#include "app/term/buffer.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "app/ui/modal_draw.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/file_io.h"
#include "tests/ui/dialog_test_support.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

std::string numbered_lines(int count, int changed = 0, const std::string& changed_text = {}) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += (i == changed ? changed_text : "line " + std::to_string(i)) + "\n";
  return out;
}

// ASCII text as a UTF-16 LE file's bytes, with its byte-order mark.
std::string utf16(const std::string& ascii) {
  std::string out = "\xFF\xFE"s;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

class CompareViewTest : public testing_commands::CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    Result<KeyMap> keys = build_key_map(default_key_table());
    ASSERT_TRUE(keys.ok());
    app.looks().key_map = *keys;
    // Job bodies run where they start, unless a test holds them back.
    app.jobs().set_launcher([this](std::function<void()> body) {
      if (hold) held.push_back(std::move(body));
      else body();
    });
  }

  // a.txt in the left panel and b.txt in the right, each under its cursor,
  // then Shift+F2.
  void compare(const std::string& left, const std::string& right, std::string left_name = "a.txt",
               std::string right_name = "b.txt") {
    left_file = root / "left" / left_name;
    right_file = root / "right" / right_name;
    testing::write_file(left_file, left);
    testing::write_file(right_file, right);
    app.panels()[0].entries = {file(root / "left", left_name, left.size())};
    app.panels()[1].entries = {file(root / "right", right_name, right.size())};
    app.panels()[0].cursor = app.panels()[1].cursor = 0;
    press("Shift+F2");
  }

  void press(const std::string& key) {
    Result<KeyChord> chord = parse_key_chord(key);
    ASSERT_TRUE(chord.ok()) << key;
    handle_key_event(app, *chord);
  }
  void press_all(std::initializer_list<const char*> keys) {
    for (const char* k : keys) press(k);
  }

  FileCompareView* view() {
    return app.screens().modal ? app.screens().modal->as<FileCompareView>() : nullptr;
  }

  term::Buffer draw(std::uint16_t width = 160, std::uint16_t height = 40) {
    term::Buffer buffer(term::Rect{0, 0, width, height});
    if (!view()) {
      ADD_FAILURE() << "the compare view is not open";
      return buffer;
    }
    draw_dialog(buffer, buffer.area(), app, *app.screens().modal);
    return buffer;
  }
  // The frame's rows: 0 the title, 1 the summary, then the body; the status
  // line stands above the key help.
  std::string info_line(const term::Buffer& b) { return trimmed(b.row_text(1)); }
  std::string status_line(const term::Buffer& b) { return trimmed(b.row_text(b.area().height - 3)); }
  static std::string trimmed(std::string row) {
    for (const char* edge : {"\u2551"}) {
      if (row.starts_with(edge)) row.erase(0, std::string(edge).size());
      if (row.ends_with(edge)) row.erase(row.size() - std::string(edge).size());
    }
    while (!row.empty() && row.back() == ' ') row.pop_back();
    while (!row.empty() && row.front() == ' ') row.erase(0, 1);
    return row;
  }
  std::string shown_status() { return status_line(draw()); }
  // The change signs of body rows first .. last - 1 on one side: the
  // character after the line number.
  static std::string signs(const term::Buffer& b, std::uint16_t first, std::uint16_t last, bool right) {
    std::string out;
    for (std::uint16_t y = first; y < last; ++y) {
      std::string row = b.row_text(y).substr(std::string("\u2551").size());
      if (right) row = row.substr(row.find("\u2502") + std::string("\u2502").size());
      out += row.substr(3, 1);
    }
    return out;
  }

  bool hold = false;
  std::vector<std::function<void()>> held;
  fs::path left_file, right_file;
};

TEST_F(CompareViewTest, OpensOnTheFirstChangeWithItsCountsAndTitles) {
  compare(numbered_lines(100), numbered_lines(100, 41, "line forty-one"));
  ASSERT_NE(view(), nullptr);
  const term::Buffer frame = draw();
  EXPECT_NE(frame.row_text(0).find(" a.txt \u2194 b.txt "), std::string::npos);
  EXPECT_EQ(info_line(frame), "1 change \u00b7 1 line removed \u00b7 1 line added");
  EXPECT_EQ(view()->cursor, 40u);
  // The changed pair is marked inside the line: the numbers differ, the
  // word "line " does not.
  const std::string row = frame.row_text(static_cast<std::uint16_t>(2 + view()->cursor - view()->top));
  EXPECT_NE(row.find(" 41~ line 41"), std::string::npos) << row;
  EXPECT_NE(row.find(" 41~ line forty-one"), std::string::npos) << row;
}

// Hundreds of thousands of lines, every thousandth changed: each change is
// found on its own, long before the alignment's deadline.
TEST_F(CompareViewTest, LongFilesWithManySmallChangesCountEachChange) {
  std::string left, right;
  for (int i = 1; i <= 300'000; ++i) {
    const std::string line = std::to_string(i) + " some text here\n";
    left += line;
    right += i % 1000 == 0 ? "changed " + line : line;
  }
  compare(left, right);
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(info_line(draw()), "300 changes \u00b7 300 lines removed \u00b7 300 lines added");
}

// F1 opens the features overlay over the compare view, which stays drawn
// behind it (the panels do not show through), and Esc returns to it.
TEST_F(CompareViewTest, TheFeaturesOverlayStandsOverTheView) {
  compare(numbered_lines(10), numbered_lines(10, 4, "line four"));
  ASSERT_NE(view(), nullptr);
  app.panels()[0].entries = {file(root / "left", "panel-only-name.txt", 10)};
  press("F1");
  ASSERT_TRUE(app.screens().modal.has_value());
  ASSERT_EQ(view(), nullptr);
  term::Buffer buffer(term::Rect{0, 0, 160, 40});
  term::Frame frame(buffer, buffer.area());
  draw_screen(frame, app);
  EXPECT_NE(buffer.row_text(0).find(" a.txt \u2194 b.txt "), std::string::npos) << buffer.row_text(0);
  for (std::uint16_t y = 0; y < 40; ++y)
    EXPECT_EQ(buffer.row_text(y).find("panel-only-name"), std::string::npos) << y << ": " << buffer.row_text(y);
  press("Esc");
  EXPECT_NE(view(), nullptr);
}

// Shift+F2 on two files, in a terminal made lower and narrower: the view
// draws nothing over its frame, its rows of keys, status and body giving
// way from the bottom up, and however low the terminal it is the view, which
// has the keys, that the screen shows, not the panels behind it.
TEST_F(CompareViewTest, AtEverySizeTheViewStaysInsideItsFrameAndOnTheScreen) {
  compare(numbered_lines(10), numbered_lines(10, 4, "line four"));
  ASSERT_NE(view(), nullptr);
  const struct {
    std::uint16_t width, height;
  } sizes[] = {{80, 5}, {160, 5}, {80, 6}, {40, 7}, {80, 4}, {80, 3}, {80, 2}, {30, 7}, {10, 5}, {5, 5}, {3, 3}, {2, 2}};
  for (const auto& size : sizes) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    term::Buffer buffer(term::Rect{0, 0, size.width, size.height});
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    const std::string rows = testing_support::all_rows(buffer);
    EXPECT_EQ(testing_support::frame_breaks(buffer, buffer.area()), std::vector<std::string>()) << rows;
    EXPECT_EQ(rows.find("Help"), std::string::npos) << rows;  // no key bar
    if (size.width >= 20) {
      EXPECT_NE(buffer.row_text(0).find(" a.txt \u2194 b.txt "), std::string::npos) << rows;
    }
    if (size.height >= 4 && size.width >= 60) {
      EXPECT_EQ(info_line(buffer), "1 change \u00b7 1 line removed \u00b7 1 line added") << rows;
    }
    // A row of keys where one fits, the key that closes whole.
    if (size.height >= 6 && size.width >= 20) {
      EXPECT_TRUE(trimmed(buffer.row_text(static_cast<std::uint16_t>(size.height - 2))).ends_with("Esc close"))
          << rows;
    }
  }
  // The keys still go to the view.
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

TEST_F(CompareViewTest, AChangeOfTwoLinesIntoThreeDrawsTwoChangedRowsAndOneAdded) {
  compare("same\nold one\nold two\nend\n", "same\nnew one\nnew two\nnew three\nend\n");
  const term::Buffer frame = draw();
  EXPECT_EQ(signs(frame, 2, 7, false), " ~~  ");
  EXPECT_EQ(signs(frame, 2, 7, true), " ~~+ ");
  press("v");  // one under the other: the two old lines, then the three new ones
  EXPECT_EQ(signs(draw(), 2, 9, false), " --+++ ");
}

TEST_F(CompareViewTest, CopiedChangesAskBeforeTheyAreThrownAwayOrComparedAgain) {
  const std::string left = numbered_lines(10, 5, "left five"), right = numbered_lines(10, 5, "right five");
  compare(left, right);
  draw();
  press(">");
  EXPECT_EQ(shown_status(), "Copied to the other side: F2 saves, Ctrl+Z undoes");
  press(">");
  EXPECT_EQ(shown_status(), "The cursor is not on a change");
  press("c");
  EXPECT_EQ(shown_status(), "Save or undo the copied changes first");
  EXPECT_FALSE(view()->job.work().options.ignore_case);
  press("Esc");
  EXPECT_EQ(shown_status(), "Save the changes? y save \u00b7 n throw them away \u00b7 Esc back");
  press("x");  // any other key leaves the question open
  EXPECT_EQ(shown_status(), "Save the changes? y save \u00b7 n throw them away \u00b7 Esc back");
  press("Esc");  // back to the view
  EXPECT_EQ(shown_status(), "");
  press("Ctrl+Z");
  press("Ctrl+Z");
  EXPECT_EQ(shown_status(), "Nothing to undo");
  press("Esc");  // nothing copied any more: closes at once
  EXPECT_EQ(view(), nullptr);
  EXPECT_EQ(testing::read_file(right_file), right);

  compare(left, right);
  draw();
  press_all({"<", "Esc", "n"});
  EXPECT_EQ(view(), nullptr);
  EXPECT_EQ(testing::read_file(left_file), left);
}

TEST_F(CompareViewTest, WalkingTheChangesStopsAtEitherEnd) {
  compare(numbered_lines(60, 10, "x"), numbered_lines(60, 10, "y") );
  draw();
  ASSERT_EQ(view()->cursor, 9u);
  press("n");
  EXPECT_EQ(shown_status(), "No change after this one");
  press("p");
  EXPECT_EQ(shown_status(), "No change before this one");
  EXPECT_EQ(view()->cursor, 9u);
  press("Home");
  press("n");
  EXPECT_EQ(view()->cursor, 9u);
  press("Left");
  EXPECT_EQ(view()->column, 0u);
}

TEST_F(CompareViewTest, SavingKeepsUtf16AndCrLfAndStartsAFreshCompare) {
  compare("one\ntwo\nthree\n", utf16("one\r\nTWO\r\nthree\r\n"));
  draw();
  press_all({">", "F2"});
  EXPECT_EQ(shown_status(), "Saved");
  EXPECT_EQ(testing::read_file(right_file), utf16("one\r\ntwo\r\nthree\r\n"));
  EXPECT_EQ(info_line(draw()).substr(0, 22), "The texts are the same");
}

// A saved side keeps every line's own end; a copied line takes the end of
// the line it replaces, one past those the file's main end, whatever end it
// had on its own side. A file of one line end throughout keeps it.
TEST_F(CompareViewTest, MixedLineEndsAreKeptLineByLine) {
  struct Case {
    std::string left, right;
    const char* key;  // "<" saves the left side, ">" the right one
    std::string saved;
  };
  const Case cases[] = {
      {"one\r\ntwo\nthree\nfour\n", "one\r\ntwo\nTHREE\nfour\n", "<", "one\r\ntwo\nTHREE\nfour\n"},
      {"a\r\nb\nc\r\nd\r\n", "a\r\nb\nX\r\nd\r\n", "<", "a\r\nb\nX\r\nd\r\n"},
      {"a\nb\r\nc\n", "a\nB\nc\n", "<", "a\nB\r\nc\n"},
      {"a\r\nB\n", "a\nb\r\n", ">", "a\nB\r\n"},
      {"a\nb\r\nc\nd\n", "a\nB1\r\nB2\r\nc\nd\n", "<", "a\nB1\r\nB2\nc\nd\n"},
      {"a\nb\r\nc", "a\nb\r\nc\nd\n", "<", "a\nb\r\nc\nd\n"},
      {utf16("a\r\nb\nc\r\nd\r\n"), "a\nb\nX\nd\n", "<", utf16("a\r\nb\nX\r\nd\r\n")},
      // One end throughout, whatever the copied lines ended in.
      {"a\r\nb\r\n", "a\nB\nC\n", "<", "a\r\nB\r\nC\r\n"},
      {"a\nb\nc", "a\r\nB\r\nc\r\n", "<", "a\nB\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.left) + " " + c.key + " " + ::testing::PrintToString(c.right));
    compare(c.left, c.right);
    draw();
    press_all({c.key, "F2"});
    EXPECT_EQ(shown_status(), "Saved");
    EXPECT_EQ(testing::read_file(std::string(c.key) == "<" ? left_file : right_file), c.saved);
    press("Esc");
    ASSERT_EQ(view(), nullptr);
  }
}

TEST_F(CompareViewTest, ASideThatCannotHoldACopiedCharacterKeepsBothFilesUnwritten) {
  const std::string left = "first\n\xCE\xB1 alpha\nmiddle\nleft last\n";
  const std::string right = "caf\xE9\nbeta\nmiddle\nright last\n";  // Windows-1252
  compare(left, right);
  draw();
  ASSERT_EQ(view()->cursor, 0u);  // the first lines already differ: the cursor stays there
  press(">");    // "first" and "α alpha" into the Windows-1252 side
  press("End");
  press("<");    // the last line into the UTF-8 side, which could be saved
  press("F2");
  EXPECT_EQ(shown_status(),
            "Not saved: The file is in Windows-1252, which has no \u03b1: take it out, or save the file in UTF-8 "
            "with your own editor.");
  EXPECT_EQ(testing::read_file(left_file), left);
  EXPECT_EQ(testing::read_file(right_file), right);
}

TEST_F(CompareViewTest, AFileChangedAfterTheCompareIsSavedOverOnlyWithO) {
  compare("one\ntwo\n", "one\nTWO\n");
  draw();
  press(">");
  testing::write_file(right_file, "one\nsomeone else's\n");
  press("F2");
  EXPECT_EQ(shown_status(), "A file changed on the disk since it was read. o save over it \u00b7 Esc back");
  EXPECT_EQ(testing::read_file(right_file), "one\nsomeone else's\n");
  press("o");
  EXPECT_EQ(shown_status(), "Saved");
  EXPECT_EQ(testing::read_file(right_file), "one\ntwo\n");
}

class CompareBytesTest : public CompareViewTest {
 protected:
  // Two 3 MB files differing in the five bytes from 0x1f40.
  void compare_binaries() {
    std::string bytes(3'000'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); i += 7) bytes[i] = static_cast<char>(i % 251);
    std::string other = bytes;
    for (std::size_t i = 0x1f40; i < 0x1f45; ++i) other[i] = static_cast<char>(~other[i]);
    compare(bytes, other, "a.bin", "b.bin");
  }
};

TEST_F(CompareBytesTest, CountsTheDifferencesAndFindsTheFirstRow) {
  compare_binaries();
  const term::Buffer frame = draw();
  EXPECT_EQ(info_line(frame), "5 bytes differ \u00b7 the first at 0x1f40");
  press("n");
  app.jobs().pump(app);
  EXPECT_EQ(view()->cursor, 500u);
  press("n");
  app.jobs().pump(app);
  EXPECT_EQ(shown_status(), "No change after this one");
  // At 100 columns a row takes two lines: the right bytes under the left.
  press("Home");
  const term::Buffer narrow = draw(100, 20);
  EXPECT_EQ(view()->height, (20u - 5u) / 2);
  EXPECT_NE(narrow.row_text(2).find(" 00000000 "), std::string::npos);
  EXPECT_EQ(narrow.row_text(3).find(" 00000000 "), std::string::npos);
  EXPECT_NE(narrow.row_text(4).find(" 00000010 "), std::string::npos);
}

TEST_F(CompareBytesTest, EscStopsARunningSearchAndTheViewStays) {
  compare_binaries();
  draw();
  hold = true;
  press("n");
  EXPECT_EQ(shown_status(), "Looking for the next difference\u2026 Esc stops");
  press("Esc");
  EXPECT_EQ(shown_status(), "Stopped");
  ASSERT_NE(view(), nullptr);
  for (auto& body : held) body();
  app.jobs().pump(app);
  EXPECT_EQ(view()->cursor, 0u);  // the stopped search's answer is not taken
  press("Esc");
  EXPECT_EQ(view(), nullptr);
}

TEST_F(CompareBytesTest, ASearchThatCannotReadAFileSaysWhichAndWhy) {
  compare_binaries();
  draw();
  fs::remove(right_file);
  press("n");
  app.jobs().pump(app);
  const std::string status = shown_status();
  EXPECT_NE(status.find(right_file.string()), std::string::npos) << status;
  EXPECT_NE(status.find(": Not found"), std::string::npos) << status;
}

TEST_F(CompareViewTest, TheFilesAreTheMarkedPairElseBothCursors) {
  testing::write_file(root / "left" / "x.txt", "x\n");
  testing::write_file(root / "left" / "y.txt", "y\n");
  Panel& left = app.panels()[0];
  left.entries = {up(root / "left"), dir(root / "left", "sub"), file(root / "left", "x.txt"),
                  file(root / "left", "y.txt")};
  left.cursor = 0;
  press("Shift+F2");
  EXPECT_EQ(app.input().status_line,
            "Compare files: put both panels' cursors on a file, or mark two files");
  left.marks = {(root / "left" / "sub").string(), (root / "left" / "x.txt").string(),
                (root / "left" / "y.txt").string()};
  press("Shift+F2");
  ASSERT_NE(view(), nullptr);
  EXPECT_EQ(view()->left_title, "x.txt");
  EXPECT_EQ(view()->right_title, "y.txt");
}

}  // namespace
}  // namespace quendral
