#include "app/shell/panel_listing_job.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace quendral
