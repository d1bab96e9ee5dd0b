/*
 * Checks how an App takes its start values from a configuration, how modal screens and dialogs
 * share one slot, and how the menu filters its rows. An optional Modal is the slot and
 * PendingDialogs the queue behind it: a dialog goes into the slot or waits until the slot is
 * empty. The tests drive both directly, without a terminal or a running program.
 */
#include "app/shell/app.h"

#include <gtest/gtest.h>

#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/help/features_overlay.h"
#include "app/shell/jobs.h"
#include "app/shell/panel_listing_job.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/panel_listing.h"
#include "app/shell/panels.h"
#include "app/shell/screens.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;

TEST(App, StartsFromTheConfiguration) {
  Config config = default_config();
  config.show_hidden = false;
  App app(Looks(config, KeyMap{}));
  EXPECT_FALSE(app.panels().show_hidden);
  EXPECT_EQ(app.panels().listing_wait, 150ms);
  EXPECT_TRUE(app.input().hint_dirty);
  EXPECT_EQ(app.panels().active, 0u);
  EXPECT_FALSE(app.screens().modal.has_value());
  EXPECT_FALSE(has_terminal_request(app.input().terminal_request));
  // The job registry holds the stream of the listings, both of its ends.
  ListingResult r;
  r.path = "/x";
  EXPECT_TRUE(listing_sender(app).send(std::move(r)));
  // True means that at least one result was taken, so the listing sent above has come out at the
  // receiving end.
  EXPECT_TRUE(drain_listing_results(app));
}

// A screen that keeps the front, as the built-in editor will.
struct FrontKeeper : ModalScreen {
  KeyAnswer key(App&, const KeyChord&) override { return KeyAnswer::Stay; }
  std::optional<term::Position> draw(term::Buffer&, term::Rect, const App&) const override { return {}; }
  bool keeps_front() const override { return true; }
};

TEST(PendingDialogs, OpenOldestFirstAndOnlyIntoAnEmptySlot) {
  std::optional<Modal> slot;
  PendingDialogs pending;
  for (const char* title : {"first", "second", "third"}) pending.push(message_dialog(title, ""));

  slot.emplace(FrontKeeper{});
  EXPECT_FALSE(open_pending_dialog(slot, pending));
  EXPECT_TRUE(slot->is<FrontKeeper>());
  // The refused call must leave the queue whole: a dialog taken out here would be lost.
  EXPECT_EQ(pending.size(), 3u);

  std::vector<std::string> shown;
  slot.reset();
  while (open_pending_dialog(slot, pending)) {
    shown.push_back(slot->as<modal::Message>()->title);
    // The slot has to be emptied in each pass, as a dialog still in it blocks the next one. The
    // loop ends when the queue runs out and the call returns false.
    slot.reset();
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"first", "second", "third"}));
  EXPECT_TRUE(pending.empty());
}

TEST(PendingDialogs, JobDialogsWaitBehindAScreenThatKeepsTheFrontAndReplaceAnythingElse) {
  std::optional<Modal> slot;
  PendingDialogs pending;
  open_job_dialog(slot, pending, message_dialog("a", ""));
  open_job_dialog(slot, pending, message_dialog("b", ""));
  // "b" takes the place of "a" at once, and "a" is dropped, not queued.
  EXPECT_EQ(slot->as<modal::Message>()->title, "b");
  EXPECT_TRUE(pending.empty());

  slot.emplace(FrontKeeper{});
  open_job_dialog(slot, pending, message_dialog("c", ""));
  EXPECT_TRUE(slot->is<FrontKeeper>());
  ASSERT_EQ(pending.size(), 1u);
}

TEST(Modal, TheFeaturesOverlayCarriesTheDialogToReturnTo) {
  modal::Features overlay;
  // The dialog is held by a unique_ptr, so the overlay can't be copied and has to be moved into
  // the Modal.
  overlay.back = std::make_unique<Modal>(message_dialog("t", "x"));
  Modal m(std::move(overlay));
  ASSERT_TRUE(m.is<modal::Features>());
  EXPECT_FALSE(m.is<modal::Message>());
  EXPECT_EQ(m.as<modal::Features>()->back->as<modal::Message>()->text, "x");
}

TEST(Menu, FilterNarrowsByLowerCasedLabel) {
  modal::Menu menu;
  for (const char* label : {"Copy here", "Move here", "Öffnen", "Pack"})
    menu.entries.push_back(
        modal::MenuEntry{.key = "", .label = label, .detail = std::nullopt, .group = std::nullopt, .on_choose = {}});
  struct Case {
    std::string filter;
    std::vector<std::size_t> rows;
  };
  // Rows are indexes into the unfiltered entries. Filter and label are both lowered, beyond ASCII
  // too: "HERE" finds rows 0 and 1, "öff" finds "Öffnen".
  for (const Case& c : {Case{"", {0, 1, 2, 3}}, Case{"HERE", {0, 1}}, Case{"öff", {2}}, Case{"zz", {}}}) {
    menu.filter = c.filter;
    EXPECT_EQ(menu.visible_rows(), c.rows) << c.filter;
  }
}

}  // namespace
}  // namespace quendral
