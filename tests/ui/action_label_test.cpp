/*
 * Checks that action labels come from the English catalogue and that no action lacks one.
 */
#include "app/shell/action_label.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(ActionLabel, IsTheCatalogTextOfTheActionName) {
  EXPECT_EQ(action_label(Action::Open), "Open");
  EXPECT_EQ(action_label(Action::Move), "Move");
}

TEST(ActionLabel, EveryActionHasAnEnglishLabel) {
  for (Action action : all_actions()) {
    const std::string label = action_label(action);
    EXPECT_FALSE(label.empty()) << action_name(action);
    // A label equal to its key means the catalogue has no text for it.
    EXPECT_NE(label, action_label_key(action)) << "no text for " << action_name(action);
  }
}

}  // namespace
}  // namespace quendral
