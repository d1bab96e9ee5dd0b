/*
 * Tests the splitting of an mbox file into messages, each given by offset and size in the file
 * along with its sender, subject and date. The tests write small mailboxes into a scratch
 * directory and compare the list with the bytes they wrote. They also cover the reuse of a list
 * while the file is unchanged and the limit on its length.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <string>

#include "core/extract/mail_message.h"
#include "core/extract/mbox_messages.h"
#include "tests/extract/scratch_dir.h"

namespace quendral {
namespace {

class Mailbox : public testing::ScratchDirTest {
 protected:
  void SetUp() override {
    if (!mail_module_available()) GTEST_SKIP() << "the mail module was not built";
    // This override hides the base SetUp, so it must be called here for the scratch directory; a
    // skip returns before that.
    ScratchDirTest::SetUp();
  }
};

TEST_F(Mailbox, SplitsAtEnvelopeLines) {
  const std::string envelope = "From someone Mon Jan  1 00:00:00 2024\n";
  const std::string m1 = "From: \"Ann\" <ann@example.org>\nSubject: one\nDate: Mon, 1 Jan 2024 00:00:00 +0000\n\nbody one\n";
  // The "From 10:30" line has a time and a year like an envelope, so it splits this message and
  // "still two" becomes messages[2]. The "From here on" line in m3 has neither and stays in the
  // body.
  const std::string m2 = "Subject: two\n\nFrom 10:30 to 11:45 on 2024\nstill two\n";
  const std::string m3 = "Subject: three\n\nFrom here on, the plan changes\n";
  const std::string file = envelope + m1 + "From someone Mon, 1 Jan 2024 00:00:00 +0000\n" + m2 + envelope + m3;
  const Result<MboxMessages> list = split_mbox_messages(write("box.mbox", file));
  ASSERT_TRUE(list);
  const std::vector<MboxMessage>& messages = **list;
  ASSERT_EQ(messages.size(), 4u);  // the unescaped body line starts a message
  EXPECT_EQ(messages[0].sender, "Ann");
  EXPECT_EQ(messages[0].subject, "one");
  EXPECT_EQ(messages[0].date, 1704067200);
  // The offset points past the envelope line, and the size ends where the next one begins. No
  // blank line precedes that envelope, so none is required.
  EXPECT_EQ(messages[0].offset, envelope.size());
  EXPECT_EQ(file.substr(messages[0].offset, messages[0].size), m1);
  EXPECT_EQ(messages[1].subject, "two");
  EXPECT_EQ(messages[3].subject, "three");
  EXPECT_NE(file.substr(messages[3].offset, messages[3].size).find("plan changes"), std::string::npos);
}

TEST_F(Mailbox, SizesCoverTheFileLessTheEnvelopes) {
  std::string file;
  std::uint64_t envelopes = 0;
  for (int i = 0; i < 3; ++i) {
    const std::string envelope = "From someone Mon Jan  1 00:00:00 2024\n";
    envelopes += envelope.size();
    file += envelope + "Subject: m" + std::to_string(i) + "\n\nbody\n\n";
  }
  const Result<MboxMessages> list = split_mbox_messages(write("three.mbox", file));
  ASSERT_TRUE(list);
  std::uint64_t total = 0;
  for (const MboxMessage& m : **list) total += m.size;
  EXPECT_EQ((*list)->size(), 3u);
  // The blank line before an envelope belongs to the message above it. Each round adds 38 bytes of
  // envelope and 19 of message, so 171 - 114 = 57 remain.
  EXPECT_EQ(total, file.size() - envelopes);
}

TEST_F(Mailbox, LeadingTextAndPlainFiles) {
  const Result<MboxMessages> plain = split_mbox_messages(write("plain.txt", "no envelope here\n"));
  ASSERT_TRUE(plain);
  ASSERT_EQ((*plain)->size(), 1u);
  EXPECT_EQ((*plain)->front().offset, 0u);
  EXPECT_EQ((*plain)->front().size, 17u);
  // Blank lines at the top do not count as a message of their own.
  const Result<MboxMessages> blank =
      split_mbox_messages(write("blank.mbox", "\n \n\tFrom a Mon Jan  1 00:00:00 2024\nSubject: x\n\n"));
  ASSERT_TRUE(blank);
  EXPECT_EQ((*blank)->size(), 1u);
  EXPECT_FALSE(split_mbox_messages(path("missing.mbox")));
}

TEST_F(Mailbox, UnchangedMailboxIsScannedOnce) {
  const std::string p = write("cached.mbox", "From a Mon Jan  1 00:00:00 2024\nSubject: x\n\n");
  const Result<MboxMessages> first = split_mbox_messages(p);
  const Result<MboxMessages> second = split_mbox_messages(p);
  ASSERT_TRUE(first && second);
  // Equal pointers mean that the second call returned the same list and not an equal copy.
  EXPECT_EQ(first->get(), second->get());
  // Only the file's times change here, not its bytes, and that alone must bring a new scan. The
  // first list is still held, so the new one cannot reuse its address.
  struct timeval times[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(p.c_str(), times), 0);
  const Result<MboxMessages> third = split_mbox_messages(p);
  ASSERT_TRUE(third);
  EXPECT_NE(first->get(), third->get());
}

TEST_F(Mailbox, ListsAtMostTheLimit) {
  std::string file;
  const std::string one = "From a Mon Jan  1 00:00:00 2024\n\n";
  file.reserve(one.size() * 150000);
  // Each message is just a blank line after its envelope, which keeps the file near 5 MB.
  for (int i = 0; i < 150000; ++i) file += one;
  const Result<MboxMessages> list = split_mbox_messages(write("many.mbox", file));
  ASSERT_TRUE(list);
  EXPECT_EQ((*list)->size(), MAILBOX_MESSAGE_LIMIT);
}

}  // namespace
}  // namespace quendral
