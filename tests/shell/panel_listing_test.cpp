#include "app/shell/panel_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <set>
#include <thread>

#include "app/shell/jobs.h"
#include "app/shell/panel_listing_job.h"
#include "app/shell/app.h"
#include "core/compare/folder_compare.h"
#include "core/i18n/tr.h"
#include "tests/support/scratch.h"
#include "app/shell/input_line.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

using namespace std::chrono_literals;
using testing::ScratchDir;

void touch(const std::filesystem::path& p, std::size_t bytes = 0) {
  std::ofstream out(p);
  out << std::string(bytes, 'x');
}

std::vector<std::string> names(const Panel& panel) {
  std::vector<std::string> out;
  for (const PanelEntry& e : panel.entries) out.push_back(e.name.str());
  return out;
}

const PanelEntry* find(const Panel& panel, const std::string& name) {
  for (const PanelEntry& e : panel.entries)
    if (e.name == name) return &e;
  return nullptr;
}

class PanelListingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir / "zdir");
    touch(dir / "b.txt", 20);
    touch(dir / "a.txt", 10);
    touch(dir / ".hidden");
    // The wait ends as soon as the listing arrives; a long one keeps the
    // tests independent of the machine's speed.
    app.panels().listing_wait = 10s;
  }

  void show(unsigned side, const std::filesystem::path& p) { app.panels()[side].path = p; }

  ScratchDir dir;
  App app;
};

// Holds the panels' listing threads in `listings` until the test runs them;
// the first thread started from here on is a listing, and threads of another
// body (the panels' status jobs, which a listing that lands starts) run at
// once, as in the program, so that none of them counts as a listing.
void hold_listings(App& app, std::vector<std::function<void()>>& listings) {
  app.jobs().set_launcher([&listings](std::function<void()> body) {
    if (listings.empty() || body.target_type() == listings.front().target_type()) {
      listings.push_back(std::move(body));
      return;
    }
    std::thread(std::move(body)).detach();
  });
}

TEST_F(PanelListingTest, QuickFolderIsShownAtOnceInDisplayOrder) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt"}));
  EXPECT_EQ(app.panels()[0].entries[0].path(), dir.path().parent_path().native());
  EXPECT_FALSE(app.input().status_line.has_value());
  EXPECT_FALSE(app.panels()[0].listing_error.has_value());
  EXPECT_TRUE(app.panels()[0].entries[1].is_dir);
  EXPECT_EQ(find(app.panels()[0], "b.txt")->size, 20u);
}

TEST_F(PanelListingTest, HiddenFilesFollowTheShowHiddenState) {
  show(0, dir.path());
  app.panels().show_hidden = true;
  load_panel_listing(app, 0, std::nullopt);
  ASSERT_NE(find(app.panels()[0], ".hidden"), nullptr);
  EXPECT_TRUE(find(app.panels()[0], ".hidden")->is_hidden);

  app.panels().show_hidden = false;
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(find(app.panels()[0], ".hidden"), nullptr);
}

TEST_F(PanelListingTest, RelistingKeepsTheCursorOnTheSameName) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  load_panel_listing(app, 0, "b.txt");
  ASSERT_EQ(app.panels()[0].current()->name, "b.txt");

  // New entries before it move it down the list; the cursor follows it.
  touch(dir / "a0.txt");
  touch(dir / "a1.txt");
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(app.panels()[0].current()->name, "b.txt");

  // Once it is gone the cursor keeps its index, clamped to the last entry.
  std::size_t before = app.panels()[0].cursor;
  std::filesystem::remove(dir / "b.txt");
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(app.panels()[0].cursor, std::min(before, app.panels()[0].entries.size() - 1));
}

