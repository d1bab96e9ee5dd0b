/*
 * Tests the limits on walking folder trees and the messages for what a walk leaves out. The depth
 * limit comes from the process's limit on open descriptors and is then compared with each folder's
 * depth. Folders left out are gathered in a bounded list, which is turned into message lines with
 * a count of the rest.
 */
#include "core/fs/walk_limits.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "core/i18n/render.h"

namespace quendral {
namespace {

TEST(WalkDepthLimit, QuarterOfTheDescriptorLimitBetween16And256) {
  // A limit of 40 gives 10 and is raised to 16, 1023 gives 255 by whole division, and 4096 gives
  // 1024 and is cut to 256. With no known limit the result is 256.
  struct Case {
    std::optional<std::uint64_t> limit;
    std::uint32_t want;
  } cases[] = {
      {40, 16}, {100, 25}, {4096, 256}, {0, 16}, {1023, 255}, {1024, 256}, {std::nullopt, 256},
  };
  for (const auto& c : cases) EXPECT_EQ(walk_depth_limit_for(c.limit), c.want);
}

TEST(WalkDepthLimit, FollowsThisProcesssSoftLimit) {
  struct rlimit saved {};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  struct rlimit lowered = saved;
  // Lowering only the soft limit lets the saved value be set again without privileges. That
  // happens before the result is compared.
  lowered.rlim_cur = 100;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::uint32_t got = walk_depth_limit();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(got, 25u);
}

TEST(FolderLeftOut, DepthLimitFirstThenTheDisk) {
  std::uint32_t limit = walk_depth_limit_for(4096);
  const auto left_out = [](std::optional<Message> m) { return m ? std::optional<std::string>(render(*m)) : std::nullopt; };
  // Depth 255 is the last one allowed under a limit of 256; depth 256 is already left out. The
  // last two arguments are compared as disks, and equal numbers mean the same disk.
  EXPECT_EQ(folder_left_out_text(255, limit, 1, 1), std::nullopt);
  EXPECT_EQ(left_out(folder_left_out_text(256, limit, 1, 1)), "More than 256 folders deep: what is inside is left as it is.");
  EXPECT_EQ(left_out(folder_left_out_text(256, limit, 2, 1)), "More than 256 folders deep: what is inside is left as it is.");
  EXPECT_EQ(left_out(folder_left_out_text(3, limit, 2, 1)), "On another disk or mount: not gone into.");
  EXPECT_EQ(left_out(folder_left_out_text(16, walk_depth_limit_for(40), 1, 1)),
            "More than 16 folders deep: what is inside is left as it is.");
}

TEST(LeftOutList, KeepsAThousandAndCountsTheRest) {
  LeftOutList list;
  for (int i = 0; i < 1003; ++i) list.add("/d/f" + std::to_string(i), too_deep_text(16));
  EXPECT_EQ(list.entries.size(), 1000u);
  EXPECT_EQ(list.not_kept, 3u);

  const auto rendered = [](const std::vector<Message>& messages) {
    std::vector<std::string> out;
    for (const Message& m : messages) out.push_back(render(m));
    return out;
  };
  std::vector<Message> more{Message::as_is("already there")};
  attrs_more_text(list.entries, list.not_kept, more);
  const std::vector<std::string> lines = rendered(more);
  // The message already in the list stays first, followed by 1000 entries and one closing line: 1
  // + 1000 + 1 = 1002.
  ASSERT_EQ(lines.size(), 1002u);
  EXPECT_EQ(lines[1], "/d/f0: More than 16 folders deep: what is inside is left as it is.");
  EXPECT_EQ(lines.back(), "… and 3 more");

  std::vector<Message> none;
  // With nothing uncounted there is no closing line, so one entry gives exactly one message.
  attrs_more_text({{"/x", other_disk_text()}}, 0, none);
  EXPECT_EQ(rendered(none), std::vector<std::string>{"/x: On another disk or mount: not gone into."});
}

TEST(WalkTexts, CarryTheirNumbers) {
  EXPECT_EQ(render(walk_full_text()), "Stopped at 100000: mark fewer items.");
  EXPECT_EQ(render(missed_text(4)), "Changed since the plan, left as they are: 4");
}

}  // namespace
}  // namespace quendral
