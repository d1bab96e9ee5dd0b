#include "app/viewer/viewer_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/program/run_loop.h"
#include "app/term/screen.h"
#include "app/ui/frame.h"
#include "app/viewer/line_index.h"
#include "tests/ui/tiny_screens.h"
#include "app/commands/dialog_keys.h"
#include "core/config/key_chord.h"
#include "core/config/key_map.h"
#include "core/i18n/tr.h"
#include "core/text/quoting.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"
#include "tests/ui/dialog_test_support.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// A text made from another file (a transcript, an e-book's text) shows
// under the source file's name, with the caller's label and a key to the
// file itself.
class OriginalHintTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_file(text, "the words\nof the talk\n"); }
  testing::ScratchDir dir;
  fs::path text = dir / "preview-1234.txt";
  fs::path source = dir / "talk.ogg";
  App app;
};

TEST_F(OriginalHintTest, TheViewerNamesTheSourceAndOffersIt) {
  view_with_original_hint(app, text, source, "Transcript");
  ASSERT_TRUE(app.screens().modal);
  const auto* screen = app.screens().modal->as<modal::ViewerScreen>();
  ASSERT_NE(screen, nullptr);
  const Viewer& viewer = screen->viewer;
  EXPECT_EQ(viewer.source_path, source);
  EXPECT_TRUE(viewer.keys_hint.ends_with(" · h the file itself")) << viewer.keys_hint;
  const std::string title = viewer_title(viewer);
  EXPECT_TRUE(title.starts_with(" talk.ogg · Transcript · UTF-8 · ")) << title;
}

// The keys wrap between keys, never inside one, the first row ending in the
// " ·" that stands between them; on a terminal too narrow for every key, the
// key that closes and the key to the file itself are the ones kept whole: the
// keys before them give way.
TEST_F(OriginalHintTest, TheKeysToCloseAndToTheFileItselfStayWholeAtEverySize) {
  app.looks().key_map = build_key_map(default_key_table()).value();
  view_with_original_hint(app, text, source, "Transcript");
  ASSERT_TRUE(app.screens().modal);
  const std::pair<std::uint16_t, std::uint16_t> sizes[] = {{160, 50}, {80, 24}, {60, 24}};
  for (const auto& [width, height] : sizes) {
    SCOPED_TRACE(width);
    term::Buffer buffer(term::Rect{0, 0, width, height});
    (void)(*app.screens().modal)->draw(buffer, buffer.area(), app);
    // The two rows of keys stand above the frame's bottom border.
    std::vector<std::string> keys;
    for (const std::uint16_t y : {std::uint16_t(height - 3), std::uint16_t(height - 2)}) {
      std::string row = buffer.row_text(y);
      row = row.substr(row.find("\u2551") + 3, row.rfind("\u2551") - row.find("\u2551") - 3);
      while (!row.empty() && row.back() == ' ') row.pop_back();
      keys.push_back(row);
    }
    std::string all;
    for (std::uint16_t y = 0; y < height; ++y) all += buffer.row_text(y) + "\n";
    for (const std::string& row : keys) EXPECT_FALSE(row.starts_with("itself")) << all;
    EXPECT_TRUE(keys[0].starts_with("\u2191\u2193 PgUp")) << all;
    EXPECT_TRUE(keys[0].ends_with(" \u00B7")) << all;
    if (width == 160) {
      EXPECT_TRUE(keys[0].ends_with(" \u00B7 Esc or F3 close \u00B7")) << all;
      EXPECT_EQ(keys[1], "h the file itself") << all;
    } else {
      EXPECT_TRUE(keys[1].ends_with("\u2026 \u00B7 Esc or F3 close \u00B7 h the file itself")) << all;
    }
  }
}

TEST_F(OriginalHintTest, AViewerProgramGetsTheTextOnTheCommandLine) {
  app.looks().config.viewer = "most";
  view_with_original_hint(app, text, source, "Transcript");
  EXPECT_FALSE(app.screens().modal);
  EXPECT_EQ(app.input().command_line, "most " + shell_quote(text.string()));
}

