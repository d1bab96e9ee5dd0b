/*
 * Checks how expand_tilde turns typed text into an absolute path, with /panel as the base folder
 * for relative input.
 */
#include "core/fs/expand_tilde.h"

#include <gtest/gtest.h>

#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(ExpandTilde, TypedPathsBecomeAbsolute) {
  testing::ScopedEnv env;
  // A fixed HOME makes the tilde results independent of the user running the tests.
  env.set("HOME", "/home/u");
  struct Case {
    const char* typed;
    const char* expected;
  };
  // Only a tilde alone or before a separator means home; ~other is an ordinary relative name.
  const Case cases[] = {
      {"~", "/home/u"},
      {"~/notes", "/home/u/notes"},
      {"~\\notes", "/home/u/notes"},
      {"~//notes", "/home/u/notes"},
      {"~other", "/panel/~other"},
      {"", "/panel"},
      {"  \t", "/panel"},
      {" /etc/x \n", "/etc/x"},
      {"sub/dir", "/panel/sub/dir"},
      {"\xC2\xA0~/x\xE3\x80\x80", "/home/u/x"},  // no-break and ideographic spaces
      {"caf\xC3\xA9", "/panel/caf\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(expand_tilde("/panel", c.typed).string(), c.expected) << c.typed;
}

}  // namespace
}  // namespace quendral
