#include "app/commands/details_dialog.h"

#include <gtest/gtest.h>

#include "core/i18n/language.h"
#include "app/dialogs/message.h"

namespace quendral {
namespace {

TEST(DetailsDialog, LeadsWithAShortLineAndKeepsTheFullText) {
  set_language("en-GB");
  struct Case {
    const char* raw;
    const char* want;
  };
  const Case cases[] = {
      {"Could not check the list", "Could not check the list"},
      {"/tmp/x: permission denied (os error 13)",
       "Permission denied\n\nDetails:\n/tmp/x: permission denied (os error 13)"},
      {"/a: gone\n/b: locked", "Gone\n\nDetails:\n/a: gone\n/b: locked"},
      {"plain\n\n\n", "plain"},
  };
  for (const Case& c : cases) {
    modal::Message m = show_details_dialog("Title", c.raw);
    EXPECT_EQ(m.title, "Title");
    EXPECT_EQ(m.text, c.want) << c.raw;
  }
}

}  // namespace
}  // namespace quendral
