/*
 * Checks that an id becomes a name only when the lookup returned 0 and found an entry, and
 * otherwise its decimal number.
 */
#include "core/fs/owner_name.h"

#include <gtest/gtest.h>

namespace quendral {
namespace {

TEST(NameOrNumber, NameOnlyForASuccessfulLookupThatFoundOne) {
  EXPECT_EQ(name_or_number(0, true, "alice", 1000), "alice");
  EXPECT_EQ(name_or_number(0, false, nullptr, 1000), "1000");
  // This id is beyond a signed 32-bit integer, which would print -2.
  EXPECT_EQ(name_or_number(5, true, "alice", 4294967294u), "4294967294");
  EXPECT_EQ(name_or_number(0, true, "b\xffob", 7), "b\xef\xbf\xbdob");
  EXPECT_EQ(owner_name(0), "root");
}

}  // namespace
}  // namespace quendral
