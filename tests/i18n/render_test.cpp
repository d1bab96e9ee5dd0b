#include "core/i18n/render.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "core/i18n/os_error_text.h"

namespace quendral {
namespace {

TEST(Render, MessagesUseTheirPluralCountWhenTheyHaveOne) {
  EXPECT_EQ(render(Message("error.copy", {{"what", "notes.txt"}})), "Could not copy notes.txt");
  EXPECT_EQ(render(Message::plural("stop.done.copy", 3, {{"all", "10"}})), "Stopped: 3 of 10 copied");
  EXPECT_EQ(render(Message("no.such.key")), "no.such.key");
}

TEST(Render, NestedMessagesAndTextsAsTheyStandFillTheirPlaces) {
  // "{path}: {why}" with the reason a message of its own, rendered with it.
  EXPECT_EQ(render(Message("undo.problem", {{"path", "/a"}, message_arg("why", Message("undo.gone"))})),
            "/a: no longer there");
  // A nested count chooses its own plural form.
  EXPECT_EQ(render(Message("undo.what.rename", {message_arg("what", Message::plural("items", 3))})),
            render(Message("undo.what.rename", {{"what", render(Message::plural("items", 3))}})));
  // An error as an argument reads as it would alone.
  EXPECT_EQ(render(Message("err.move_split", {error_arg("error", Error::os(ENOSPC, "/b/a")), {"to", "/t"}, {"from", "/f"}})),
            "/b/a: The disk is full, and not all of it could be put back: part is in /t, the rest still in /f");
  EXPECT_EQ(render(Message::as_is("{not} a key")), "{not} a key");
  EXPECT_EQ(render(Message::as_is("")), "");
  // An I/O error worded by the catalog reads as its message.
  EXPECT_EQ(render(Error::io(IoKind::InvalidInput, Message("fileops.nothing_to_add"))), "nothing to add");
  EXPECT_EQ(Error::io(IoKind::Os, Message("fileops.nothing_to_add")).io_kind(), IoKind::Other);
}

TEST(Render, ErrorsReadAsMainTextThenCauses) {
  struct Case {
    Error error;
    std::string want;
  };
  const Case cases[] = {
      {Error::message("error.delete", {{"what", "a"}}), "Could not delete a"},
      {Error::os(ENOENT, "/home/u/x"), "/home/u/x: Not found"},
      {Error::os(EACCES), "No permission"},
      {Error::os(EPERM), "No permission"},
      {Error::os(EXDEV, "/mnt"), "/mnt: It is on another disk"},
      {Error::os(E2BIG), std::strerror(E2BIG)},
      {Error::message("error.move", {{"what", "a"}}).with_cause(Error::os(ENOSPC, "/b/a")),
       "Could not move a: /b/a: The disk is full"},
      {Error::io(IoKind::InvalidInput, "nothing to add"), "nothing to add"},
      {Error::io(IoKind::NotFound), "Not found"},
      // a bare wrapper adds nothing of its own
      {Error::io(IoKind::Other).with_cause(Error::os(EROFS, "/r")), "/r: The disk is read-only"},
      {Error::os(ENAMETOOLONG, "/n"), "/n: The name or path is too long"},
      // a stop anywhere in the chain is reported as the stop alone
      {Error::stopped(), "Stopped"},
      {stopped_io_error(), "Stopped"},
      {Error::message("error.copy", {{"what", "a"}}).with_cause(stopped_io_error()), "Stopped"},
  };
  for (const Case& c : cases) EXPECT_EQ(render(c.error), c.want) << c.error.debug_text();
}

TEST(OsErrorText, CommonErrorsHaveCatalogTexts) {
  for (int code : {ENOENT, EACCES, EPERM, EEXIST, ENOTDIR, EISDIR, ENOSPC, EDQUOT, EROFS, EXDEV, ENOTEMPTY,
                   ELOOP, EBUSY, ETXTBSY, ENAMETOOLONG, EIO, EFBIG, ETIMEDOUT, ECONNREFUSED, ENETUNREACH}) {
    auto key = os_error_key(code);
    ASSERT_TRUE(key.has_value()) << code;
    EXPECT_NE(os_error_text(code), *key) << "catalog lacks " << *key;
  }
  EXPECT_FALSE(os_error_key(0).has_value());
}

}  // namespace
}  // namespace quendral
