/*
 * Checks that TRY yields the value of a Result, or leaves the enclosing function at once with the
 * same error. Small helpers fail on demand, and a counter passed by reference shows how far the
 * chain of calls got.
 */
#include "core/base/try.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace quendral {
namespace {

Result<int> number(bool ok) {
  if (!ok) return Error::message("err.not_a_number");
  return 7;
}

Status step(bool ok, int& steps) {
  // Counted before the check, so a failing step counts too and an unchanged counter proves that
  // step was not reached.
  ++steps;
  if (!ok) return Error::message("err.step");
  return {};
}

// Each TRY goes on with the value, or leaves with the error as it was.
Result<std::string> sum_text(bool first, bool second, int& steps) {
  const int a = TRY(number(first));
  TRY(step(second, steps));
  const int b = TRY(number(true));
  return std::to_string(a + b);
}

// A unique_ptr cannot be copied, so use_box compiles only if TRY moves the value out.
Result<std::unique_ptr<int>> boxed(bool ok) {
  if (!ok) return Error::message("err.none");
  return std::make_unique<int>(3);
}

Status use_box(bool ok, int& seen) {
  std::unique_ptr<int> box = TRY(boxed(ok));  // moved out, never copied
  seen = *box;
  return {};
}

TEST(Try, GivesTheValueOrReturnsTheErrorUnchanged) {
  int steps = 0;
  auto good = sum_text(true, true, steps);
  ASSERT_TRUE(good.ok());
  // Both numbers are 7, so the text is that of 7 + 7.
  EXPECT_EQ(*good, "14");
  EXPECT_EQ(steps, 1);

  auto first = sum_text(false, true, steps);
  ASSERT_FALSE(first.ok());
  EXPECT_EQ(first.error().msg().key, "err.not_a_number");
  EXPECT_EQ(steps, 1) << "nothing after the failing TRY runs";

  auto second = sum_text(true, false, steps);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().msg().key, "err.step");

  int seen = 0;
  EXPECT_TRUE(use_box(true, seen).ok());
  EXPECT_EQ(seen, 3);
  EXPECT_EQ(use_box(false, seen).error().msg().key, "err.none");
}

}  // namespace
}  // namespace quendral
