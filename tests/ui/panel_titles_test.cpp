/*
 * Checks the texts set into a panel's border: the path and badge at the top, the facts and the
 * sort letter at the bottom. Two helpers are tested alone, one fitting the middle text and one
 * giving the sort letter. The rest goes through a fixture whose App supplies the path, key
 * bindings, theme and ZFS facts, while the place summary is passed in separately and may be null.
 * Tests change the App and then ask again, so the texts must follow its present state.
 */
#include "app/ui/panel_titles.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/shell/app.h"
#include "core/i18n/size_text.h"
#include "app/ui/theme_style.h"
#include "app/shell/looks.h"
#include "app/shell/panels.h"

namespace quendral {
namespace {

PlaceSummary history(HistoryScope scope) {
  PlaceSummary s;
  s.kind = PlaceKind::History;
  s.scope = scope;
  return s;
}

// The reserve is twice the wider side plus 4, because a centred text must stay clear of that side
// on both halves. A width of 4 is less than the reserve of 10, and subtracting the two as unsigned
// numbers would wrap to a huge room instead of giving no text.
TEST(FitBorderText, KeepsTheMiddleTextClearOfTheSides) {
  struct Case {
    const char* name;
    std::string text;
    size_t width, left, right;
    std::optional<std::string> want;
  } cases[] = {
      {"fits whole", "Upstream: origin/main", 60, 10, 3, "Upstream: origin/main"},
      // reserve 2 × 10 + 4 = 24, room 16
      {"cut to the room", "Upstream: origin/main, 2 ahead", 40, 10, 3, "Upstream: origi…"},
      // room 11
      {"left out below twelve columns", "Upstream: origin/main", 35, 3, 10, std::nullopt},
      // room 12; the wide character does not fit and would leave a blank after "…"
      {"white space after the cut is dropped", "abcdefghij日本", 22, 3, 3, "abcdefghij…"},
      {"narrow panel", "x", 4, 3, 3, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(fit_border_text(c.text, c.width, c.left, c.right), c.want) << c.name;
}

// The letter names the order and its case the direction: lower case is the normal order, upper
// case the reversed one.
TEST(SortLetter, ByOrderAndDirection) {
  EXPECT_EQ(sort_letter(SortKey::Name, false), "n");
  EXPECT_EQ(sort_letter(SortKey::Extension, false), "x");
  EXPECT_EQ(sort_letter(SortKey::Time, true), "T");
  EXPECT_EQ(sort_letter(SortKey::Size, true), "S");
}

class TitleTest : public ::testing::Test {
 protected:
  void SetUp() override { app.panels()[0].path = "/data/repo"; }
  // A null summary stands for a folder not examined yet.
  std::string title(const PlaceSummary* s) { return panel_title_text(app, app.panels()[0], s); }
  App app;
};

TEST_F(TitleTest, BadgeByKindOfPlace) {
  PlaceSummary archive;
  archive.kind = PlaceKind::Archive;
  // The summaries are built up by copying, so read_only is still an archive: its badge shows that
  // "Read-only" takes the place of "archive". The image adds a name on top, which is put before
  // "Read-only".
  PlaceSummary read_only = archive;
  read_only.read_only = true;
  PlaceSummary image = read_only;
  image.image_name = "alpine:3.19";
  PlaceSummary commit = history(HistoryScope::ThisBranch);
  commit.commit = "0123456789abcdef";
  PlaceSummary branches = history(HistoryScope::ThisBranch);
  branches.view = HistoryView::Branches;
  PlaceSummary snapshots;
  snapshots.kind = PlaceKind::Snapshots;
  PlaceSummary in_snapshot;
  in_snapshot.snapshot_name = "daily";
  PlaceSummary plain;

  struct Case {
    const char* name;
    const PlaceSummary* summary;
    std::string want;
  } cases[] = {
      {"archive", &archive, "/data/repo (archive)"},
      {"archive only read", &read_only, "/data/repo (Read-only)"},
      {"container image named", &image, "/data/repo (alpine:3.19 · Read-only)"},
      {"one commit, seven characters of its id", &commit, "/data/repo (commit 0123456)"},
      {"branches", &branches, "/data/repo (branches)"},
      {"snapshots", &snapshots, "/data/repo (snapshots of tank/home)"},
      {"inside a snapshot", &in_snapshot, "/data/repo (snapshot daily of tank/home)"},
      {"plain folder", &plain, "/data/repo"},
      {"not examined yet", nullptr, "/data/repo"},
  };
  // The dataset name in the two snapshot badges comes from the panel, not from the summary, so
  // this must be set before the loop. The plain folder shows that being on a dataset gives no
  // badge by itself.
  app.panels()[0].zfs = ZfsFacts{"tank/home", std::nullopt, ""};
  for (const auto& c : cases) EXPECT_EQ(title(c.summary), c.want) << c.name;

  app.panels()[0].package = "coreutils";
  EXPECT_EQ(title(&plain), "/data/repo (package coreutils)");
  // The package is still set here, but without a summary no badge is shown.
  EXPECT_EQ(title(nullptr), "/data/repo");
}

TEST_F(TitleTest, HistoryBadgeNamesTheKeyTheTerminalPasses) {
  struct Case {
    std::vector<std::string> chords;
    std::string want_key;
  } cases[] = {
      {{"ctrl+/", "f9"}, "F9"},
      {{"f9", "ctrl+a"}, "F9"},
      {{"ctrl+/"}, "Ctrl+/"},
      {{}, ""},
  };
  PlaceSummary s = history(HistoryScope::ThisBranch);
  for (const auto& c : cases) {
    // The title is built from the bindings as they are at the call. "ctrl+/" is passed over when
    // another chord follows it, and named when it is the only one.
    app.looks().config.keys[Action::HistoryAll] = c.chords;
    EXPECT_EQ(title(&s), "/data/repo (this branch's history · " + c.want_key + ": all branches)") << c.want_key;
  }
  app.looks().config.keys[Action::HistoryUpstream] = {"u"};
  PlaceSummary upstream = history(HistoryScope::AgainstUpstream);
  EXPECT_EQ(title(&upstream), "/data/repo (against upstream · U: this branch)");
}

TEST_F(TitleTest, TopTitleIsCutAtItsStartAndStyledByActivity) {
  app.panels()[0].path = "/a/rather/long/path/to/somewhere/deep";
  PanelBorderTexts t = panel_border_texts(app, 0, nullptr, 20);
  // Six of the 20 columns are kept back. The 14 left hold "…" and the last 13 characters of the
  // path, with a blank added on either side.
  EXPECT_EQ(t.top.plain(), " …omewhere/deep ");  // 14 columns of title
  EXPECT_EQ(t.top.spans[0].style.bg, parse_hex_color(app.looks().theme.cursor.bg));

  // With 6 columns nothing is left for the path, and the cut still yields its "…".
  EXPECT_EQ(panel_border_texts(app, 0, nullptr, 6).top.plain(), " … ");

  // Making the other panel active turns panel 0's title from the cursor's background to the
  // border's colour on the panel's background.
  app.panels().active = 1;
  t = panel_border_texts(app, 0, nullptr, 20);
  EXPECT_EQ(t.top.spans[0].style.fg, parse_hex_color(app.looks().theme.border.fg));
  EXPECT_EQ(t.top.spans[0].style.bg, parse_hex_color(app.looks().theme.panel.bg));
}

TEST_F(TitleTest, BottomTextsCarryFactsAndSortLetter) {
  app.panels()[0].sort_key = SortKey::Size;
  app.panels()[0].sort_reversed = true;
  PlaceSummary s = history(HistoryScope::AgainstUpstream);
  s.facts = "Upstream: origin/main, 1 ahead, 0 behind · Last fetch: 2026-01-02 10:00";

  PanelBorderTexts wide = panel_border_texts(app, 0, &s, 100);
  // The middle text comes first and the sort letter last. The size is asserted because the lines
  // below index into the list.
  ASSERT_EQ(wide.bottom.size(), 2u);
  EXPECT_EQ(wide.bottom[0].plain(), " " + *s.facts + " ");
  EXPECT_EQ(wide.bottom[0].alignment, term::Alignment::Center);
  EXPECT_EQ(wide.bottom[1].plain(), " S ");
  EXPECT_EQ(wide.bottom[1].alignment, term::Alignment::Right);

  // 20 columns: reserve 2 × 3 + 4 = 10 leaves 10, below 12: no middle text.
  PanelBorderTexts narrow = panel_border_texts(app, 0, &s, 20);
  ASSERT_EQ(narrow.bottom.size(), 1u);
  EXPECT_EQ(narrow.bottom[0].plain(), " S ");
}

TEST_F(TitleTest, AFolderOnZfsShowsItsDatasetsSpaceAtTheFoot) {
  PanelBorderTexts before = panel_border_texts(app, 0, nullptr, 100);
  EXPECT_EQ(before.bottom.size(), 1u) << "nothing until zfs has answered";

  struct Case {
    std::uint64_t quota;
    size_t width;
    std::string want;  // empty: no middle text
  } cases[] = {
      {0, 100, " tank/home · 1.52x · " + format_size(3u << 20) + " used · " + format_size(5ull << 30) + " free "},
      {10ull << 30, 100, " tank/home · 1.52x · " + format_size(3u << 20) + " of " + format_size(10ull << 30) + " "},
      {0, 20, ""},  // too narrow: only the sort letter
  };
  for (const auto& c : cases) {
    // The numbers are the space used, the space free and the quota. Without a quota the text gives
    // used and free; with one it gives used "of" the quota and leaves the free space out. 5ull is
    // needed since 5 << 30 does not fit in 32 bits.
    app.panels()[0].zfs = ZfsFacts{"tank/home", "/tank/home", "1.52", 3u << 20, 5ull << 30, c.quota};
    PanelBorderTexts t = panel_border_texts(app, 0, nullptr, c.width);
    if (c.want.empty()) {
      ASSERT_EQ(t.bottom.size(), 1u) << c.width;
      continue;
    }
    ASSERT_EQ(t.bottom.size(), 2u) << c.want;
    EXPECT_EQ(t.bottom[0].plain(), c.want);
    EXPECT_EQ(t.bottom[0].alignment, term::Alignment::Center);
  }
}

}  // namespace
}  // namespace quendral