TEST_F(OriginalHintTest, AFileThatCannotBeOpenedIsNamedOnTheStatusLine) {
  view_with_original_hint(app, dir / "gone.txt", source, "Transcript");
  EXPECT_FALSE(app.screens().modal);
  ASSERT_TRUE(app.input().status_line);
  EXPECT_TRUE(app.input().status_line->starts_with((dir / "gone.txt").string() + ": ")) << *app.input().status_line;
}

// F4 on a file the built-in editor cannot take says why in the view it was
// pressed in, the view of the text made from it or that of the file itself
// ("h"), and the view stays.
TEST_F(OriginalHintTest, EditingAFileThatIsNoTextSaysWhyInTheView) {
  testing::write_file(source, std::string("OggS\0\x02\0\0\xff\xfe", 10) + std::string(200, '\0'));
  app.looks().key_map = build_key_map(default_key_table()).value();
  view_with_original_hint(app, text, source, "Transcript");
  auto press = [&](KeyChord key) { route_dialog_key(app, key); };
  auto shown = [&]() -> const Viewer* {
    const auto* screen = app.screens().modal ? app.screens().modal->as<modal::ViewerScreen>() : nullptr;
    return screen ? &screen->viewer : nullptr;
  };
  for (const bool itself : {false, true}) {
    SCOPED_TRACE(itself ? "the file itself" : "the text made from it");
    if (itself) press(KeyChord{ChordKey::ch(U'h')});
    ASSERT_NE(shown(), nullptr);
    EXPECT_EQ(shown()->path, itself ? source : text);
    press(KeyChord{ChordKey::f(4)});
    ASSERT_NE(shown(), nullptr) << app.input().status_line.value_or("");
    EXPECT_EQ(shown()->path, itself ? source : text);
    EXPECT_EQ(shown()->notice, source.string() + ": Not text: the built-in editor edits text files only.");
    EXPECT_FALSE(app.input().status_line);
  }
}

// A search runs in steps on the run loop: while lines are left the loop
// takes the next step without waiting for a key; while the search waits
// for the loader to count more lines it looks again a moment later; once
// it ends the loop waits as it did.
TEST(ViewerSearchSteps, TheLoopWaitsOnlyWhileTheLoaderCounts) {
  using std::chrono::milliseconds;
  testing::ScratchDir dir;
  const fs::path log = dir / "app.log";
  testing::write_file(log, "a\nb\nc\nd\ne\nf\n");
  App app;
  view_with_original_hint(app, log, log, "Log");
  ASSERT_TRUE(app.screens().modal);
  auto* screen = app.screens().modal->as<modal::ViewerScreen>();
  ASSERT_NE(screen, nullptr);
  // The first three lines counted, the loader still at work.
  auto& streamed = std::get<StreamedLines>(screen->viewer.content);
  streamed.index->stop = true;
  auto counting = std::make_shared<LineIndex>();
  counting->append({2, 4, 6});
  streamed.index = counting;

  for (const KeyChord& key : {KeyChord{ChordKey::ch(U'/')}, KeyChord{ChordKey::ch(U'z')},
                              KeyChord{ChordKey::named(ChordKey::Kind::Enter)}})
    screen->key(app, key);
  const auto now = std::chrono::steady_clock::now();
  EXPECT_EQ(input_wait(app, now), milliseconds(0));

  app.jobs().pump(app);  // the three lines searched: it waits for more
  ASSERT_TRUE(screen->viewer.pending_search);
  const std::optional<milliseconds> waiting = input_wait(app, std::chrono::steady_clock::now());
  ASSERT_TRUE(waiting);
  EXPECT_GT(*waiting, milliseconds(0));
  EXPECT_LE(*waiting, milliseconds(30));

  counting->append({8, 10, 12});
  counting->complete = true;
  app.jobs().pump(app);  // it takes in the lines counted since
  EXPECT_EQ(input_wait(app, std::chrono::steady_clock::now()), milliseconds(0));
  app.jobs().pump(app);
  EXPECT_FALSE(screen->viewer.pending_search);
  EXPECT_EQ(screen->viewer.notice, tr("viewer.not_found", {{"text", "z"}}));
  EXPECT_GT(input_wait(app, std::chrono::steady_clock::now()), milliseconds(30));
}