TEST_F(PanelListingTest, RelistingOnePanelLeavesTheOtherPanelsCursorOnItsOwnEntry) {
  // Both panels show the folder, with their cursors on different entries, and
  // are listed again one after the other, as after a shell command.
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, "b.txt", std::nullopt);
  app.panels()[1].cursor = 0;
  ASSERT_EQ(app.panels()[0].current()->name, "b.txt");
  ASSERT_EQ(app.panels()[1].current()->name, "..");
  load_panel_listing(app, 0, std::nullopt);
  load_panel_listing(app, 1, std::nullopt);
  EXPECT_EQ(app.panels()[0].current()->name, "b.txt");
  EXPECT_EQ(app.panels()[1].current()->name, "..");

  // A name chosen for one panel moves only that panel.
  touch(dir / "c.txt");
  load_panel_listing(app, 1, "c.txt");
  EXPECT_EQ(app.panels()[0].current()->name, "b.txt");
  EXPECT_EQ(app.panels()[1].current()->name, "c.txt");
}

TEST_F(PanelListingTest, ARelistingServesBothPanelsAndKeepsWhatWasDoneMeanwhile) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, "a.txt", std::nullopt);
  Panel& left = app.panels()[0];
  Panel& right = app.panels()[1];
  right.cursor = 1;  // zdir
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  touch(dir / "a0.txt");
  std::filesystem::remove(dir / "zdir");
  relist_panels(app, {0, 1});
  ASSERT_EQ(listings.size(), 1u);  // one listing for both panels
  listings[0]();                   // it is made; the run loop has not taken it yet

  // Meanwhile the user moves down to b.txt and marks a.txt.
  left.cursor = 3;
  ASSERT_EQ(left.current()->name, "b.txt");
  left.marks.insert((dir.path() / "a.txt").string());
  ASSERT_TRUE(drain_listing_results(app));

  EXPECT_EQ(names(left), (std::vector<std::string>{"..", "a.txt", "a0.txt", "b.txt"}));
  EXPECT_EQ(left.current()->name, "b.txt");  // where the user is now, not where it was
  EXPECT_EQ(left.marks, std::set<std::string>{(dir.path() / "a.txt").string()});
  EXPECT_EQ(left.marked_size, 10u);
  // zdir is gone: the right panel's cursor stays at its row, on the neighbour.
  EXPECT_EQ(right.current()->name, "a.txt");
  // One listing in memory for the two panels.
  EXPECT_EQ(left.entries.rows(), right.entries.rows());
}

TEST_F(PanelListingTest, AFolderChangedWhileItIsRelistedIsListedOnceMoreAfterwards) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, std::nullopt, std::nullopt);
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  relist_panels(app, {0, 1});
  ASSERT_EQ(listings.size(), 1u);
  listings[0]();  // read before the next change
  // Changes while the relisting runs start no second listing beside it.
  touch(dir / "c.txt");
  relist_panels(app, {0, 1});
  relist_panels(app, {1});
  EXPECT_EQ(listings.size(), 1u);

  // The running one arrives: it lacks c.txt, so one more listing follows.
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_EQ(find(app.panels()[0], "c.txt"), nullptr);
  ASSERT_EQ(listings.size(), 2u);
  listings[1]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_NE(find(app.panels()[0], "c.txt"), nullptr);
  EXPECT_NE(find(app.panels()[1], "c.txt"), nullptr);
  EXPECT_EQ(listings.size(), 2u);  // nothing changed meanwhile: no third

  // With nothing running, the next change is listed at once again.
  relist_panels(app, {0});
  EXPECT_EQ(listings.size(), 3u);
}

