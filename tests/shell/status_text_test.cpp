#include "app/shell/status_text.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(StatusLineText, DisplayForm) {
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {
      // The first non-blank line, trimmed, its other control characters
      // as their pictures.
      {"", ""},
      {" \n\t\n", ""},
      {"\n  first line  \nsecond\nthird", "first line"},
      {"Joined into odd\x01" "ctl\tname\x7f\xc2\x85", "Joined into odd\u2401ctl\u2409name\u2421\u2426"},
      // An error number with a catalog text; what stands before the first ": " is kept.
      {"notes.txt: Permission denied (os error 13)", "notes.txt: No permission"},
      {"copy: notes.txt: No such file or directory (os error 2)", "copy: Not found"},
      {"Permission denied (os error 13)", "No permission"},
      {"x: y (os error +28)", "x: The disk is full"},
      {"x: y (os error 122)", "x: The disk is full"},  // EDQUOT
      {"x: y (os error 36)", "x: The name or path is too long"},  // ENAMETOOLONG
      {"x: invalid filename", "x: The name or path is too long"},
      // Kinds without a text, and malformed markers, leave the line.
      {"link: Too many levels (os error 40)", "link: Too many levels (os error 40)"},
      {"x: y (os error 13x)", "x: y (os error 13x)"},
      {"x: y (os error 13) trailing", "x: y (os error 13) trailing"},
      // The standard English descriptions after the first ": ".
      {"a.txt: permission denied", "a.txt: No permission"},
      {"mkdir: entity already exists", "mkdir: Already there"},
      {"rm: directory not empty", "rm: The folder is not empty"},
      {"a: b: not a directory", "a: b: not a directory"},  // only the part after the first ": " counts
      {"a.txt: Permission denied", "a.txt: Permission denied"},
  };
  for (const Case& c : cases) EXPECT_EQ(status_line_text(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace quendral