// A log emptied and written anew while the viewer stands at its end, and
// no key pressed: within a few seconds the run loop's passes alone read it
// again, and the screen shows what it holds now instead of the old line
// count over rows without text.
TEST(ViewerShrinkLook, AFileCutShortIsReadAgainWithoutAKey) {
  testing::ScratchDir dir;
  const fs::path log = dir / "log.txt";
  std::string text;
  for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
  testing::write_file(log, text);
  App app;
  ASSERT_TRUE(open_viewer_screen(app, log));
  auto* screen = app.screens().modal->as<modal::ViewerScreen>();
  ASSERT_NE(screen, nullptr);
  term::Buffer buffer(term::Rect{0, 0, 80, 24});
  auto shown = [&] {
    buffer = term::Buffer(buffer.area());
    term::Frame frame(buffer, buffer.area());
    draw_screen(frame, app);
    std::string all;
    for (std::uint16_t y = 0; y < buffer.area().height; ++y) all += buffer.row_text(y) + "\n";
    return all;
  };
  // The run loop's passes, until `done` or ten seconds.
  auto pump_until = [&](auto done) {
    for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         std::chrono::steady_clock::now() < end;) {
      app.jobs().pump(app);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  ASSERT_TRUE(pump_until([&] { return viewer_line_count(screen->viewer).second; }));
  shown();
  screen->key(app, KeyChord{ChordKey::named(ChordKey::Kind::End)});
  ASSERT_TRUE(pump_until([&] { return shown().find("line 200") != std::string::npos; }));

  testing::write_file(log, "fresh 1\n");
  std::string now;
  EXPECT_TRUE(pump_until([&] { return (now = shown()).find("fresh 1") != std::string::npos; })) << now;
  EXPECT_NE(now.find(" log.txt · plain text · UTF-8 · 1 line "), std::string::npos) << now;
  EXPECT_EQ(now.find("200"), std::string::npos) << now;
}

// F3 on a long file, then End, in a terminal made smaller and smaller: the
// line numbers and the text stay inside the frame, cut where they do not
// fit, and down to two rows the viewer, which has the keys, is what the
// screen shows.
TEST(ViewerTinyFrame, NothingIsDrawnOverTheFrameAtAnySize) {
  testing::ScratchDir dir;
  const fs::path file = dir / "long.txt";
  std::string text;
  for (int i = 1; i <= 5000; ++i) text += "line " + std::to_string(i) + "\n";
  testing::write_file(file, text);
  App app;
  ASSERT_TRUE(open_viewer_screen(app, file));
  auto* screen = app.screens().modal->as<modal::ViewerScreen>();
  ASSERT_NE(screen, nullptr);
  for (const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !viewer_line_count(screen->viewer).second && std::chrono::steady_clock::now() < end;) {
    app.jobs().pump(app);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_TRUE(viewer_line_count(screen->viewer).second);
  screen->key(app, KeyChord{ChordKey::named(ChordKey::Kind::End)});
  app.jobs().pump(app);
  testing_support::expect_whole_frames_at_tiny_sizes(app);
  // Wide enough, the last line shows whole beside its number.
  term::Buffer buffer(term::Rect{0, 0, 16, 6});
  term::Frame frame(buffer, buffer.area());
  draw_screen(frame, app);
  screen->key(app, KeyChord{ChordKey::named(ChordKey::Kind::End)});
  draw_screen(frame, app);
  EXPECT_NE(testing_support::all_rows(buffer).find("║5000 line 5000║"), std::string::npos)
      << testing_support::all_rows(buffer);
  EXPECT_NE(buffer.row_text(0).find("long"), std::string::npos) << buffer.row_text(0);
}

}  // namespace
}  // namespace quendral
