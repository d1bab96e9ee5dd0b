#include "core/indexer/text_read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "core/platform/child_process.h"

namespace quendral {
namespace {

std::vector<TextRead> files(const std::vector<std::string>& names) {
  std::vector<TextRead> reads;
  for (const std::string& name : names) reads.push_back(TextRead{name, 10, 100});
  return reads;
}

// Texts come back in the order the files were handed over, across hand-overs;
// a reader that fails or throws gives no text, and a file whose outside
// program ran out of time says so.
TEST(TextReadAhead, TextsComeInOrderWithWhatWentWrong) {
  TextReadAhead reader(
      [](const TextRead& file) -> std::optional<std::string> {
        if (file.path == "throws") throw std::runtime_error("broken");
        if (file.path == "slow") {
          // An outside reader killed at its deadline, as the runner does it.
          ProcessCommand command;
          command.program = "sleep";
          command.args = {"5"};
          command.process_group = 0;
          auto child = spawn(command);
          if (child) (void)wait_child_with_deadline(*child, 0);
          return std::nullopt;
        }
        if (file.path == "none") return std::nullopt;
        return "text of " + file.path;
      },
      1 << 20, std::nullopt);
  reader.add(files({"a", "slow", "b"}));
  reader.add(files({"throws", "none", "c"}));
  struct Expected {
    std::optional<std::string> text;
    bool deadline_passed;
  };
  const std::vector<Expected> expected{{"text of a", false}, {std::nullopt, true},  {"text of b", false},
                                       {std::nullopt, false}, {std::nullopt, false}, {"text of c", false}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ReadText got = reader.take();
    EXPECT_EQ(got.text, expected[i].text) << i;
    EXPECT_EQ(got.deadline_passed, expected[i].deadline_passed) << i;
  }
}

// Past the byte cap the reader waits for the taker instead of holding every
// text of a large batch at once; taking lets it go on.
TEST(TextReadAhead, ReadingWaitsOnceTheCapIsHeld) {
  std::atomic<int> reads{0};
  TextReadAhead reader(
      [&](const TextRead&) -> std::optional<std::string> {
        ++reads;
        return std::string(10, 'x');
      },
      25, std::nullopt);
  reader.add(files({"1", "2", "3", "4", "5", "6", "7", "8"}));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LE(reads.load(), 3) << "30 bytes held reach the cap of 25";
  for (int i = 0; i < 8; ++i) EXPECT_EQ(reader.take().text, std::string(10, 'x'));
  EXPECT_EQ(reads.load(), 8);
}

// Dropped with files still waiting, the reader ends after the file in hand.
TEST(TextReadAhead, DroppingItLeavesTheRestUnread) {
  std::atomic<int> reads{0};
  {
    TextReadAhead reader(
        [&](const TextRead&) -> std::optional<std::string> {
          ++reads;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
          return "t";
        },
        1 << 20, std::nullopt);
    reader.add(files(std::vector<std::string>(50, "f")));
    EXPECT_EQ(reader.take().text, "t");
  }
  EXPECT_LT(reads.load(), 50);
}

}  // namespace
}  // namespace quendral
