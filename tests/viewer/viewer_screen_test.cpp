#include "app/viewer/viewer_screen.h"

#include <gtest/gtest.h>

#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "core/text/quoting.h"
#include "tests/support/scratch.h"
#include "tests/support/file_io.h"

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

}  // namespace
}  // namespace quendral