// A change of a few names (what the folder watch reports) is brought up to
// date in the rows the panels show: a new entry comes in at its place, a
// removed one goes, a renamed one moves to its sorted place and a changed
// one shows its new size, while an entry whose name was not reported stays
// as listed; the cursors and the marks stay on their entries. The folder
// changed as a whole (the watcher lost count) is listed whole.
TEST_F(PanelListingTest, AChangeOfAFewNamesBringsJustThoseUpToDate) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, "b.txt", std::nullopt);
  Panel& left = app.panels()[0];
  Panel& right = app.panels()[1];
  left.marks.insert((dir.path() / "b.txt").string());
  ASSERT_TRUE(select_by_name(right, "a.txt"));
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  touch(dir / "a0.txt");
  std::filesystem::rename(dir / "a.txt", dir / "c.txt");
  touch(dir / "b.txt", 30);
  touch(dir / "unreported.txt");
  relist_panels(app, {0, 1}, std::vector<std::string>{"a0.txt", "a.txt", "c.txt", "b.txt"});
  ASSERT_EQ(listings.size(), 1u);  // one listing for both panels
  listings[0]();
  ASSERT_TRUE(drain_listing_results(app));

  EXPECT_EQ(names(left), (std::vector<std::string>{"..", "zdir", "a0.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(names(right), names(left));
  EXPECT_EQ(left.entries.rows(), right.entries.rows());
  EXPECT_EQ(left.current()->name, "b.txt");
  EXPECT_EQ(left.marks, std::set<std::string>{(dir.path() / "b.txt").string()});
  EXPECT_EQ(left.marked_size, 30u);
  // a.txt went: the right panel's cursor stays at its row, on the neighbour.
  EXPECT_EQ(right.current()->name, "a0.txt");

  relist_panels(app, {0, 1});
  ASSERT_EQ(listings.size(), 2u);
  listings[1]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_NE(find(left, "unreported.txt"), nullptr);
  EXPECT_EQ(left.current()->name, "b.txt");
}

// In a time order a file written again moves to the top; in a size order
// (which the run loop sorts) a new file comes in at its place too.
TEST_F(PanelListingTest, AChangedNameMovesToItsPlaceInEveryOrder) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path() / "zdir");
  app.panels()[0].sort_key = SortKey::Time;
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(dir / "a.txt", now - 2h);
  std::filesystem::last_write_time(dir / "b.txt", now - 1h);
  load_panel_listing(app, 0, std::nullopt);
  ASSERT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "b.txt", "a.txt"}));
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  std::filesystem::last_write_time(dir / "a.txt", now);
  relist_panels(app, {0}, std::vector<std::string>{"a.txt"});
  ASSERT_EQ(listings.size(), 1u);
  listings[0]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt"}));

  app.panels()[0].sort_key = SortKey::Size;
  resort_keep_cursor(app.panels()[0]);
  touch(dir / "c.txt", 15);
  relist_panels(app, {0}, std::vector<std::string>{"c.txt"});
  ASSERT_EQ(listings.size(), 2u);
  listings[1]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "b.txt", "c.txt", "a.txt"}));
}

// Names brought up to date in rows that another listing replaced meanwhile
// (the refresh key, say) would undo what that listing showed: they are
// brought up to date in the rows shown now instead.
TEST_F(PanelListingTest, AChangeMadeOnRowsReplacedMeanwhileIsMadeAgainOnTheRowsShown) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  load_panel_listing(app, 0, std::nullopt);
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  touch(dir / "c.txt");
  relist_panels(app, {0}, std::vector<std::string>{"c.txt"});
  ASSERT_EQ(listings.size(), 1u);
  touch(dir / "d.txt");
  app.panels().listing_wait = 0ms;
  load_panel_listing(app, 0, std::nullopt);
  ASSERT_EQ(listings.size(), 2u);
  listings[1]();
  ASSERT_TRUE(drain_listing_results(app));
  ASSERT_NE(find(app.panels()[0], "d.txt"), nullptr);

  listings[0]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_NE(find(app.panels()[0], "d.txt"), nullptr);  // not undone
  ASSERT_EQ(listings.size(), 3u);
  listings[2]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt", "c.txt", "d.txt"}));
}

