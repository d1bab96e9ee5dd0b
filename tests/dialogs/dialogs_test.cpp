/*
 * Draws dialogs into buffers in memory and checks the cells that come out: the size of the frame,
 * the words on its rows and the place of the cursor. The helpers build a Modal the way its opener
 * would, draw_dialog paints it with the App's state and returns the cursor if there is one, and
 * frame_rect finds the frame again in the cells. Rows are then mostly counted from the top of that
 * frame, so a change of layout moves the expected offsets in several tests. The words looked for
 * are the English ones, also where the verb comes from tr. No keys are pressed.
 */
#include "app/dialogs/dialog_frame.h"

#include "app/commands/config_problems.h"
#include "app/dialogs/confirmation.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/ui/modal_draw.h"
#include "app/virus_scan/virus_results_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "app/shell/app.h"
#include "app/ui/feature_search.h"
#include "core/i18n/tr.h"
#include "tests/ui/dialog_test_support.h"
#include "app/dialogs/message.h"
#include "app/dialogs/prompt.h"
#include "app/guide/guide_screen.h"
#include "app/help/features_overlay.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/virus_scan/virus_results_dialog.h"

namespace quendral {
namespace {

using testing_support::frame_rect;
using testing_support::row_part;

// The area starts at 0, 0, so positions in the buffer and positions on the screen are the same
// numbers.
term::Buffer screen(std::uint16_t w, std::uint16_t h) { return term::Buffer(term::Rect{0, 0, w, h}); }

// A prompt as its opener sets it up: the verb of its key hints, a masked
// field for a password, the warning line for a target.
struct PromptLooks {
  // Left empty, the key hint falls back to "Enter Apply".
  std::string verb;
  bool masked = false;
  bool shows_warning = false;
};

// The title is the same for all prompts here, so tests tell them apart by label, field and looks.
Modal prompt(std::string label, std::string field, const PromptLooks& looks = {}) {
  modal::Prompt p{"Title", std::move(label), std::move(field), nullptr};
  p.verb = looks.verb;
  p.masked = looks.masked;
  p.shows_warning = looks.shows_warning;
  return Modal(std::move(p));
}

// The looks of the prompts as their openers give them.
PromptLooks copy_to() { return {tr("verb.copy"), false, true}; }
PromptLooks move_to() { return {tr("verb.move"), false, true}; }
PromptLooks pack_into() { return {tr("verb.pack"), false, true}; }
// Only the verb is given; the defaults leave the field readable and the warning line off.
PromptLooks rename_to() { return {tr("verb.rename")}; }
PromptLooks new_folder() { return {tr("verb.create")}; }
PromptLooks go_to() { return {tr("verb.go")}; }
// The second value masks the field; the warning stays off, unlike in pack_into, which has the same
// verb.
PromptLooks pack_password() { return {tr("verb.pack"), true}; }
PromptLooks unlock() { return {tr("verb.unlock"), true}; }

// A confirmation as its opener sets it up.
Modal confirmation(std::string title, std::string text, std::string yes_verb, bool shows_plan) {
  modal::Confirmation c{std::move(title), std::move(text), nullptr};
  c.yes_verb = std::move(yes_verb);
  c.shows_plan = shows_plan;
  return Modal(std::move(c));
}

TEST(CenteredRect, CutsToTheAreaAndCentres) {
  struct Case {
    term::Rect area;
    std::uint16_t w, h;
    term::Rect want;
  } cases[] = {
      {{0, 0, 100, 40}, 70, 6, {15, 17, 70, 6}},
      {{0, 0, 101, 41}, 70, 6, {15, 17, 70, 6}},  // halves rounded down
      {{10, 5, 50, 10}, 70, 20, {10, 5, 50, 10}},
      {{3, 2, 20, 8}, 0, 0, {13, 6, 0, 0}},
  };
  // The size is first cut to the area, then half of what is left over goes before it. For the
  // first case (100 - 70) / 2 = 15 and (40 - 6) / 2 = 17. In the third, 20 rows are cut to 10 and
  // the result is the area itself. A size of zero lands on the middle: 3 + 20 / 2 = 13 and 2 + 8 /
  // 2 = 6.
  for (const auto& c : cases) EXPECT_EQ(centered_rect(c.area, c.w, c.h), c.want);
}

TEST(PromptDialog, WidthFollowsTheLabelWithinItsBounds) {
  App app;
  struct Case {
    std::size_t label;
    std::uint16_t screen_width;
    std::uint16_t want;
  } cases[] = {{30, 200, 70}, {100, 200, 104}, {200, 200, 110}, {30, 50, 50}};
  // The frame is four columns wider than the label, 100 + 4 = 104, but at least 70 and at most
  // 110: labels of 30 and 200 meet those bounds. The screen has the last word, so 50 columns give
  // 50 even though that is below the minimum.
  for (const auto& c : cases) {
    term::Buffer buf = screen(c.screen_width, 30);
    draw_dialog(buf, buf.area(), app, prompt(std::string(c.label, 'x'), "", new_folder()));
    auto rect = frame_rect(buf);
    ASSERT_TRUE(rect) << c.label;
    EXPECT_EQ(rect->width, c.want) << c.label;
    // The row for the warning is kept in prompts that never show one, so the height is 6 here too.
    EXPECT_EQ(rect->height, 6);
  }
}

TEST(PromptDialog, PasswordIsMaskedOneStarPerCharacter) {
  App app;
  for (const PromptLooks& looks : {pack_password(), unlock()}) {
    term::Buffer buf = screen(100, 20);
    // Four characters, but six bytes and five columns, as 漢 takes three bytes and two columns.
    // Four stars therefore prove that characters are counted.
    auto cursor = draw_dialog(buf, buf.area(), app, prompt("Password:", "ab漢d", looks));
    auto rect = frame_rect(buf);
    ASSERT_TRUE(rect && cursor);
    // The field starts after the frame and one blank, on the third row below the top edge.
    std::uint16_t field_x = rect->x + 2, field_y = rect->y + 3;
    EXPECT_EQ(row_part(buf, field_x, field_y, 6), "****  ");
    // The cursor stands right after the last star, so it too follows the count of stars and not
    // the width of the hidden text.
    EXPECT_EQ(*cursor, (term::Position{static_cast<std::uint16_t>(field_x + 4), field_y}));
    EXPECT_EQ(buf.row_text(field_y).find("ab"), std::string::npos);
  }
}

TEST(PromptDialog, LongInputShowsItsEndAndKeepsTheCursorInside) {
  App app;
  term::Buffer buf = screen(100, 20);
  std::string text = std::string(100, 'a') + "END";
  auto cursor = draw_dialog(buf, buf.area(), app, prompt("Copy to:", text, copy_to()));
  auto rect = frame_rect(buf);
  ASSERT_TRUE(rect && cursor);
  // The frame and a blank on both sides take four columns: a frame of 70 leaves 66 for the 103
  // characters typed.
  std::uint16_t field_x = rect->x + 2, field_w = rect->width - 4, y = rect->y + 3;
  std::string field = row_part(buf, field_x, y, field_w);
  // The start is what gets cut, and the ellipsis in the first cell says so.
  EXPECT_EQ(field.rfind("…", 0), 0u);
  // The blank after END is the cell kept for the cursor, which must not fall on the frame.
  EXPECT_NE(field.find("END "), std::string::npos);
  EXPECT_EQ(cursor->x, field_x + field_w - 1);
}

TEST(PromptDialog, WarningShowsOnlyInCopyMoveAndPackTarget) {
  App app;
  // The warning is in the App's state and is the same for every case; whether it is drawn depends
  // on the prompt's shows_warning alone.
  app.input().prompt_warning = "WARNING-TEXT";
  struct Case {
    PromptLooks looks;
    bool shown;
  } cases[] = {
      {copy_to(), true},    {move_to(), true}, {pack_into(), true},
      {rename_to(), false}, {go_to(), false},  {pack_password(), false},
  };
  for (const auto& c : cases) {
    term::Buffer buf = screen(100, 20);
    draw_dialog(buf, buf.area(), app, prompt("Label", "x", c.looks));
    auto rect = frame_rect(buf);
    ASSERT_TRUE(rect);
    // The warning's row lies between the label and the field.
    bool found = buf.row_text(rect->y + 2).find("WARNING-TEXT") != std::string::npos;
    EXPECT_EQ(found, c.shown) << c.looks.verb;
  }
}

TEST(PromptDialog, KeyHintNamesTheVerbOfTheKind) {
  App app;
  struct Case {
    PromptLooks looks;
    std::string verb;
  } cases[] = {
      {{tr("verb.mark")}, "Enter Mark · Esc Cancel"},
      {{tr("verb.unmark")}, "Enter Unmark · Esc Cancel"},
      {pack_password(), "Enter Pack · Esc Cancel"},
      {unlock(), "Enter Unlock · Esc Cancel"},
      {new_folder(), "Enter Create · Esc Cancel"},
      {{}, "Enter Apply · Esc Cancel"},  // the flags prompt names no verb
  };
  for (const auto& c : cases) {
    term::Buffer buf = screen(100, 20);
    draw_dialog(buf, buf.area(), app, prompt("Label", "", c.looks));
    auto rect = frame_rect(buf);
    ASSERT_TRUE(rect);
    // The hint is on the row below the field, the last one inside the frame.
    EXPECT_NE(buf.row_text(rect->y + 4).find(c.verb), std::string::npos) << c.verb;
  }
}

TEST(ConfirmationDialog, HeightFollowsTheBody) {
  App app;
  term::Buffer buf = screen(100, 40);
  draw_dialog(buf, buf.area(), app,
              confirmation("Delete", "first line\nsecond line\nthird line", tr("common.delete"), false));
  auto rect = frame_rect(buf);
  ASSERT_TRUE(rect);
  // Three lines of text and four more rows: two of frame, the empty one and the key hint.
  EXPECT_EQ(rect->height, 7);
  EXPECT_EQ(rect->width, 60);
  EXPECT_NE(buf.row_text(rect->y + 3).find("third line"), std::string::npos);
  // The search goes by bytes, so the set is the space and the three bytes of ║. The whole screen
  // row is looked at, which means that the cells beside the frame must be blank as well.
  EXPECT_EQ(buf.row_text(rect->y + 4).find_first_not_of(" ║"), std::string::npos);  // the empty row
  EXPECT_NE(buf.row_text(rect->y + 5).find("Enter Delete · Esc Cancel"), std::string::npos);

  term::Buffer to_bin = screen(100, 40);
  draw_dialog(to_bin, to_bin.area(), app, confirmation("Delete", "one", tr("app.move_to_trash"), false));
  rect = frame_rect(to_bin);
  ASSERT_TRUE(rect);
  // With one line of text the hint moves up from row 5 to row 3.
  EXPECT_NE(to_bin.row_text(rect->y + 3).find("Enter Move to bin · Esc Cancel"), std::string::npos);
}

TEST(ConfirmationDialog, ShrinksToALowScreen) {
  App app;
  // Four lines of text would need eight rows and the screen has five. The text gives way: its
  // first line and the key hint must still be there.
  term::Buffer buf = screen(100, 5);
  draw_dialog(buf, buf.area(), app, confirmation("Switch", "a\nb\nc\nd", tr("verb.switch"), false));
  auto rect = frame_rect(buf);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->height, 5);
  EXPECT_NE(buf.row_text(1).find('a'), std::string::npos);
  EXPECT_NE(buf.row_text(3).find("Enter Switch"), std::string::npos);
}

TEST(MessageDialogs, KeyHintLines) {
  App app;
  term::Buffer msg = screen(100, 30);
  draw_dialog(msg, msg.area(), app, Modal(modal::Message{"Note", "  indented text"}));
  auto rect = frame_rect(msg);
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->height, 5);
  // The text's own two spaces follow the frame directly, so indentation is kept and no margin is
  // added.
  EXPECT_NE(msg.row_text(rect->y + 1).find("║  indented text"), std::string::npos);
  EXPECT_NE(msg.row_text(rect->y + 3).find("Enter Close"), std::string::npos);

