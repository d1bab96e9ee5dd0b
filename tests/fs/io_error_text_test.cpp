/*
 * Feeds raw error texts to io_error_text and checks the short form that comes back for each.
 */
#include "core/fs/io_error_text.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

// Only a text that is split has its first letter raised: "failed to open file: no such file (os
// error 2)" becomes "No such file", while "first line" stays lower-case.
TEST(IoErrorText, ShortensToTheFirstLineAfterItsLastColon) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"Permission denied (os error 13)", "Permission denied"},
      {"failed to open file: no such file (os error 2)", "No such file"},
      {"first line\nsecond: line", "first line"},
      {"copy failed: disk full\r\nmore", "Disk full"},
      {"  no colon here  ", "no colon here"},              // case kept
      {"a: b: c", "C"},                                     // the last ": " splits
      {"/mnt/ro/new: The disk is read-only", "The disk is read-only"},
      {"new folder /a: b/c: permission denied (os error 13)", "Permission denied"},
      {"note (os error 5) later", "note (os error 5) later"},  // not at the end
      {"reading: ", "reading:"},                            // trimmed before the split
      {"x: ßig", "SSig"},                                   // full upper-case mapping
      {"x: édition", "Édition"},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so the raw text is streamed to tell failing
  // rows apart.
  for (const auto& c : cases) EXPECT_EQ(io_error_text(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace quendral