// Many names at once cost more than a listing of the folder: it is listed
// whole, and so it is when such a change comes while a relisting runs.
TEST_F(PanelListingTest, AChangeOfManyNamesListsTheFolderWhole) {
  app.panels().show_hidden = false;
  app.panels().changed_names_limit = 1;
  show(0, dir.path());
  load_panel_listing(app, 0, std::nullopt);
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  touch(dir / "x.txt");
  touch(dir / "y.txt");
  touch(dir / "unreported.txt");
  relist_panels(app, {0}, std::vector<std::string>{"x.txt", "y.txt"});
  ASSERT_EQ(listings.size(), 1u);
  listings[0]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_NE(find(app.panels()[0], "unreported.txt"), nullptr);

  // One name while a relisting runs, then another: the listing after it
  // takes both in, and two are too many.
  relist_panels(app, {0}, std::vector<std::string>{"x.txt"});
  touch(dir / "z.txt");
  touch(dir / "unreported2.txt");
  relist_panels(app, {0}, std::vector<std::string>{"z.txt"});
  relist_panels(app, {0}, std::vector<std::string>{"y.txt"});
  ASSERT_EQ(listings.size(), 2u);
  listings[1]();
  ASSERT_TRUE(drain_listing_results(app));
  ASSERT_EQ(listings.size(), 3u);
  listings[2]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_NE(find(app.panels()[0], "z.txt"), nullptr);
  EXPECT_NE(find(app.panels()[0], "unreported2.txt"), nullptr);
}

// The end of a file operation relists and names the entry to select; a
// relisting that was running then, read before the operation's change,
// lacks it: the listing after it still selects it, and a change meanwhile
// (the folder watch's relisting) does not forget it.
TEST_F(PanelListingTest, ANameToSelectAfterARelistingWaitsForTheListingThatHasIt) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, std::string("a.txt"), std::nullopt);
  ASSERT_TRUE(select_by_name(app.panels()[1], "zdir"));
  std::vector<std::function<void()>> listings;
  hold_listings(app, listings);

  relist_panels(app, {0, 1});
  ASSERT_EQ(listings.size(), 1u);
  listings[0]();  // read before the operation made c.txt
  touch(dir / "c.txt");
  relist_panels(app, {0, 1});
  select_when_relisted(app.panels()[0], "c.txt");
  relist_panels(app, {0});  // the folder watch saw the change too

  ASSERT_TRUE(drain_listing_results(app));
  ASSERT_EQ(find(app.panels()[0], "c.txt"), nullptr);
  EXPECT_EQ(app.panels()[0].current()->name, "a.txt");
  ASSERT_EQ(listings.size(), 2u);
  listings[1]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_EQ(app.panels()[0].current()->name, "c.txt");
  EXPECT_EQ(app.panels()[1].current()->name, "zdir");

  // Once selected, later relistings leave the cursor where the user puts it.
  app.panels()[0].cursor = 0;
  const std::string on = app.panels()[0].current()->name.str();
  relist_panels(app, {0});
  ASSERT_EQ(listings.size(), 3u);
  listings[2]();
  ASSERT_TRUE(drain_listing_results(app));
  EXPECT_EQ(app.panels()[0].current()->name, on);
}

TEST_F(PanelListingTest, APanelSortedOtherwiseKeepsItsOwnOrderOverTheSharedRows) {
  app.panels().show_hidden = false;
  touch(dir / "c.md", 5);
  show(0, dir.path());
  show(1, dir.path());
  app.panels()[1].sort_key = SortKey::Size;
  app.panels()[1].sort_reversed = true;
  list_panels_at_start(app, std::nullopt, std::nullopt);
  relist_panels(app, {0, 1});
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (app.panels()[0].listing_asked && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    drain_listing_results(app);
  }
  const Panel& left = app.panels()[0];
  const Panel& right = app.panels()[1];
  EXPECT_EQ(names(left), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt", "c.md"}));
  EXPECT_EQ(names(right), (std::vector<std::string>{"..", "zdir", "c.md", "a.txt", "b.txt"}));  // smallest first
  EXPECT_EQ(left.entries.rows(), right.entries.rows());
  EXPECT_TRUE(left.entries.in_row_order());
  EXPECT_FALSE(right.entries.in_row_order());
}

TEST_F(PanelListingTest, ALateListingMovesOnlyThePanelThatAskedForIt) {
  app.panels().show_hidden = false;
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, "b.txt", std::nullopt);
  app.panels()[1].cursor = 0;
  touch(dir / "c.txt");

  // No wait: the result comes through the job pump.
  app.panels().listing_wait = std::chrono::milliseconds(0);
  load_panel_listing(app, 1, "c.txt");
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!drain_listing_results(app) && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(app.panels()[0].current()->name, "b.txt");
  EXPECT_EQ(app.panels()[1].current()->name, "c.txt");
  EXPECT_EQ(names(app.panels()[0]), names(app.panels()[1]));
}