  term::Buffer refused = screen(100, 30);
  // The line number given beside the text goes into the key hint, which offers to open the file
  // there.
  draw_dialog(refused, refused.area(), app, config_problems_dialog("line 12: wrong", 12));
  rect = frame_rect(refused);
  ASSERT_TRUE(rect);
  EXPECT_NE(refused.row_text(rect->y).find("Mistakes in config.toml"), std::string::npos);
  EXPECT_NE(refused.row_text(rect->y + 3).find("Enter Open config.toml at line 12 · Esc Close"), std::string::npos);
}

TEST(JobDialogs, KeyHintVerbs) {
  App app;
  struct Case {
    Modal modal;
    std::string hint;
  };
  Case cases[] = {
      {confirmation("T", "body", tr("searchable.go"), true), "Enter Make searchable"},
      {confirmation("T", "body", tr("export.go_adoc"), true), "Enter Build PDF"},
      {confirmation("T", "body", tr("export.go_drawio"), true), "Enter Export"},
      {confirmation("T", "body", tr("ebook.go_view"), true), "Enter Show"},
      {confirmation("T", "body", tr("ebook.go"), true), "Enter Convert"},
  };
  for (const auto& c : cases) {
    term::Buffer buf = screen(100, 30);
    draw_dialog(buf, buf.area(), app, c.modal);
    auto rect = frame_rect(buf);
    ASSERT_TRUE(rect);
    // Confirmations with shows_plan set are 64 wide; those without it are 60 in the test of the
    // height.
    EXPECT_EQ(rect->width, 64);
    EXPECT_NE(buf.row_text(rect->y + 3).find(c.hint), std::string::npos) << c.hint;
  }
}

