/*
 * Checks that a stop is recognised by the type of an error in the chain of causes, not by its
 * text, and that Result and Status carry either success or an Error.
 */
#include "core/base/error.h"

#include <gtest/gtest.h>

#include "core/base/result.h"

namespace quendral {
namespace {

TEST(Error, StopIsFoundByTypeAnywhereInTheChain) {
  EXPECT_TRUE(Error::stopped().is_stopped());
  EXPECT_TRUE(stopped_io_error().is_stopped());
  // source of a source is an I/O error carrying Stopped
  Error deep = Error::message("error.copy", {{"what", "a"}})
                   .with_cause(Error::message("archive.bad").with_cause(stopped_io_error()));
  EXPECT_TRUE(deep.is_stopped());
  // an I/O error whose text is "Stopped" but which carries no Stopped value
  EXPECT_FALSE(Error::io(IoKind::Other, "Stopped").is_stopped());
  // Neither the errno error nor the context put around it carries Stopped, so wrapping alone does
  // not turn a failure into a stop.
  EXPECT_FALSE(Error::os(ENOENT, "/x").context("error.copy").is_stopped());
}

TEST(Error, StoppedIoErrorIsKindOtherWithInnerStopped) {
  Error e = stopped_io_error();
  EXPECT_EQ(e.kind(), ErrorKind::Io);
  EXPECT_EQ(e.io_kind(), IoKind::Other);
  ASSERT_NE(e.cause(), nullptr);
  EXPECT_EQ(e.cause()->kind(), ErrorKind::Stopped);
  EXPECT_EQ(Error::stopped().debug_text(), "Stopped");
}

TEST(Result, CarriesValueOrError) {
  Result<int> good = 3;
  Result<int> bad = Error::message("cli.no_folder", {{"path", "/x"}});
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().msg().key, "cli.no_folder");
  EXPECT_EQ(*bad.error().msg().arg("path"), "/x");
  EXPECT_EQ(bad.value_or(7), 7);
  Status s;
  EXPECT_TRUE(s);
  // A Status starts as success and becomes a failure by having an Error assigned to it.
  s = Error::stopped();
  EXPECT_TRUE(s.error().is_stopped());
}

}  // namespace
}  // namespace quendral