TEST_F(PanelListingTest, VanishedFolderClimbsToTheNearestListableAncestor) {
  app.panels().show_hidden = false;
  show(0, dir / "gone" / "deeper");
  load_panel_listing(app, 0, std::nullopt);
  const Panel& panel = app.panels()[0];
  EXPECT_EQ(panel.path, dir.path());
  EXPECT_EQ(names(panel), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt"}));
  // The first error met is the one kept, and the status line shows it.
  ASSERT_TRUE(panel.listing_error.has_value());
  EXPECT_NE(panel.listing_error->find("deeper"), std::string::npos) << *panel.listing_error;
  EXPECT_EQ(app.input().status_line, panel.listing_error);
}

TEST_F(PanelListingTest, ErrorResultMovesEveryPanelOnThatPlaceUp) {
  // A result with an error for the panel's path, arriving from the pump.
  show(0, dir / "zdir");
  show(1, dir / "zdir");
  ListingResult failed;
  failed.path = dir / "zdir";
  failed.result = Error::os(ENOENT, (dir / "zdir").native());
  listing_sender(app).send(std::move(failed));
  drain_listing_results(app);
  for (const Panel& panel : app.panels()) {
    EXPECT_EQ(panel.path, dir.path());
    EXPECT_NE(find(panel, "a.txt"), nullptr);
  }
  ASSERT_TRUE(app.input().status_line.has_value());
  EXPECT_NE(app.input().status_line->find("zdir"), std::string::npos);
}

TEST_F(PanelListingTest, BothPanelsOnOneFolderShareOneListing) {
  show(0, dir.path());
  show(1, dir.path());
  list_panels_at_start(app, std::nullopt, std::nullopt);
  EXPECT_EQ(app.panels()[1].entries, app.panels()[0].entries);
  EXPECT_GT(app.panels()[1].entries.size(), 1u);

  // A later result for that folder reaches both panels.
  touch(dir / "c.txt");
  ListingResult r;
  r.path = dir.path().native() + "/";  // spelt with a trailing separator
  r.result = list_place(dir.path(), true);
  r.select = "c.txt";
  apply_listing_result(app, std::move(r));
  for (const Panel& panel : app.panels()) EXPECT_EQ(panel.current()->name, "c.txt");
}

TEST_F(PanelListingTest, ListingThreadOrdersForThePanelAndAChangedOrderIsRedone) {
  // The listing thread sorts by the panel's key; when the panel's order
  // changed meanwhile, the result is put in the panel's order on arrival.
  app.panels().show_hidden = false;
  touch(dir / "c.txt", 5);
  show(0, dir.path());
  app.panels()[0].sort_key = SortKey::Extension;
  app.panels()[0].sort_reversed = true;
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "c.txt", "b.txt", "a.txt"}));

  ListingResult r;
  r.path = dir.path();
  r.result = list_place(dir.path(), false);
  std::reverse(r.result.value().begin() + 1, r.result.value().end());
  r.ordered = ListingOrder{SortKey::Time, false};
  r.select = "b.txt";
  app.panels()[0].sort_key = SortKey::Name;
  app.panels()[0].sort_reversed = false;
  apply_listing_result(app, std::move(r));
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt", "c.txt"}));
  EXPECT_EQ(app.panels()[0].current()->name, "b.txt");
}