// The guide, the features overlay and the virus results are drawn from the
// state their dialog holds.
TEST(DrawDialog, DrawsTheScreensFromTheirState) {
  App app;
  // Gives the whole screen as text, one line per row, so that words are found wherever they are
  // drawn, as long as they are not split over two rows. The cursor is handed out only to a caller
  // that asks for it.
  auto drawn = [&](const Modal& m, std::optional<term::Position>* cursor = nullptr) {
    term::Buffer buf = screen(120, 40);
    auto c = draw_dialog(buf, buf.area(), app, m);
    if (cursor) *cursor = c;
    std::string all;
    for (std::uint16_t y = 0; y < 40; ++y) all += buf.row_text(y) + "\n";
    return all;
  };

  modal::FirstRunGuide guide;
  // The page is set directly in the state; the guide has to open there without any keys leading to
  // it.
  guide.guide.page = 2;
  std::string text = drawn(Modal(std::move(guide)));
  EXPECT_NE(text.find("Looks"), std::string::npos);

  modal::Features features;
  features.view.filter = "copy";
  // The same word goes into the filter and into the search that fills the rows, so the field and
  // the list agree as they would after typing.
  features.view.shown = filter_features(app.looks().config.keys, app.looks().actions, "copy");
  std::optional<term::Position> cursor;
  text = drawn(Modal(std::move(features)), &cursor);
  EXPECT_NE(text.find("Features and questions"), std::string::npos);
  EXPECT_NE(text.find("Copying"), std::string::npos);
  // The overlay has a field to type the filter in, so drawing it must return a cursor.
  ASSERT_TRUE(cursor);

  modal::VirusFindings findings;
  findings.results.found = {{"/data/eicar.com", "Eicar-Signature", std::nullopt}};
  // One choice for the one finding; 2 is drawn as Quarantine.
  findings.results.choices = {2};
  text = drawn(Modal(std::move(findings)));
  EXPECT_NE(text.find("Found by ClamAV"), std::string::npos);
  EXPECT_NE(text.find("Quarantine Eicar-Signature"), std::string::npos);
}

}  // namespace
}  // namespace quendral
