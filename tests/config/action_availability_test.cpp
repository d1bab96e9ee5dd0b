// The action table's availability: each row says built, not built yet or
// desktop-only, and names the outside program it runs; what a machine can
// do follows from the rows and the programs found.
#include "core/config/action_availability.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace quendral {
namespace {

TEST(ActionAvailability, FollowsTheRowsAndTheProgramsFound) {
  std::set<std::string> looked_up;
  const ActionAvailability none = ActionAvailability::of_build([&](std::string_view tool) {
    looked_up.insert(std::string(tool));
    return false;
  });
  const ActionAvailability all = ActionAvailability::of_build([](std::string_view) { return true; });
  for (Action a : all_actions()) {
    SCOPED_TRACE(std::string(action_name(a)));
    EXPECT_EQ(action_build(a) == ActionBuild::DesktopOnly, is_desktop_only(a));
    switch (action_build(a)) {
      case ActionBuild::NotYet:
        EXPECT_EQ(none.missing(a), ActionMissing::NotBuilt);
        EXPECT_EQ(all.missing(a), ActionMissing::NotBuilt);  // a program found builds nothing
        break;
      case ActionBuild::DesktopOnly:
        EXPECT_EQ(none.missing(a), ActionMissing::DesktopOnly);
        EXPECT_EQ(all.missing(a), ActionMissing::DesktopOnly);
        break;
      case ActionBuild::Built:
        EXPECT_EQ(none.missing(a), action_tool(a).empty() ? std::nullopt : std::optional(ActionMissing::Tool));
        EXPECT_TRUE(all.available(a));
        // Only the programs of built actions are looked for.
        if (!action_tool(a).empty()) {
          EXPECT_TRUE(looked_up.contains(std::string(action_tool(a))));
        }
        break;
    }
  }
  for (const std::string& tool : looked_up) {
    bool of_a_built_action = false;
    for (Action a : all_actions())
      of_a_built_action = of_a_built_action || (action_tool(a) == tool && action_build(a) == ActionBuild::Built);
    EXPECT_TRUE(of_a_built_action) << tool;
  }
  EXPECT_EQ(none.available(Feature::SearchSetup), is_built(Feature::SearchSetup));
}

}  // namespace
}  // namespace quendral
