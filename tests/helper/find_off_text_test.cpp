// What the find dialog says in place of a kind of search that is off.

#include <gtest/gtest.h>

#include "core/helper/find_off_text.h"
#include "core/i18n/render.h"

namespace quendral::helper {
namespace {

TEST(FindOffText, OneTextPerReason) {
  struct Case {
    Off off;
    const char* text;
  };
  const Case cases[] = {
      {Off::of(Off::Reason::no_helper), "Words in files cannot be searched now: background reading is not running."},
      {Off::of(Off::Reason::text_off), "Find can also search the words inside your files."},
      {Off::not_read("/mnt/disk"), "/mnt/disk is not among the folders read, so its words are not searched."},
      {Off::of(Off::Reason::meaning_off), "Find files about your words too, in any language, even without the words."},
      {Off::meaning_error("out of memory"), "Meaning has stopped: out of memory"},
      {Off::of(Off::Reason::ask_needs_meaning), "Ask your files a question \u00B7 needs search by meaning first"},
      {Off::of(Off::Reason::ask_no_model), "Ask your files a question \u00B7 choose a chat model"},
      // A note about the chat model stands as it is, braces and all.
      {Off::ask_model("model {x} is pulling"), "model {x} is pulling"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(find_off_text(c.off)), c.text);
}

}  // namespace
}  // namespace quendral::helper
