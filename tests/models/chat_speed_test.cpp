#include "core/models/chat_speed.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

TEST(ChatSpeed, KeepsTheBestValueOfThisMachineAndReplacesAForeignOne) {
  testing::ScratchDir data;
  const auto file = data / "chat-speed.txt";
  const std::string fingerprint = chat_speed_fingerprint();
  EXPECT_NE(fingerprint.find(" \xC2\xB7 2.34.0"), std::string::npos) << fingerprint;

  // Another version's file is replaced by this machine's measurement.
  testing::write_file(file, "Some CPU \xC3\x97 4 \xC2\xB7 2.33.0\n0.000001\n");
  const auto measured = measure_chat_speed(data.path());
  ASSERT_TRUE(measured);
  EXPECT_GT(*measured, 0.0);
  EXPECT_LT(*measured, 1000.0);
  const std::string written = testing::read_file(file);
  EXPECT_EQ(written.substr(0, written.find('\n')), fingerprint);
  EXPECT_EQ(std::stod(written.substr(written.find('\n') + 1)), *measured);

  // A smaller value of this machine is kept, file and all.
  const std::string better = fingerprint + "\n0.0000000001\n";
  testing::write_file(file, better);
  EXPECT_EQ(measure_chat_speed(data.path()), 0.0000000001);
  EXPECT_EQ(testing::read_file(file), better);

  // A value that is no positive number counts as none.
  for (const char* bad : {"0", "-1", "inf", "fast", "1e-9x"}) {
    testing::write_file(file, fingerprint + "\n" + bad + "\n");
    const auto again = measure_chat_speed(data.path());
    ASSERT_TRUE(again) << bad;
    EXPECT_GT(*again, 0.0) << bad;
    EXPECT_NE(testing::read_file(file), fingerprint + "\n" + bad + "\n") << bad;
  }
  // Without a data folder the value is measured all the same.
  EXPECT_TRUE(measure_chat_speed(std::nullopt));
}

}  // namespace
}  // namespace quendral
