#include "core/models/chat_speed.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/i18n/language.h"
#include "core/i18n/render.h"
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
  // Without a data folder the value is measured all the same. A missing
  // data folder is made, but not the place it lies in, which has gone.
  EXPECT_TRUE(measure_chat_speed(std::nullopt));
  EXPECT_TRUE(measure_chat_speed(data / "new"));
  EXPECT_EQ(testing::read_file(data / "new" / "chat-speed.txt").substr(0, fingerprint.size()), fingerprint);
  EXPECT_TRUE(measure_chat_speed(data / "gone" / "quendral"));
  EXPECT_FALSE(std::filesystem::exists(data / "gone"));
}

TEST(ChatSpeed, TheEstimateSentenceRoundsAndAddsTheSlowNoteFromTenSeconds) {
  set_language("en-GB");
  const std::string slow = " (too slow to recommend; a model server answers more quickly)";
  struct Case {
    double tokens_per_second, first_word_seconds;
    std::string text;
  };
  const Case cases[] = {
      {9.866, 0.4, "On this processor: about 1 s to the first word, then 7.4 words a second"},
      {9.866, 74, "On this processor: about 74 s to the first word, then 7.4 words a second" + slow},
      {9.866, 9.99, "On this processor: about 10 s to the first word, then 7.4 words a second"},
      {2, 10, "On this processor: about 10 s to the first word, then 1.5 words a second" + slow},
  };
  for (const Case& c : cases)
    EXPECT_EQ(render(builtin_ask_estimate_text(c.tokens_per_second, c.first_word_seconds)), c.text)
        << c.first_word_seconds;
  EXPECT_TRUE(render(builtin_ask_estimate_text(9.866, std::nan(""))).ends_with(slow));
}

}  // namespace
}  // namespace quendral