TEST_F(PanelListingTest, FirstRowsShowAtOnceAndTheWholeListingKeepsTheUsersCursor) {
  auto rows = [&](std::vector<std::string> names) {
    std::vector<PanelEntry> out;
    for (const std::string& n : names) {
      PanelEntry e;
      e.name = n;
      e.place = (dir / n).native();
      out.push_back(e);
    }
    return out;
  };
  auto first = [&](std::optional<std::string> select) {
    ListingResult r;
    r.path = dir.path();
    r.result = rows({"a", "b", "c"});
    r.ordered = ListingOrder{};
    r.first_rows = true;
    r.select = std::move(select);
    return r;
  };
  auto whole = [&](std::optional<std::string> select) {
    ListingResult r;
    r.path = dir.path();
    r.result = rows({"a", "b", "c", "d", "e", "zz"});
    r.ordered = ListingOrder{};
    r.select = std::move(select);
    return r;
  };
  show(0, dir.path());
  show(1, dir.path());

  // Not moved meanwhile: the whole listing puts the cursor on the name
  // asked for, even one beyond the first rows.
  apply_listing_result(app, first("zz"));
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(app.panels()[0].current()->name, "a");
  apply_listing_result(app, whole("zz"));
  EXPECT_EQ(app.panels()[0].entries.size(), 6u);
  EXPECT_EQ(app.panels()[0].current()->name, "zz");

  // A panel that shows the folder already waits for the whole listing.
  app.panels()[0].marks.insert((dir / "b").native());
  apply_listing_result(app, first(std::nullopt));
  EXPECT_EQ(app.panels()[0].entries.size(), 6u);

  // Moved meanwhile: the cursor stays where the user put it.
  app.panels()[1].entries.clear();
  apply_listing_result(app, first("zz"));
  EXPECT_EQ(app.panels()[1].current()->name, "c");
  app.panels()[1].cursor = 1;
  apply_listing_result(app, whole("zz"));
  EXPECT_EQ(app.panels()[1].current()->name, "b");
  EXPECT_EQ(app.panels()[0].current()->name, "zz");
  EXPECT_EQ(app.panels()[0].marks.size(), 1u);
}

TEST_F(PanelListingTest, StartPathNamingAFilePutsTheCursorOnIt) {
  // The right panel names a file in the same folder: its cursor lands on
  // the file, in the rows of the one listing both panels share.
  finish_panels_at_start(app, start_panels(app, dir.path(), dir / "b.txt"));
  EXPECT_EQ(app.panels()[1].path, dir.path());
  EXPECT_EQ(app.panels()[1].current()->name, "b.txt");
  EXPECT_EQ(app.panels()[1].entries, app.panels()[0].entries);
}

TEST_F(PanelListingTest, TheStartsTwoFoldersAreReadByWhicheverThreadRunsFirst) {
  // The start's two threads share its two folders: the one that runs first
  // reads every folder not yet taken, and the other then has none left.
  touch(dir / "zdir" / "c.txt");
  app.panels().show_hidden = false;
  std::vector<std::function<void()>> threads;
  hold_listings(app, threads);
  const PanelsAtStart start = start_panels(app, dir.path(), dir / "zdir");
  ASSERT_EQ(threads.size(), 2u);
  threads[0]();
  finish_panels_at_start(app, start);
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{"..", "zdir", "a.txt", "b.txt"}));
  EXPECT_EQ(names(app.panels()[1]), (std::vector<std::string>{"..", "c.txt"}));
  threads[1]();
  EXPECT_FALSE(drain_listing_results(app));
}

TEST_F(PanelListingTest, ResultForAPlaceNoPanelShowsChangesOnlyTheBusyText) {
  show(0, dir.path());
  show(1, dir.path());
  std::filesystem::path elsewhere = dir / "zdir";
  app.input().status_line = tr("status.busy", {{"what", "\"zdir\""}});
  ListingResult r;
  r.path = elsewhere;
  r.result = list_place(elsewhere, true);
  apply_listing_result(app, std::move(r));
  EXPECT_FALSE(app.input().status_line.has_value());
  EXPECT_TRUE(app.panels()[0].entries.empty());
  EXPECT_TRUE(app.panels()[1].entries.empty());
}

