#include "app/shell/panel_listing_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/i18n/render.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

// The listing of a place that cannot be listed climbs on its own thread to
// the nearest folder that can be, and says where it went and why.
TEST(PanelListingJob, APlaceThatCannotBeListedClimbsToTheNearestListableFolder) {
  testing::ScratchDir dir;
  std::ofstream(dir / "a.txt") << "x";
  auto [tx, rx] = make_channel<ListingResult>();
  const std::filesystem::path gone = dir / "gone" / "deeper";
  panel_listing_job(tx, gone, "b.txt", true, ListingOrder{});
  ListingResult r;
  ASSERT_EQ(rx.try_recv(r), RecvStatus::Value);
  EXPECT_EQ(r.path, gone);  // as it was asked for
  EXPECT_EQ(r.select, "b.txt");
  ASSERT_TRUE(r.climbed_to);
  EXPECT_EQ(*r.climbed_to, dir.path());
  ASSERT_TRUE(r.result.ok());
  bool listed = false;
  for (const PanelEntry& e : r.result.value()) listed = listed || e.name == "a.txt";
  EXPECT_TRUE(listed);
  ASSERT_TRUE(r.first_error);  // the error of the place itself, not of "gone"
  EXPECT_NE(render(*r.first_error).find("deeper"), std::string::npos) << render(*r.first_error);
  EXPECT_EQ(rx.try_recv(r), RecvStatus::Empty);  // one result, no first rows ahead of it

  // A place that lists needs no climb.
  panel_listing_job(tx, dir.path(), std::nullopt, true);
  ASSERT_EQ(rx.try_recv(r), RecvStatus::Value);
  EXPECT_FALSE(r.climbed_to);
  EXPECT_FALSE(r.first_error);
}

// A long folder in name order sends its first screen ahead, found from the
// names and kinds before the facts of the rest are read: the same rows, with
// the same sizes, times and kinds, as the head of the whole listing after it
// (folders first, a link to a folder among them, a broken link a file).
TEST(PanelListingJob, ALongFolderSendsItsFirstScreenWithTheFactsOfTheWholeListing) {
  testing::ScratchDir dir;
  for (int i = 0; i < 5100; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "file %04d.txt", i);
    std::ofstream(dir / name) << std::string(static_cast<std::size_t>(i % 7), 'x');
  }
  std::filesystem::create_directory(dir / "zz folder");
  std::filesystem::create_directory(dir / "mm folder");
  std::filesystem::create_directory_symlink(dir / "zz folder", dir / "a link to a folder");
  std::filesystem::create_symlink(dir / "gone", dir / "a broken link");
  std::ofstream(dir / ".hidden") << "h";

  for (SortKey key : {SortKey::Name, SortKey::Extension}) {
    SCOPED_TRACE(static_cast<int>(key));
    auto [tx, rx] = make_channel<ListingResult>();
    panel_listing_job(tx, dir.path(), std::nullopt, false, ListingOrder{key, false});
    ListingResult ahead, whole;
    ASSERT_EQ(rx.try_recv(ahead), RecvStatus::Value);
    ASSERT_EQ(rx.try_recv(whole), RecvStatus::Value);
    EXPECT_EQ(rx.try_recv(whole), RecvStatus::Empty);
    ASSERT_TRUE(ahead.first_rows);
    ASSERT_FALSE(whole.first_rows);
    const std::vector<PanelEntry>& first = ahead.result.value();
    const std::vector<PanelEntry>& all = whole.result.value();
    ASSERT_EQ(all.size(), 5100u + 5u);  // "..", the files, two folders, two links; not the hidden file
    ASSERT_GE(first.size(), 50u);
    ASSERT_LT(first.size(), all.size());
    for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], all[i]) << i << " " << first[i].name;
    std::vector<std::string> head;
    for (std::size_t i = 0; i < 5; ++i) head.emplace_back(all[i].name);
    EXPECT_EQ(head, (std::vector<std::string>{"..", "a link to a folder", "mm folder", "zz folder", "a broken link"}));
    EXPECT_TRUE(all[1].is_dir && all[1].is_link);
    EXPECT_FALSE(all[4].is_dir);
    EXPECT_EQ(all[5].name, "file 0000.txt");
    EXPECT_EQ(first[6].size, 1u);  // "file 0001.txt"
  }
}

}  // namespace
}  // namespace quendral
