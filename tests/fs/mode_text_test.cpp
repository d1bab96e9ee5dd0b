/*
 * Turns permission text as chmod takes it into a mode value, and a mode value back into letters,
 * by way of case tables. Most tables go through expect_mode, which hands parse_mode the text, the
 * value to start from and whether the target is a folder. Refused texts must all give the same
 * error key.
 */
#include "core/fs/mode_text.h"

#include <gtest/gtest.h>

#include "core/i18n/render.h"


namespace quendral {
namespace {

struct ModeCase {
  const char* text;
  std::uint32_t current;
  bool folder;
  std::uint32_t want;
};

// The ASSERT leaves only this helper, so a refused case is reported and the caller's loop goes on
// with the next one.
void expect_mode(const ModeCase& c) {
  auto got = parse_mode(c.text, c.current, c.folder);
  ASSERT_TRUE(got.ok()) << c.text << ": " << got.error().debug_text();
  EXPECT_EQ(*got, c.want) << std::oct << "'" << c.text << "' on " << c.current << (c.folder ? " folder" : " file")
                          << " gave " << *got;
}

TEST(ParseMode, OctalReplacesTheWholeValue) {
  // Digits take nothing from current: 644 on 04777 gives 0644, so the setuid bit goes too.
  const ModeCase cases[] = {
      {"644", 04777, false, 0644},
      {"0644", 0, false, 0644},
      {"4755", 0644, false, 04755},
      {"7777", 0, true, 07777},
      {"  750\t", 0, false, 0750},  // trimmed
      {"0", 0777, false, 0},
  };
  for (const auto& c : cases) expect_mode(c);
}

TEST(ParseMode, SymbolicClausesApplyLeftToRight) {
  // Each clause works on the result of the one before: u+x,go-w on 0666 gives 0766 and then 0744.
  const ModeCase cases[] = {
      {"-x", 0755, false, 0644},      // no who-letters: all classes
      {"u+x", 0644, false, 0744},
      {"go-w", 0666, false, 0644},
      {"a=r", 0755, false, 0444},
      {"u+x,go-w", 0666, false, 0744},
      {"ug+rw,o=", 0604, false, 0660},
      {"u=rw,go=r", 04755, false, 0644},  // u= clears setuid
      {"g=rx", 02775, true, 02755},       // a folder keeps setgid under g=
      {"g=rx", 02775, false, 0755},       // a file does not
      {"o=", 01777, true, 01770},         // = never clears sticky
      {"+t", 0755, true, 01755},
      {"o+t", 0755, true, 01755},
      {"u+t", 0755, true, 0755},          // t needs o, a or no who-letter
      {"g+s", 0755, false, 02755},
      {"u+s", 0755, false, 04755},
      {"a+s", 0755, false, 06755},
      {"o+s", 0755, false, 0755},
      {"u-s", 06755, false, 02755},
      {"u+", 0644, false, 0644},          // no letters: nothing
      {"uuggo+r", 0, false, 0444},
  };
  for (const auto& c : cases) expect_mode(c);
}

TEST(ParseMode, CapitalXDependsOnKindAndTheValuePassedIn) {
  // X gives execute to a folder, or to a file whose passed-in value already has an execute bit:
  // 0744 becomes 0755, but 0644 stays.
  const ModeCase cases[] = {
      {"a+X", 0644, false, 0644},
      {"a+X", 0744, false, 0755},
      {"a+X", 0644, true, 0755},
      // The running value does not count: u+x earlier in the text does not
      // make X give execute.
      {"u+x,a+X", 0644, false, 0744},
  };
  for (const auto& c : cases) expect_mode(c);
}

TEST(ParseMode, RefusesWhatChmodWouldNotTake) {
  // Four octal digits are the limit, a clause holds one operator, and an empty clause between or
  // after commas is an error.
  for (const char* text : {"00644", "8", "u+y", "u+x-w", "ux", "", "   ", "x+r", "u+x,,g+r", "u+x,"}) {
    auto got = parse_mode(text, 0644, false);
    ASSERT_FALSE(got.ok()) << "'" << text << "' was taken";
    EXPECT_EQ(got.error().msg().key, "attrs.bad_mode");
  }
  // The message quotes the text without the blanks around it.
  auto got = parse_mode("  u+x-w ", 0644, false);
  ASSERT_FALSE(got.ok());
  EXPECT_EQ(render(got.error()), "Not a permission chmod takes: u+x-w. Write 644, u+x,go-w or a+X.");
}

// The octal number comes first only when a setuid, setgid or sticky bit is set. The letters show
// just the nine ordinary bits, never s or t.
TEST(ModeString, LettersAndOctalForSpecialBits) {
  struct Case {
    std::uint32_t mode;
    const char* want;
  } cases[] = {
      {04755, "4755 rwxr-xr-x"}, {0644, "rw-r--r--"},       {01777, "1777 rwxrwxrwx"},
      {0, "---------"},          {02070, "2070 ---rwx---"}, {0421, "r---w---x"},
  };
  for (const auto& c : cases) EXPECT_EQ(mode_string(c.mode), c.want) << std::oct << c.mode;
}

}  // namespace
}  // namespace quendral