TEST_F(PanelListingTest, OlderResultArrivingDuringTheWaitIsApplied) {
  show(0, dir.path());
  show(1, dir / "zdir");
  ListingResult older;
  older.path = dir / "zdir";
  older.result = list_place(dir / "zdir", true);
  listing_sender(app).send(std::move(older));
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(names(app.panels()[1]), (std::vector<std::string>{".."}));
  EXPECT_NE(find(app.panels()[0], "a.txt"), nullptr);
}

TEST_F(PanelListingTest, SlowFolderShowsBusyTextAndAWayOutUntilThePumpAppliesIt) {
  app.panels().listing_wait = 0s;
  show(0, dir / "zdir");
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_EQ(app.input().status_line, "Working on \"zdir\"…");
  EXPECT_EQ(names(app.panels()[0]), (std::vector<std::string>{".."}));
  EXPECT_EQ(app.panels()[0].entries[0].path(), dir.path().native());

  touch(dir / "zdir" / "inner.txt");
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (app.input().status_line && std::chrono::steady_clock::now() < deadline) {
    drain_listing_results(app);
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_FALSE(app.input().status_line.has_value());
  EXPECT_TRUE(app.input().hint_dirty);
  EXPECT_GE(app.panels()[0].entries.size(), 1u);
}

TEST_F(PanelListingTest, VirtualPlaceNeverWaits) {
  app.panels().listing_wait = 10s;
  show(0, dir / "repo" / "@history");
  auto start = std::chrono::steady_clock::now();
  load_panel_listing(app, 0, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(app.input().status_line, "Working on \"@history\"…");
}

TEST(ReadPanelEntries, SelectPrefersTheShownNameOverThePathsLastComponent) {
  struct Case {
    std::string select;
    std::string expected;  // name under the cursor
  };
  for (const Case& c : {Case{"a.txt", "a.txt"}, Case{"real.txt", "shown"}, Case{"missing", "a.txt"}}) {
    Panel panel;
    panel.path = "/f";
    PanelEntry shown{.name = "shown", .place = "/f/real.txt"};
    PanelEntry other{.name = "x", .place = "/f/a.txt"};
    PanelEntry named{.name = "a.txt", .place = "/f/other"};
    panel.entries = {shown, other, named};
    read_panel_entries(panel, c.select);
    EXPECT_EQ(panel.current()->name, c.expected) << c.select;
  }
}

TEST(ReadPanelEntries, MarksOfVanishedEntriesGoAndTheMarkedSizeCountsWhatRemains) {
  Panel panel;
  panel.path = "/f";
  panel.entries = {PanelEntry{.name = "a", .place = "/f/a", .size = 5},
                   PanelEntry{.name = "d", .is_dir = true, .place = "/f/d", .size = 4096},
                   PanelEntry{.name = "e", .is_dir = true, .place = "/f/e"}};
  panel.folder_sizes["/f/d"] = 700;
  panel.marks = {"/f/a", "/f/d", "/f/e", "/f/gone"};
  panel.cursor = 9;
  read_panel_entries(panel, std::nullopt);
  EXPECT_EQ(panel.marks, (std::set<std::string>{"/f/a", "/f/d", "/f/e"}));
  // A file counts its size, a folder its measured size (none known: 0).
  EXPECT_EQ(panel.marked_size, 705u);
  EXPECT_EQ(panel.cursor, 2u);

  panel.entries.clear();
  read_panel_entries(panel, std::nullopt);
  EXPECT_TRUE(panel.marks.empty());
  EXPECT_EQ(panel.cursor, 0u);
}

TEST(ReadPanelEntries, SnapshotListingsBringTheirFolderSizes) {
  Panel panel;
  panel.path = "/pool/data/@snapshots";
  panel.entries = {PanelEntry{.name = "..", .is_dir = true, .place = "/pool/data", .size = 1},
                   PanelEntry{.name = "daily", .is_dir = true, .place = "/pool/data/@snapshots/daily", .size = 4000}};
  panel.marks = {"/pool/data/@snapshots/daily"};
  read_panel_entries(panel, std::nullopt);
  EXPECT_EQ(panel.folder_sizes, (FolderSizes{{"/pool/data/@snapshots/daily", 4000}}));
  EXPECT_EQ(panel.marked_size, 4000u);
}

TEST(ReadPanelEntries, DifferencesOnlyHidesWhatIsTheSameButKeepsTheParentRow) {
  auto cmp = std::make_shared<FolderCompare>("/f", "/g", false);
  cmp->results.states = {{"same", FolderEntryState::Same}, {"differs", FolderEntryState::NewerLeft}};
  Panel panel;
  panel.path = "/f";
  panel.compare = PanelCompare{cmp, 0, true};
  panel.entries = {PanelEntry{.name = "..", .is_dir = true, .place = "/f"}, PanelEntry{.name = "same", .place = "/f/same"},
                   PanelEntry{.name = "differs", .place = "/f/differs"}};
  read_panel_entries(panel, std::nullopt);
  EXPECT_EQ(names(panel), (std::vector<std::string>{"..", "differs"}));
}

TEST(NewPanel, FileNamesItsFolderAndTheCursorTarget) {
  ScratchDir dir;
  touch(dir / "note.txt");
  std::filesystem::create_directory(dir / "sub");
  struct Case {
    std::filesystem::path given;
    std::filesystem::path path;
    std::optional<std::string> select;
  };
  for (const Case& c : {Case{dir / "note.txt", dir.path(), "note.txt"}, Case{dir / "sub", dir / "sub", std::nullopt},
                        Case{dir / "missing", dir / "missing", std::nullopt}}) {
    auto [panel, select] = new_panel(c.given);
    EXPECT_EQ(panel.path, c.path) << c.given;
    EXPECT_EQ(select, c.select) << c.given;
    EXPECT_TRUE(panel.entries.empty());
    EXPECT_EQ(panel.cursor, 0u);
  }
}

TEST(PanelsShowingChanged, ChangesInOrBelowAPanelsFolderOrRepository) {
  ScratchDir dir;
  std::filesystem::create_directories(dir / "real" / "inner");
  std::filesystem::create_directory(dir / "other");
  std::filesystem::create_directory_symlink(dir / "real", dir / "link");
  App app;
  app.panels()[0].path = dir / "link";  // reached through a link
  app.panels()[1].path = dir / "other";
  struct Case {
    std::vector<std::filesystem::path> changed;
    std::vector<unsigned> affected;
  };
  for (const Case& c : {
           Case{{dir / "real" / "inner"}, {0}},
           Case{{dir / "real"}, {0}},
           Case{{dir.path()}, {}},  // above both folders
           Case{{dir / "realm"}, {}},
           Case{{dir / "nothing", dir / "other" / "x"}, {1}},
           Case{{dir / "other", dir / "link" / "f"}, {0, 1}},
       }) {
    EXPECT_EQ(panels_showing_changed(app, c.changed), c.affected) << c.changed.front();
  }
  // A repository's marker folders change on commits and checkouts.
  app.panels()[1].path = dir / "other" / "deep";
  vcs::WorkTreeStatus other;
  other.root = dir / "other";
  app.panels()[1].vcs = std::make_shared<const vcs::WorkTreeStatus>(other);
  EXPECT_EQ(panels_showing_changed(app, {dir / "other" / ".git"}), (std::vector<unsigned>{1}));
}

TEST(SamePlace, ComparesComponentByComponent) {
  EXPECT_TRUE(same_place("/a/b", "/a/b/"));
  EXPECT_TRUE(same_place("/a//b", "/a/b"));
  EXPECT_FALSE(same_place("/a/b", "/a/bc"));
  EXPECT_FALSE(same_place("/a/b", "/a"));
  EXPECT_TRUE(same_place("/", "/"));
}

}  // namespace
}  // namespace quendral
